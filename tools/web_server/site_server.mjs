// A static server for the built site on 127.0.0.1 (./web's local look, and
// the browser tests on a free port): the files of one folder, nothing else.
import {createServer} from 'node:http';
import {readFile} from 'node:fs/promises';
import {extname, join, normalize, sep} from 'node:path';

const types = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript',
    '.wasm': 'application/wasm',
};

// Serves the files of `root` on `port` (0: a free one); resolves to {url,
// requests, close()}. `requests` lists every path asked for. `extra` maps
// more paths ("/x.bin") to their bytes (the tests' own files).
export function serveSite(root, port = 0, extra = {}) {
    const requests = [];
    const server = createServer(async (request, response) => {
        let path;
        try {
            path = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
        } catch {
            response.writeHead(400).end();
            return;
        }
        requests.push(path);
        if (Object.hasOwn(extra, path)) {
            response.writeHead(200, {'Content-Type': types[extname(path)] || 'application/octet-stream',
                                     'Cache-Control': 'no-cache'});
            response.end(extra[path]);
            return;
        }
        const file = normalize(join(root, path.endsWith('/') ? path + 'index.html' : path));
        if (!file.startsWith(normalize(root) + sep)) {
            response.writeHead(403).end();
            return;
        }
        try {
            const body = await readFile(file);
            response.writeHead(200, {'Content-Type': types[extname(file)] || 'application/octet-stream',
                                     'Cache-Control': 'no-cache'});
            response.end(body);
        } catch {
            response.writeHead(404).end();
        }
    });
    return new Promise((resolve, reject) => {
        server.on('error', reject);
        server.listen(port, '127.0.0.1', () => {
            resolve({
                url: `http://127.0.0.1:${server.address().port}/`,
                requests,
                close: () => new Promise((done) => server.close(done)),
            });
        });
    });
}
