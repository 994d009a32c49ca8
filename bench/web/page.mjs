// The page's figures in headless chromium (run by hand, after ./web --build-only,
// a build of bbsad after it, and npm ci in tests/web/):
//
//   node bench/web/page.mjs [--site DIR] [--bbsad PATH] [--loads N] [--seconds S] [--rounds R]
//                           [--browser chromium|firefox|both] [--before DIR] [--floor]
//
// - the sizes of bbsad.js and bbsad.wasm, and of the single file that bbsad
//   --export-page writes, raw and compressed (gzip -9, brotli);
// - load to first frame: from navigation start to the first picture on the
//   canvas, the median and range of N fresh loads (default 10), of the site
//   and of the single file from file://;
// - the cost of S seconds (default 20) of the show with sound on the real
//   clocks, next to a page that only runs a silent AudioWorklet at the same
//   rate, in the same browser, in rounds that alternate the two (R, default
//   3; the medians are given): all of the browser's processes together (the
//   audio thread included) as a share of one core, in chromium also the page's
//   main thread (its TaskDuration); the page's wake-ups a second (the timers
//   that draw the picture, or the display frames an older page asked for; the
//   show's resumptions, the worklet's reports, the wakes of the show where
//   none came in time, the blocks of samples handed over); how late a snapshot of the show was drawn after its own time, on
//   average; and the share of a core its own work took, timed by the page:
//   running the show, rendering and handing over the sound, drawing the picture.
// With --floor, a page that feeds the worklet and draws a picture as the show's
// page does, with no show, is measured in the same rounds too (see floorPage).
// With --before DIR another build's site (an older one) is measured too, in
// the same rounds, alternating with this one and the silent page.
// Firefox ESR plays to a null sink of a PulseAudio of the benchmark's own.
import {execFileSync} from 'node:child_process';
import {readFileSync, readdirSync, mkdtempSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath, pathToFileURL} from 'node:url';
import {parseArgs} from 'node:util';
import {brotliCompressSync, constants, gzipSync} from 'node:zlib';

const checkout = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const tests = join(checkout, 'tests/web');
const {launchChromium, launchFirefox, startNullSoundServer} = await import(join(tests, 'browser.mjs'));
const {serveSite} = await import(join(checkout, 'tools/web_server/site_server.mjs'));
const {values: options} = parseArgs({
    options: {
        site: {type: 'string', default: join(checkout, 'build-web/site')},
        bbsad: {type: 'string', default: join(checkout, 'build/bbsad')},
        loads: {type: 'string', default: '10'},
        rounds: {type: 'string', default: '3'},
        browser: {type: 'string', default: 'both'},
        seconds: {type: 'string', default: '20'},
        before: {type: 'string'},
        floor: {type: 'boolean', default: false},
    },
});
const loads = Number(options.loads);
const seconds = Number(options.seconds);
const scratch = mkdtempSync(join(tmpdir(), 'bbsad-web-bench-'));
const singleFile = join(scratch, 'bbsad.html');
execFileSync(options.bbsad, ['--export-page', singleFile]);

function sizes(name, bytes) {
    const gzip = gzipSync(bytes, {level: 9}).length;
    const brotli = brotliCompressSync(bytes, {
        params: {[constants.BROTLI_PARAM_QUALITY]: 11}}).length;
    console.log(`${name.padEnd(22)} ${bytes.length} bytes raw, ${gzip} gzip -9, ${brotli} brotli`);
}
for (const name of ['bbsad.js', 'bbsad.wasm']) sizes(name, readFileSync(join(options.site, name)));
sizes('single file (built-in)', readFileSync(singleFile));

// CPU time (s) of a process and all its descendants, from /proc: their own,
// and that of the descendants that have ended and been waited for (a
// renderer that ends within a measure keeps its time in the sum).
function treeCpuSeconds(root) {
    const children = new Map();
    const times = new Map();
    for (const entry of readdirSync('/proc')) {
        if (!/^\d+$/.test(entry)) continue;
        try {
            const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
            const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
            const ppid = Number(fields[1]);
            times.set(Number(entry), Number(fields[11]) + Number(fields[12]) + Number(fields[13])
                      + Number(fields[14]));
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

// A page that runs only a silent AudioWorklet at the chip's rate, from a click.
const silentPage = `<!DOCTYPE html><link rel="icon" href="data:,"><body>silent
<script>
const source = "registerProcessor('silence', class extends AudioWorkletProcessor {"
    + " process(inputs, outputs) { outputs[0][0].fill(0); return true; } });";
window.bbsad = {state: () => 'ready'};
document.addEventListener('pointerdown', async () => {
    const context = new AudioContext({sampleRate: 3579545 / 72});
    await context.audioWorklet.addModule(URL.createObjectURL(new Blob([source], {type: 'text/javascript'})));
    new AudioWorkletNode(context, 'silence', {numberOfInputs: 0, outputChannelCount: [1]})
        .connect(context.destination);
    window.bbsad.state = () => 'running';
}, {once: true});
</script>`;

// With --floor, a third page: the same silent worklet fed as the show's page
// feeds its own (a block of 8192 samples transferred to it, and returned, at
// each of its reports, 6 a second), and a picture of the same sizes drawn as
// the show's page draws one (a band of 11 rows of cells put on the 720x400
// canvas, repeated onto the wide one and smoothed onto the view through a
// clip), 2.2 times a second, with no WebAssembly and no show: what the browser
// takes for such a page's sound and picture alone.
const floorPage = `<!DOCTYPE html><link rel="icon" href="data:,"><style>body{margin:0;background:#000}
canvas{display:block}</style><body><canvas id="view"></canvas>
<script>
const source = "registerProcessor('fed', class extends AudioWorkletProcessor {"
    + " constructor() { super(); this.queue = []; this.offset = 0; this.spent = []; this.unreported = 0;"
    + "  this.port.onmessage = (e) => this.queue.push(e.data.samples); }"
    + " process(inputs, outputs) { const out = outputs[0][0]; let filled = 0;"
    + "  while (filled < out.length && this.queue.length > 0) { const b = this.queue[0];"
    + "   const n = Math.min(out.length - filled, b.length - this.offset);"
    + "   out.set(b.subarray(this.offset, this.offset + n), filled); filled += n; this.offset += n;"
    + "   if (this.offset === b.length) { this.spent.push(this.queue.shift().buffer); this.offset = 0; } }"
    + "  out.fill(0, filled); this.unreported += out.length;"
    + "  if (this.unreported >= 8192) { this.unreported = 0; const spent = this.spent; this.spent = [];"
    + "   this.port.postMessage({spent}, spent); } return true; } });";
window.bbsad = {state: () => 'ready'};
const width = 720, height = 400;
const screen = document.createElement('canvas');
screen.width = width;
screen.height = height;
const screenContext = screen.getContext('2d', {alpha: false});
const view = document.getElementById('view');
const viewContext = view.getContext('2d', {alpha: false});
const wide = document.createElement('canvas');
const wideContext = wide.getContext('2d', {alpha: false});
const ratio = window.devicePixelRatio || 1;
const h = Math.min(Math.floor(innerHeight * ratio), Math.floor((Math.floor(innerWidth * ratio) * 3 + 1) / 4));
view.width = Math.round(h * 4 / 3);
view.height = h;
view.style.width = (view.width / ratio) + 'px';
view.style.height = (h / ratio) + 'px';
wide.width = width * Math.ceil(view.width / width);
wide.height = height * Math.ceil(h / height);
const picture = new ImageData(width, height);
let draws = 0;
function draw() {
    const data = picture.data;
    for (let i = 0; i < data.length; i += 4) {
        data[i] = (i + draws * 40) & 255; data[i + 1] = 80; data[i + 2] = 160; data[i + 3] = 255;
    }
    const top = 160, bottom = top + 11 * 16;
    screenContext.putImageData(picture, 0, 0, 0, top, width, bottom - top);
    const repeat = wide.height / height;
    wideContext.imageSmoothingEnabled = false;
    wideContext.drawImage(screen, 0, top, width, bottom - top, 0, top * repeat, wide.width,
                          (bottom - top) * repeat);
    viewContext.imageSmoothingEnabled = true;
    viewContext.imageSmoothingQuality = 'low';
    const scale = view.height / height;
    viewContext.save();
    viewContext.beginPath();
    viewContext.rect(0, Math.floor(top * scale) - 2, view.width, Math.ceil((bottom - top) * scale) + 4);
    viewContext.clip();
    viewContext.drawImage(wide, 0, 0, view.width, view.height);
    viewContext.restore();
    ++draws;
}
document.addEventListener('pointerdown', async () => {
    const context = new AudioContext({sampleRate: 3579545 / 72});
    await context.audioWorklet.addModule(URL.createObjectURL(new Blob([source], {type: 'text/javascript'})));
    const node = new AudioWorkletNode(context, 'fed', {numberOfInputs: 0, outputChannelCount: [1]});
    node.connect(context.destination);
    const spare = [];
    const hand = () => {
        const buffer = spare.pop();
        const samples = buffer ? new Float32Array(buffer) : new Float32Array(8192);
        node.port.postMessage({samples}, [samples.buffer]);
    };
    hand();
    hand();
    node.port.onmessage = (event) => {
        for (const buffer of event.data.spent) spare.push(buffer);
        for (let i = 0; i < event.data.spent.length; ++i) hand();
    };
    setInterval(draw, 1000 / 2.2);
    window.bbsad.state = () => 'running';
}, {once: true});
</script>`;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const site = await serveSite(options.site, 0, {'/silent.html': silentPage, '/floor.html': floorPage});
const before = options.before ? await serveSite(options.before, 0) : null;

async function measure(name, browser) {
    const loadsOf = [['site', site.url], ['single file', pathToFileURL(singleFile).href]];
    if (before) loadsOf.push(['site before', before.url]);
    for (const [what, url] of loadsOf) {
        const firstFrames = [];
        for (let i = 0; i < loads; ++i) {
            const context = await browser.createBrowserContext();
            const page = await context.newPage();
            await page.goto(url);
            await page.waitForFunction(() => window.bbsad && window.bbsad.firstFrameMs() !== null);
            firstFrames.push(await page.evaluate(() => window.bbsad.firstFrameMs()));
            await context.close();
        }
        firstFrames.sort((a, b) => a - b);
        console.log(`${name}: load to first frame, ${what}: median ${median(firstFrames).toFixed(1)} `
                    + `ms, ${firstFrames[0].toFixed(1)}-${firstFrames[firstFrames.length - 1].toFixed(1)}`
                    + ` ms over ${loads} loads`);
    }

    // S seconds of a page once it runs: CPU of the whole browser, of the page's
    // main thread where the browser tells it, and the page's own counts where it has them.
    const pid = browser.process().pid;
    async function cost(url) {
        const page = await browser.newPage();
        await page.goto(url);
        await page.waitForFunction(() => window.bbsad && window.bbsad.state() === 'ready');
        await page.mouse.click(300, 300);
        await page.waitForFunction(() => window.bbsad.state() === 'running');
        await new Promise((done) => setTimeout(done, 1000));  // past the start
        let taskSeconds = async () => null;
        if (name === 'chromium') {
            const session = await page.createCDPSession();
            await session.send('Performance.enable');
            taskSeconds = async () => (await session.send('Performance.getMetrics')).metrics
                .find((m) => m.name === 'TaskDuration').value;
        }
        const counts = () => page.evaluate(() => window.bbsad.counts && window.bbsad.counts());
        const task0 = await taskSeconds();
        const cpu0 = treeCpuSeconds(pid);
        const counts0 = await counts();
        const wall0 = performance.now();
        await new Promise((done) => setTimeout(done, seconds * 1000));
        const wall = (performance.now() - wall0) / 1000;
        const cpu = treeCpuSeconds(pid) - cpu0;
        const task1 = await taskSeconds();
        const counts1 = await counts();
        const audio = await page.evaluate(() => window.bbsad.audio && window.bbsad.audio());
        await page.close();
        // Its renderer gone before the next measure starts (a process that ends
        // inside one would take its time out of the sum).
        await new Promise((done) => setTimeout(done, 3000));
        const rates = counts0 ? Object.fromEntries(Object.keys(counts1).map(
            (k) => [k, (counts1[k] - counts0[k]) / wall / (k.endsWith('Ms') ? 10 : 1)])) : null;
        return {cpu: 100 * cpu / wall, task: task1 === null ? null : 100 * (task1 - task0) / wall,
                rates, audio};
    }
    // Alternating rounds, so that none has the browser's start-up to itself.
    const silent = [];
    const show = [];
    const older = [];
    const floor = [];
    for (let round = 0; round < Number(options.rounds); ++round) {
        silent.push(await cost(site.url + 'silent.html'));
        if (options.floor) floor.push(await cost(site.url + 'floor.html'));
        if (before) older.push(await cost(before.url));
        show.push(await cost(site.url));
    }
    const list = (values) => `${values.map((v) => v.toFixed(1)).join(', ')} (median `
        + `${median(values).toFixed(1)})`;
    const line = (what, runs) => console.log(
        `${name}: ${what}: all processes ${list(runs.map((r) => r.cpu))} % of a core`
        + (runs[0].task === null ? '' : `; main thread ${list(runs.map((r) => r.task))} %`));
    line(`silent worklet, ${seconds} s`, silent);
    if (options.floor) {
        line(`silent worklet fed and a picture drawn, no show, ${seconds} s`, floor);
        console.log(`${name}: feeding the worklet and drawing the picture alone, over the silent `
                    + `worklet: ${list(floor.map((r, i) => r.cpu - silent[i].cpu))} % of a core`);
    }
    const pages = before ? [['the show before', older], ['the show', show]] : [['the show', show]];
    for (const [what, runs] of pages) {
        line(`${what}, ${seconds} s`, runs);
        console.log(`${name}: ${what}: the page's own cost over the silent worklet: `
                    + `${list(runs.map((r, i) => r.cpu - silent[i].cpu))} % of a core`);
        const rates = runs[0].rates;
        const medianRate = (k) => median(runs.map((r) => r.rates[k]));
        console.log(`${name}: ${what}: wake-ups a second (medians): `
                    + ['draws', 'frames', 'resumes', 'reports', 'guards', 'handed'].filter((k) => k in rates)
                        .map((k) => `${k} ${medianRate(k).toFixed(1)}`).join(', ')
                    + ('drawn' in rates ? `; a snapshot drawn ${(median(runs.map(
                        (r) => r.rates.lateMs * 10 / r.rates.drawn))).toFixed(1)} ms after its time`
                       : ''));
        console.log(`${name}: ${what}: the page's own work, % of a core (medians): `
                    + ['showMs', 'soundMs', 'drawMs'].filter((k) => k in rates)
                        .map((k) => `${k.replace('Ms', '')} ${medianRate(k).toFixed(2)}`).join(', ')
                    + `; underruns ${runs.map((r) => r.audio.underruns).join(', ')} samples`);
    }
}
try {
    const which = options.browser === 'both' ? ['chromium', 'firefox'] : [options.browser];
    for (const name of which) {
        let sound = null;
        let browser = null;
        try {
            if (name === 'firefox') {
                sound = await startNullSoundServer(join(scratch, 'sound'));
                browser = await launchFirefox(join(scratch, 'firefox'), sound.server);
            } else {
                browser = await launchChromium(join(scratch, 'profile'),
                                               ['--autoplay-policy=no-user-gesture-required']);
            }
            await measure(name, browser);
        } finally {
            if (browser) await browser.close();
            if (sound) await sound.close();
        }
    }
} finally {
    await site.close();
    if (before) await before.close();
    rmSync(scratch, {recursive: true, force: true});
}
