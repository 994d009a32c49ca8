// ./web's local server: node serve.mjs SITE_DIR PORT
import {serveSite} from './site_server.mjs';

const [root, port] = process.argv.slice(2);
try {
    const site = await serveSite(root, Number(port));
    console.error(`serving ${root} on ${site.url} (Ctrl-C stops)`);
} catch (error) {
    console.error(`web: cannot serve on 127.0.0.1:${port}: ${error.message}`);
    process.exit(1);
}
