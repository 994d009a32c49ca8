// The page's figures in headless chromium (run by hand, after ./web --build-only
// and npm ci in tests/web/):
//
//   node bench/web/page.mjs [SITE_DIR] [LOADS]
//
// - the sizes of bbsad.js and bbsad.wasm, raw and compressed (gzip -9, brotli);
// - load to first frame: from navigation start to the first picture on the
//   canvas, the median and range of LOADS fresh loads (default 10);
// - CPU of a whole show with sound on the real clocks: the page's main thread
//   (chromium's TaskDuration) and all of chromium's processes together (the
//   audio thread included), as a share of one core over the show's length.
import {readFileSync, readdirSync, mkdtempSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';
import {brotliCompressSync, constants, gzipSync} from 'node:zlib';

const tests = resolve(dirname(fileURLToPath(import.meta.url)), '../../tests/web');
const {launchChromium} = await import(join(tests, 'browser.mjs'));
const {serveSite} = await import(join(tests, '../../tools/web_server/site_server.mjs'));

const siteDir = resolve(process.argv[2] || join(tests, '../../build-web/site'));
const loads = Number(process.argv[3] || 10);

for (const name of ['bbsad.js', 'bbsad.wasm']) {
    const bytes = readFileSync(join(siteDir, name));
    const gzip = gzipSync(bytes, {level: 9}).length;
    const brotli = brotliCompressSync(bytes, {
        params: {[constants.BROTLI_PARAM_QUALITY]: 11}}).length;
    console.log(`${name.padEnd(11)} ${bytes.length} bytes raw, ${gzip} gzip -9, ${brotli} brotli`);
}

// CPU time (s) of a process and all its descendants, from /proc.
function treeCpuSeconds(root) {
    const children = new Map();
    const times = new Map();
    for (const entry of readdirSync('/proc')) {
        if (!/^\d+$/.test(entry)) continue;
        try {
            const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
            const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
            const ppid = Number(fields[1]);
            times.set(Number(entry), Number(fields[11]) + Number(fields[12]));
            if (!children.has(ppid)) children.set(ppid, []);
            children.get(ppid).push(Number(entry));
        } catch {
            // gone meanwhile
        }
    }
    let ticks = 0;
    const stack = [root];
    while (stack.length) {
        const pid = stack.pop();
        ticks += times.get(pid) || 0;
        stack.push(...(children.get(pid) || []));
    }
    return ticks / 100;  // USER_HZ
}

const scratch = mkdtempSync(join(tmpdir(), 'bbsad-web-bench-'));
const site = await serveSite(siteDir);
const browser = await launchChromium(join(scratch, 'profile'));
try {
    const firstFrames = [];
    for (let i = 0; i < loads; ++i) {
        const context = await browser.createBrowserContext();
        const page = await context.newPage();
        await page.goto(site.url);
        await page.waitForFunction(() => window.bbsad && window.bbsad.firstFrameMs() !== null);
        firstFrames.push(await page.evaluate(() => window.bbsad.firstFrameMs()));
        await context.close();
    }
    firstFrames.sort((a, b) => a - b);
    const median = firstFrames[Math.floor(firstFrames.length / 2)];
    console.log(`load to first frame: median ${median.toFixed(1)} ms, `
                + `${firstFrames[0].toFixed(1)}-${firstFrames[firstFrames.length - 1].toFixed(1)} ms `
                + `over ${loads} loads`);

    const page = await browser.newPage();
    await page.goto(site.url);
    await page.waitForFunction(() => window.bbsad && window.bbsad.state() === 'ready');
    const session = await page.createCDPSession();
    await session.send('Performance.enable');
    const taskSeconds = async () => (await session.send('Performance.getMetrics')).metrics
        .find((m) => m.name === 'TaskDuration').value;
    const pid = browser.process().pid;
    const task0 = await taskSeconds();
    const cpu0 = treeCpuSeconds(pid);
    const wall0 = performance.now();
    await page.mouse.click(300, 300);
    await page.waitForFunction(() => window.bbsad.state() === 'ended',
                               {timeout: 120000, polling: 500});
    const wall = (performance.now() - wall0) / 1000;
    const task = (await taskSeconds()) - task0;
    const cpu = treeCpuSeconds(pid) - cpu0;
    const audio = await page.evaluate(() => window.bbsad.audio());
    console.log(`whole show: ${wall.toFixed(1)} s; page main thread ${task.toFixed(2)} s `
                + `(${(100 * task / wall).toFixed(1)} % of a core); all chromium processes `
                + `${cpu.toFixed(2)} s (${(100 * cpu / wall).toFixed(1)} %); `
                + `${audio.underruns} samples of underrun`);
} finally {
    await browser.close();
    await site.close();
    rmSync(scratch, {recursive: true, force: true});
}
