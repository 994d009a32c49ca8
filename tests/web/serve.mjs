// ./web's local server: node serve.mjs SITE_DIR PORT
import {serveSite} from './site_server.mjs';

const [root, port] = process.argv.slice(2);
const site = await serveSite(root, Number(port));
console.error(`serving ${root} on ${site.url} (Ctrl-C stops)`);
