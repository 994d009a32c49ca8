// The page in real browsers: Debian's chromium and Firefox ESR, driven by
// puppeteer-core, against the built site served on 127.0.0.1. The native
// program is the reference: its --screenshot for the picture at a moment of
// the virtual clock, its --render-audio for the samples.
//
// Every test runs in each browser, each in a fresh browser context (its own
// pages, storage and cache), several at a time. The tests that measure the
// real clock (the sound's rate, the hidden tab) run first, beside none of the
// others, so that the others' work does not starve them.
//
//   node run.mjs [--site DIR] [--bbsad PATH] [--browsers chromium,firefox] [--jobs N]
// (defaults: build-web/site and build/bbsad of this checkout, both browsers, N
// from the processors there are, at least 2)
import {test as nodeTest, describe, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {execFile, execFileSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {availableParallelism, tmpdir} from 'node:os';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath, pathToFileURL} from 'node:url';
import {parseArgs, promisify} from 'node:util';
import {launchChromium, launchFirefox, startNullSoundServer} from './browser.mjs';
import {serveSite} from '../../tools/web_server/site_server.mjs';

const checkout = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const {values: options} = parseArgs({
    options: {
        site: {type: 'string', default: join(checkout, 'build-web/site')},
        bbsad: {type: 'string', default: join(checkout, 'build/bbsad')},
        browsers: {type: 'string', default: 'chromium,firefox'},
        jobs: {type: 'string', default: String(Math.min(6, Math.max(2, availableParallelism())))},
    },
});

const chipRate = 3579545 / 72;
// What a page may take on a loaded machine to do what a test waits for.
const patienceMs = 120000;

// The moment halfway through frame k's vertical retrace (800 of its 1,600 dots;
// 25.175 MHz dots, 800 x 449 a frame), in seconds. The show draws only after a
// retrace has ended, so from here to the next retrace the display shows what
// the latest finished frame showed: the page and the native picture of the
// moment are the same frame.
const frameMoment = (k) => (k * 800 * 449 + 800) / 25175000;
const scratch = mkdtempSync(join(tmpdir(), 'bbsad-web-test-'));
let site;
let soundServer;
let scratchFiles = 0;
const scratchFile = (name) => join(scratch, `${++scratchFiles}-${name}`);

function bbsadSync(...args) {
    return execFileSync(options.bbsad, args, {stdio: ['ignore', 'pipe', 'pipe']});
}

// bbsad run while the browsers go on; rejects as execFileSync throws, with
// the error's stderr.
const execFileAsync = promisify(execFile);
async function bbsad(...args) {
    const {stdout} = await execFileAsync(options.bbsad, args,
                                         {encoding: 'buffer', maxBuffer: 64 << 20});
    return stdout;
}

// What bbsad says on stderr when it refuses `args` ('' when it does not).
async function bbsadRefusal(...args) {
    try {
        await bbsad(...args);
    } catch (error) {
        return error.stderr.toString();
    }
    return '';
}

// A block the block check refuses: the built-in block with its page_counter
// set, served beside the site.
async function damagedBlock() {
    const file = scratchFile('built.bin');
    await bbsad('--export-block', file);
    const block = readFileSync(file);
    block[0x525E] = 1;
    return block;
}

// The browsers, each with what its driver can do.
const browserKinds = {
    chromium: {
        launch: () => launchChromium(join(scratch, 'chromium-profile'),
                                     ['--force-color-profile=srgb']),
        // It emulates a touch device (isMobile, hasTouch) and reports every
        // request, the file:// one included.
        emulatesTouch: true,
        reportsFileRequests: true,
    },
    firefox: {
        launch: async () => {
            soundServer = await startNullSoundServer(join(scratch, 'sound'));
            return launchFirefox(join(scratch, 'firefox-profile'), soundServer.server);
        },
        // Over WebDriver BiDi Firefox ESR emulates no touch device (its
        // navigator.maxTouchPoints stays 0), though touch input reaches the page
        // as touch pointer events; it reports no request for a file:// page.
        emulatesTouch: false,
        reportsFileRequests: false,
        // Each page in a window of its own: of the tabs of one window only the
        // one in front is visible, and the page pauses its show in a hidden one.
        pageOptions: {type: 'window'},
    },
};
const browsers = options.browsers.split(',').map((name) => {
    if (!Object.hasOwn(browserKinds, name)) throw new Error(`no browser called ${name}`);
    return {name, ...browserKinds[name], browser: null};
});

// At most `jobs` tests at a time, of one kind:
// - alone: a test that needs the browser's focus (fullscreen is granted only
//   to the document in front), beside nothing that could open a window;
// - timed: a test that measures the real clock (the sound's rate, the hidden
//   tab), light itself, beside other timed ones only, never beside the
//   others, which keep the processors busy;
// - the others: the show run flat out on the virtual clock, pictures compared.
// Those alone go first, then the timed ones together, then the others.
const kinds = ['alone', 'timed', 'other'];
const schedule = {
    jobs: Math.max(1, Number(options.jobs)),
    running: 0,
    kind: null,                        // the kind of those running
    waiting: [],
    async run(kind, body) {
        await new Promise((go) => {
            this.waiting.push({kind, go});
            this.waiting.sort((a, b) => kinds.indexOf(a.kind) - kinds.indexOf(b.kind));
            this.next();
        });
        try {
            return await body();
        } finally {
            --this.running;
            this.next();
        }
    },
    next() {
        while (this.waiting.length > 0 && this.running < this.jobs) {
            const first = this.waiting[0];
            if (this.running > 0 && (first.kind !== this.kind || first.kind === 'alone')) return;
            this.waiting.shift();
            ++this.running;
            this.kind = first.kind;
            first.go();
        }
    },
};

// The tests, each run in every browser: test(name, [options], body(on)) with
// `on` the browser (its name, what its driver can do). Option `kind`: 'alone'
// or 'timed', as the schedule above says.
const tests = [];
function test(name, ...rest) {
    const body = rest.pop();
    tests.push({name, options: rest[0] || {}, body});
}

// A fresh page on the site (or at `url`) in `on`'s browser, loaded and ready
// (the show paused at its first frame), or in the state `until` names.
// Everything the page reports as a fault is collected in `faults`, and every
// request in `requests`.
async function openPage(on, query = '', {url = site.url, viewport = {width: 1100, height: 850},
                                         until = 'ready'} = {}) {
    viewport = viewport || {width: 1100, height: 850};
    const context = await on.browser.createBrowserContext();
    const page = await context.newPage(on.pageOptions);
    page.setDefaultTimeout(patienceMs);
    const faults = [];
    const requests = [];
    page.on('console', (message) => {
        if (message.type() === 'error') faults.push('console: ' + message.text());
    });
    page.on('pageerror', (error) => faults.push('page error: ' + error.message));
    page.on('requestfailed', (request) => faults.push('request failed: ' + request.url()));
    page.on('request', (request) => requests.push(request.url()));
    await page.setViewport(viewport);
    await page.goto(url + query);
    if (until !== null) {
        await page.waitForFunction((s) => window.bbsad && window.bbsad.state() === s, {}, until);
    }
    return {page, faults, requests, close: () => context.close()};
}

// The native pictures come from bbsad --screenshot, which a build may not have yet.
const screenshots = bbsadSync('--help').toString().includes('--screenshot')
    ? {} : {skip: `${options.bbsad} has no --screenshot: no reference pictures`};

// The native picture at `seconds` of the virtual clock (none: the closing
// screen), as a PNG file's bytes in base64; of the advert at `advert` if given.
// Each picture is made once for all the tests and browsers.
const shots = new Map();
function nativeScreenshot(seconds, advert) {
    const key = JSON.stringify([seconds, advert]);
    if (!shots.has(key)) {
        shots.set(key, (async () => {
            const file = scratchFile('shot.png');
            await bbsad('--screenshot', file,
                        ...(seconds === undefined ? [] : ['--at', String(seconds)]),
                        ...(advert ? ['--advert', advert] : []));
            return readFileSync(file).toString('base64');
        })());
    }
    return shots.get(key);
}

// The page as one file (bbsad --export-page), which a bbsad built before the
// web page cannot write.
const exportHelp = bbsadSync('--help').toString().includes('--export-page');
const singleFile = exportHelp && (() => {
    try {
        bbsadSync('--export-page', join(scratch, 'probe.html'));
        return {};
    } catch (error) {
        return {skip: `${options.bbsad} has no page to export: ${error.stderr}`};
    }
})() || {skip: `${options.bbsad} has no --export-page`};

// A board's own advert in a folder of its own: the template with the sysop's
// three edits (the board's name in the closing screen, a page of dialogue,
// the tempo).
async function ownAdvert() {
    const dir = join(mkdtempSync(join(scratch, 'advert-')), 'rusty');
    await bbsad('--new-advert', dir);
    const edit = (file, find, replace) => {
        const path = join(dir, file);
        const text = readFileSync(path, 'utf8');
        assert.ok(text.includes(find), `${file} holds ${find}`);
        writeFileSync(path, text.replace(find, replace));
    };
    edit('closing.txt', 'Byte Meadow BBS {0B}', 'Rusty Modem BBS {0B}');
    edit('pages.txt', '|   BYTE MEADOW BBS?', '|   RUSTY MODEM BBS?');
    edit('song.txt', '  00  D-2 08 B09', '  00  D-2 08 B07');
    return dir;
}

// Compares the page's canvas dot for dot with a PNG: {width, height,
// mismatches, first} where first is the first differing dot, if any. With
// `kept`, the canvas as the page kept it earlier: window.keptPictures[kept];
// with `lines`, only the dots above line `lines`.
async function compareCanvas(page, pngBase64, kept = null, lines = 400) {
    return page.evaluate(async (png, kept, lines) => {
        const bytes = Uint8Array.from(atob(png), (c) => c.charCodeAt(0));
        const bitmap = await createImageBitmap(new Blob([bytes], {type: 'image/png'}),
                                               {colorSpaceConversion: 'none'});
        const reference = new OffscreenCanvas(bitmap.width, bitmap.height).getContext('2d');
        reference.drawImage(bitmap, 0, 0);
        const screen = kept === null ? document.getElementById('screen')
            : window.keptPictures[kept];
        if (screen.width !== bitmap.width || screen.height !== bitmap.height) {
            return {width: screen.width, height: screen.height, mismatches: -1, first: null};
        }
        const want = reference.getImageData(0, 0, bitmap.width, bitmap.height).data;
        const got = kept === null
            ? screen.getContext('2d').getImageData(0, 0, screen.width, screen.height).data
            : screen.data;
        let mismatches = 0;
        let first = null;
        for (let i = 0; i < 720 * 4 * lines; i += 4) {
            if (want[i] !== got[i] || want[i + 1] !== got[i + 1] || want[i + 2] !== got[i + 2]) {
                if (first === null) {
                    first = {x: (i / 4) % screen.width, y: Math.floor(i / 4 / screen.width),
                             want: [want[i], want[i + 1], want[i + 2]],
                             got: [got[i], got[i + 1], got[i + 2]]};
                }
                ++mismatches;
            }
        }
        return {width: screen.width, height: screen.height, mismatches, first};
    }, await pngBase64, kept, lines);
}

async function assertCanvasIs(page, pngBase64, what, kept = null) {
    const result = await compareCanvas(page, pngBase64, kept);
    assert.deepEqual({size: [result.width, result.height], mismatches: result.mismatches},
                     {size: [720, 400], mismatches: 0},
                     `${what}: first differing dot ${JSON.stringify(result.first)}`);
}

async function clickToStart(page) {
    await page.mouse.click(500, 400);
    await page.waitForFunction(() => window.bbsad.state() === 'running');
}

test('the page loads with no console errors, fetches only its own three files, and '
     + 'offers the start', async (on) => {
    const {page, faults, requests, close} = await openPage(on);
    try {
        const prompt = await page.$eval('#start', (e) => ({text: e.textContent, hidden: e.hidden}));
        assert.deepEqual(prompt, {text: 'click or press a key to start', hidden: false});
        await clickToStart(page);
        await page.waitForFunction(() => window.bbsad.audio().rendered > 0);
        assert.equal(await page.$eval('#start', (e) => e.hidden), true);
        assert.deepEqual(faults, []);
        // (A data: address, the page's empty icon, is fetched from nowhere.)
        assert.deepEqual([...new Set(requests.filter((r) => !r.startsWith('data:')))].sort(),
                         ['', 'bbsad.js', 'bbsad.wasm'].map((f) => site.url + f));
    } finally {
        await close();
    }
});

test('a click, a tap or a key starts the show; the starting key is not a key of the show',
     async (on) => {
    const phone = {width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true};
    const gestures = [
        {name: 'click', start: (page) => page.mouse.click(500, 400)},
        {name: 'tap', viewport: phone, start: (page) => page.touchscreen.tap(200, 400)},
        // Esc as the starting key, held: it starts the show and does not end it.
        {name: 'key', start: (page) => page.keyboard.down('Escape')},
    ];
    for (const {name, viewport, start} of gestures) {
        const {page, faults, close} = await openPage(on, '?clock=virtual', {viewport});
        try {
            await start(page);
            await page.waitForFunction(() => window.bbsad.state() === 'running');
            assert.equal(await page.evaluate(() => window.bbsad.advanceTo(2)), 'running', name);
            await page.keyboard.up('Escape');
            assert.deepEqual(faults, [], name);
        } finally {
            await close();
        }
    }
});

// The view's size in device pixels, in CSS pixels, and whether it lies inside
// the window, once a resize has reached the page (by its next animation frames).
async function viewBox(page) {
    await page.evaluate(() => new Promise((done) => {
        requestAnimationFrame(() => requestAnimationFrame(done));
    }));
    return page.$eval('#view', (v) => {
        const box = v.getBoundingClientRect();
        return {size: [v.width, v.height], css: [box.width, box.height],
                inside: box.left >= 0 && box.top >= 0 && box.right <= innerWidth + 0.5
                        && box.bottom <= innerHeight + 0.5};
    });
}

// The areas and their largest 4:3 pictures that the window's tests read too;
// the page is tried at each area's device pixel ratio.
const fittedSizes = () => readFileSync(join(checkout, 'tests/support/fitted_sizes.txt'), 'utf8')
    .split('\n').filter((line) => line.trim() !== '' && !line.startsWith('#'))
    .map((line) => {
        const [area, view, ratio] = line.split(/\s+/);
        const [areaWidth, areaHeight] = area.split('x').map(Number);
        return {width: areaWidth / Number(ratio), height: areaHeight / Number(ratio),
                ratio: Number(ratio), view: view.split('x').map(Number)};
    });

test('the picture is the largest 4:3 that fits the window, in device pixels', async (on) => {
    // viewport (CSS pixels) and device pixel ratio -> the view in device pixels
    const cases = fittedSizes();
    assert.ok(cases.length >= 8, 'tests/support/fitted_sizes.txt is missing or unread');
    const {page, faults, close} = await openPage(on);
    try {
        for (const c of cases) {
            await page.setViewport({width: c.width, height: c.height, deviceScaleFactor: c.ratio});
            const got = await viewBox(page);
            const name = `${c.width}x${c.height} at ${c.ratio}`;
            assert.deepEqual(got.size, c.view, name);
            assert.ok(Math.abs(got.css[0] - c.view[0] / c.ratio) < 0.5
                      && Math.abs(got.css[1] - c.view[1] / c.ratio) < 0.5, name);
            assert.ok(got.inside, `${name}: the view is inside the window`);
        }
        assert.deepEqual(faults, []);
    } finally {
        await close();
    }
});

test('phones either way up, a laptop and a 640x480 frame: the picture fills at least 90 % of '
     + 'the limiting side', async (on) => {
    const screens = [
        {name: 'phone upright', width: 390, height: 844, deviceScaleFactor: 3, isMobile: true,
         hasTouch: true},
        {name: 'phone on its side', width: 844, height: 390, deviceScaleFactor: 3, isMobile: true,
         hasTouch: true},
        {name: 'laptop', width: 1366, height: 768, deviceScaleFactor: 1},
    ];
    for (const screen of screens) {
        const {page, faults, close} = await openPage(on, '', {viewport: screen});
        try {
            const box = await viewBox(page);
            const limiting = Math.min(screen.width, screen.height * 4 / 3);
            assert.ok(box.css[0] >= 0.9 * limiting && box.inside,
                      `${screen.name}: ${box.css} of ${screen.width}x${screen.height}`);
            assert.deepEqual(faults, [], screen.name);
        } finally {
            await close();
        }
    }
    // A board's page holding the show in a frame of 640x480.
    const {page, faults, close} = await openPage(on, '', {url: site.url + 'board.html', until: null});
    try {
        const frame = await (await page.$('#show')).contentFrame();
        await frame.waitForFunction(() => window.bbsad && window.bbsad.state() === 'ready');
        const box = await frame.$eval('#view', (v) => {
            const r = v.getBoundingClientRect();
            return [r.width, r.height];
        });
        assert.ok(box[0] >= 0.9 * 640 && box[1] >= 0.9 * 480, `the frame's picture: ${box}`);
        // Nothing over the picture in a frame but the start prompt.
        const overlays = await frame.$$eval('#note, #again, #fullscreen',
                                            (all) => all.map((e) => e.getClientRects().length));
        assert.deepEqual(overlays, [0, 0, 0]);
        assert.equal(await frame.$eval('#start', (e) => e.getClientRects().length), 1);
        assert.deepEqual(faults, []);
    } finally {
        await close();
    }
});

test('on the virtual clock the canvas equals the native screenshot of the same moment',
     screenshots, async (on) => {
    const {page, faults, close} = await openPage(on, '?clock=virtual');
    try {
        const opening = nativeScreenshot(0);
        await assertCanvasIs(page, opening, 'before the start');
        await clickToStart(page);
        await assertCanvasIs(page, opening, 'at the start');
        // The walk, the second figure, bubbles of both figures (of 4,780 frames).
        for (const frame of [28, 355, 990, 1530, 2410, 3390, 4302]) {
            const seconds = frameMoment(frame);
            assert.equal(await page.evaluate((s) => window.bbsad.advanceTo(s), seconds), 'running');
            await assertCanvasIs(page, nativeScreenshot(seconds), `at frame ${frame}`);
            // The view, redrawn only where the rows changed, is the whole
            // picture drawn anew at the view's size (repeated, then smoothed).
            const view = await page.evaluate(() => {
                const screen = document.getElementById('screen');
                const view = document.getElementById('view');
                const wide = new OffscreenCanvas(720 * Math.ceil(view.width / 720),
                                                 400 * Math.ceil(view.height / 400));
                const wideContext = wide.getContext('2d', {alpha: false});
                wideContext.imageSmoothingEnabled = false;
                wideContext.drawImage(screen, 0, 0, wide.width, wide.height);
                const anew = new OffscreenCanvas(view.width, view.height)
                    .getContext('2d', {alpha: false});
                anew.imageSmoothingEnabled = true;
                anew.imageSmoothingQuality = 'low';
                anew.drawImage(wide, 0, 0, view.width, view.height);
                const want = anew.getImageData(0, 0, view.width, view.height).data;
                const got = view.getContext('2d').getImageData(0, 0, view.width, view.height).data;
                let differing = 0;
                for (let i = 0; i < want.length; i += 4) {
                    differing += want[i] !== got[i] || want[i + 1] !== got[i + 1]
                        || want[i + 2] !== got[i + 2];
                }
                return {size: [view.width, view.height], differing};
            });
            assert.equal(view.differing, 0, `frame ${frame}: the view ${view.size.join('x')}`);
        }
        // After the natural end: the closing screen, its cursor blinking.
        for (const seconds of [70, 70.1]) {
            assert.equal(await page.evaluate((s) => window.bbsad.advanceTo(s), seconds), 'ended');
            await assertCanvasIs(page, nativeScreenshot(seconds), `at ${seconds} s`);
        }
        assert.deepEqual(faults, []);
    } finally {
        await close();
    }
});

test('Esc or q held ends the show on the closing screen; play again starts anew', screenshots,
     async (on) => {
    const closing = nativeScreenshot(75);  // the cursor's blink phase follows the clock
    for (const key of ['Escape', 'KeyQ']) {
        const {page, faults, close} = await openPage(on, '?clock=virtual');
        try {
            await clickToStart(page);
            await page.evaluate(() => window.bbsad.advanceTo(3));
            // Pressed and released between two samples of the keyboard: no effect.
            await page.keyboard.down(key);
            await page.keyboard.up(key);
            assert.equal(await page.evaluate(() => window.bbsad.advanceTo(4)), 'running', key);
            // Held, but another key pressed after it: the latest code is that key's.
            await page.keyboard.down(key);
            await page.keyboard.down('KeyA');
            assert.equal(await page.evaluate(() => window.bbsad.advanceTo(4.5)), 'running', key);
            await page.keyboard.up('KeyA');
            await page.keyboard.up(key);
            assert.equal(await page.evaluate(() => window.bbsad.advanceTo(4.6)), 'running', key);
            // Held across a sample: the show ends within the frame.
            await page.keyboard.down(key);
            assert.equal(await page.evaluate(() => window.bbsad.advanceTo(4.62)), 'ended', key);
            await page.keyboard.up(key);
            assert.equal(await page.evaluate(() => window.bbsad.advanceTo(75)), 'ended', key);
            await assertCanvasIs(page, closing, `after ${key}`);
            assert.equal(await page.$eval('#again', (e) => e.hidden), false);
            await page.click('#again');
            await page.waitForFunction(() => window.bbsad.state() === 'running');
            await assertCanvasIs(page, nativeScreenshot(0), `play again after ${key}`);
            assert.deepEqual(faults, [], key);
        } finally {
            await close();
        }
    }
});

test('the samples handed to the worklet over the first 10 s are the native render',
     async (on) => {
    const wav = scratchFile('first-10-s.wav');
    await bbsad('--render-audio', wav, '--rate', 'native', '--seconds', '10');
    const file = readFileSync(wav);
    const data = file.indexOf('data', 12);
    const native = new Int16Array(file.buffer.slice(file.byteOffset + data + 8,
                                                    file.byteOffset + file.length));
    assert.ok(native.length >= Math.floor(10 * chipRate), `${native.length} native samples`);

    const {page, faults, close} = await openPage(on);
    try {
        await page.evaluate(() => window.bbsad.recordSamples());
        await clickToStart(page);
        await page.waitForFunction((n) => window.bbsad.audio().rendered >= n,
                                   {polling: 250}, native.length);
        const base64 = await page.evaluate(() => window.bbsad.recordedSamples());
        const bytes = Buffer.from(base64, 'base64');
        const handed = new Float32Array(bytes.buffer, bytes.byteOffset, bytes.length / 4);
        assert.ok(handed.length >= native.length, `${handed.length} samples handed over`);
        let differing = 0;
        let first = -1;
        for (let i = 0; i < native.length; ++i) {
            if (Math.abs(handed[i] * 32768 - native[i]) > 1e-3) {
                if (first < 0) first = i;
                ++differing;
            }
        }
        assert.equal(differing, 0, `first difference at sample ${first}: page `
                     + `${handed[first] * 32768}, native ${native[first]}`);
        const audio = await page.evaluate(() => window.bbsad.audio());
        assert.ok(Math.abs(audio.sampleRate - chipRate) < 0.01, `worklet rate ${audio.sampleRate}`);
        assert.deepEqual(faults, []);
    } finally {
        await close();
    }
});

test('where the chip\'s rate is refused the worklet converts to the device\'s, and the '
     + 'audio clock still paces the samples', {kind: 'timed'}, async (on) => {
    const {page, faults, close} = await openPage(on, '?audio=device');
    try {
        await clickToStart(page);
        // From a second of sound on, over three seconds of it.
        const after = (n) => page.waitForFunction((least) => window.bbsad.audio().consumed >= least
                                                  && window.bbsad.audio(), {}, n)
            .then((handle) => handle.jsonValue());
        const first = await after(chipRate);
        const last = await after(first.consumed + 3 * chipRate);
        const audio = last;
        assert.ok(Math.abs(audio.sampleRate - chipRate) > 1, `device rate ${audio.sampleRate}`);
        // Chip samples played per second of the output's clock: the chip's rate.
        const played = (last.consumed - first.consumed) / (last.frames - first.frames)
            * audio.sampleRate;
        assert.ok(Math.abs(played / chipRate - 1) < 0.001, `${played.toFixed(1)} a second`);
        // And of the real clock, from one report of the worklet to another, within
        // the time the page takes to hear of a report on a loaded machine (a
        // report heard 0.3 s late makes a tenth of the three seconds); a worklet
        // that does not convert is found exactly by the check above.
        const rate = (last.consumed - first.consumed) * 1000 / (last.reportedAt - first.reportedAt);
        assert.ok(Math.abs(rate / chipRate - 1) < 0.1, `${rate.toFixed(0)} samples a second`);
        assert.equal(audio.underruns, 0);
        assert.deepEqual(faults, []);
    } finally {
        await close();
    }
});

test('the exported single file plays from file:// with nothing fetched, its picture the native '
     + 'one; with --advert it plays the board\'s own advert', singleFile, async (on) => {
    const advert = await ownAdvert();
    const cases = [
        {name: 'built-in', file: scratchFile('built-in.html'), args: []},
        {name: 'own advert', file: scratchFile('rusty.html'), args: ['--advert', advert]},
    ];
    for (const c of cases) {
        await bbsad(...c.args, '--export-page', c.file);
        const url = pathToFileURL(c.file).href;
        const {page, faults, requests, close} = await openPage(on, '?clock=virtual', {url});
        try {
            await clickToStart(page);
            const advertOf = c.args.length ? advert : undefined;
            for (const frame of [28, 1530, 3390]) {
                const seconds = frameMoment(frame);
                assert.equal(await page.evaluate((t) => window.bbsad.advanceTo(t), seconds),
                             'running', c.name);
                await assertCanvasIs(page, nativeScreenshot(seconds, advertOf),
                                     `${c.name} at frame ${frame}`);
            }
            // The slower tempo of the own advert does not change the show's length.
            assert.equal(await page.evaluate(() => window.bbsad.advanceTo(75)), 'ended', c.name);
            await assertCanvasIs(page, nativeScreenshot(75, advertOf), `${c.name}: closing`);
            // Nothing but the file itself, by the page's own count of what it
            // fetched, and by the browser's where its driver tells.
            assert.deepEqual(await page.evaluate(() => performance.getEntriesByType('resource')
                .map((entry) => entry.name)), [], `${c.name}: fetched nothing`);
            if (on.reportsFileRequests) {
                assert.deepEqual(requests, [url + '?clock=virtual'],
                                 `${c.name}: only the file itself`);
            }
            assert.deepEqual(faults, [], c.name);
        } finally {
            await close();
        }
    }
    // The closing screens differ: the board's name is its own.
    assert.notEqual(await nativeScreenshot(75, advert), await nativeScreenshot(75));
    // The same advert, the same bytes.
    const again = scratchFile('again.html');
    await bbsad('--advert', advert, '--export-page', again);
    assert.ok(readFileSync(again).equals(readFileSync(cases[1].file)));
});

test('the exported single file from file:// plays its sound on the real clock', singleFile,
     async (on) => {
    const file = scratchFile('sounding.html');
    await bbsad('--export-page', file);
    const {page, faults, close} = await openPage(on, '', {url: pathToFileURL(file).href});
    try {
        await clickToStart(page);
        await page.waitForFunction(() => window.bbsad.audio().consumed > 2 * 4096,
                                   {polling: 100});
        const audio = await page.evaluate(() => window.bbsad.audio());
        assert.ok(Math.abs(audio.sampleRate - chipRate) < 0.01, `worklet rate ${audio.sampleRate}`);
        assert.equal(await page.$eval('#note', (e) => e.textContent), '');
        assert.deepEqual(faults, []);
    } finally {
        await close();
    }
});

test('on a phone the prompt says tap, and a finger held on the picture ends the show as Esc '
     + 'held does', screenshots, async (on) => {
    const phone = {width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true};
    const {page, faults, close} = await openPage(on, '?clock=virtual', {viewport: phone});
    try {
        // Where the browser tells of a touch screen and no mouse (Firefox over
        // BiDi cannot be made to), the prompt names the tap alone.
        if (on.emulatesTouch) {
            assert.equal(await page.$eval('#start', (e) => e.textContent), 'tap to start');
        }
        await page.touchscreen.tap(200, 400);
        await page.waitForFunction(() => window.bbsad.state() === 'running');
        assert.equal(await page.evaluate(() => window.bbsad.advanceTo(3)), 'running');
        // A tap between two looks at the keyboard does nothing, as a quick key press.
        await page.touchscreen.tap(200, 400);
        assert.equal(await page.evaluate(() => window.bbsad.advanceTo(4)), 'running');
        // Held across a look: the show ends within the frame.
        await page.touchscreen.touchStart(200, 400);
        assert.equal(await page.evaluate(() => window.bbsad.advanceTo(4.1)), 'ended');
        await page.touchscreen.touchEnd();
        assert.equal(await page.evaluate(() => window.bbsad.advanceTo(75)), 'ended');
        await assertCanvasIs(page, nativeScreenshot(75), 'after the touch');
        assert.deepEqual(faults, []);
    } finally {
        await close();
    }
});

test('a damaged ?advert= block and a faulty dropped source show the check\'s message, and no '
     + 'show starts', async (on) => {
    const damaged = join(mkdtempSync(join(scratch, 'damaged-')), 'damaged.bin');
    writeFileSync(damaged, damagedBytes);
    const nativeFault = (await bbsadRefusal('--check-advert', damaged)).split('\n')[0]
        .replace(damaged, 'damaged.bin');
    assert.match(nativeFault, /^damaged\.bin: page_counter/);
    {
        const {page, close} = await openPage(on, '?advert=adverts/damaged.bin', {until: 'refused'});
        try {
            assert.equal(await page.$eval('#fault', (e) => e.textContent), nativeFault);
            assert.equal(await page.$eval('#start', (e) => e.hidden), true);
            await page.mouse.click(500, 400);
            await page.keyboard.press(' ');
            assert.equal(await page.evaluate(() => window.bbsad.state()), 'refused');
        } finally {
            await close();
        }
    }
    // A page line too long, in a source dropped onto the page: the fault as
    // --check-advert says it of the same sources.
    const advert = await ownAdvert();
    const closing = nativeScreenshot(75, advert);
    const good = readFileSync(join(advert, 'pages.txt'), 'utf8');
    const pages = good.replace('|   RUSTY MODEM BBS?', '|   RUSTY MODEM BBS? THE BEST BOARD IN TOWN');
    await closing;
    writeFileSync(join(advert, 'pages.txt'), pages);
    const said = await bbsadRefusal('--check-advert', advert);
    const nativeFaults = said.split('\n').filter((l) => l.startsWith(advert + '/'))
        .map((l) => l.slice(advert.length + 1));
    assert.ok(nativeFaults.length > 0 && nativeFaults[0].startsWith('pages.txt:'), said);
    const {page, faults, close} = await openPage(on, '?clock=virtual');
    try {
        const drop = (files) => page.evaluate((list) => {
            const transfer = new DataTransfer();
            for (const [name, text] of list) transfer.items.add(new File([text], name));
            document.dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true,
                                                          cancelable: true}));
        }, files);
        await drop([['pages.txt', pages]]);
        await page.waitForFunction(() => !document.getElementById('fault').hidden);
        assert.equal(await page.$eval('#fault', (e) => e.textContent), nativeFaults.join('\n'));
        // The right files then play: the board's own closing screen.
        await drop(['song.txt', 'closing.txt', 'pages.txt'].map((name) => {
            return [name, name === 'pages.txt' ? good : readFileSync(join(advert, name), 'utf8')];
        }));
        await page.waitForFunction(() => document.getElementById('fault').hidden);
        assert.equal(await page.evaluate(() => window.bbsad.state()), 'ready');
        await clickToStart(page);
        assert.equal(await page.evaluate(() => window.bbsad.advanceTo(75)), 'ended');
        await assertCanvasIs(page, closing, 'the dropped advert\'s closing screen');
        assert.deepEqual(faults, []);
    } finally {
        await close();
    }
});

test('on the real clock the show keeps the display\'s 70 frames a second, however late its '
     + 'wakes come', {kind: 'timed'}, async (on) => {
    const frameNs = 800 * 449 * 1e9 / 25175000;
    const {page, faults, close} = await openPage(on);
    try {
        await clickToStart(page);
        await new Promise((done) => setTimeout(done, 500));
        const look = () => page.evaluate(() => ({retraces: window.bbsad.retraces(),
                                                 show: window.bbsad.nowNs(),
                                                 display: window.bbsad.displayNs()}));
        const first = await look();
        // A main thread kept busy for 120 ms at a time: the wakes come late.
        await page.evaluate(() => new Promise((done) => {
            let left = 8;
            const busy = () => {
                const until = performance.now() + 120;
                while (performance.now() < until) {
                    // the page's thread taken
                }
                if (--left > 0) setTimeout(busy, 200); else done();
            };
            setTimeout(busy, 200);
        }));
        await new Promise((done) => setTimeout(done, 2000));
        const last = await look();
        // The show runs ahead of the display clock with the sound, by 330 to
        // 500 ms from one report of the worklet to the next: it has kept
        // the clock's pace, and seen every retrace on the way.
        const ahead = (l) => (l.show - l.display) / 1e6;
        for (const l of [first, last]) {
            assert.ok(ahead(l) > 0 && ahead(l) < 1000, `the show ${ahead(l).toFixed(0)} ms ahead`);
        }
        const displayMs = (last.display - first.display) / 1e6;
        assert.ok(Math.abs(ahead(last) - ahead(first)) < 400,
                  `in ${displayMs.toFixed(0)} ms of the display the show went `
                  + `${(displayMs + ahead(last) - ahead(first)).toFixed(0)} ms`);
        const frames = (last.show - first.show) / frameNs;
        assert.ok(Math.abs(last.retraces - first.retraces - frames) <= 1,
                  `${last.retraces - first.retraces} retraces seen in ${frames.toFixed(1)} frames`);
        assert.equal(await page.evaluate(() => window.bbsad.state()), 'running');
        assert.deepEqual(faults, []);
    } finally {
        await close();
    }
});

test('a hidden tab pauses the show and the music together, and both go on when it is shown',
     {kind: 'timed'}, async (on) => {
    const {page, faults, close} = await openPage(on);
    try {
        await clickToStart(page);
        await page.waitForFunction(() => window.bbsad.audio().consumed > 20000);
        const look = () => page.evaluate(() => ({now: window.bbsad.nowNs(),
                                                 consumed: window.bbsad.audio().consumed}));
        const setVisibility = (state) => page.evaluate((s) => {
            Object.defineProperty(document, 'visibilityState', {value: s, configurable: true});
            Object.defineProperty(document, 'hidden', {value: s === 'hidden', configurable: true});
            document.dispatchEvent(new Event('visibilitychange'));
        }, state);
        await setVisibility('hidden');
        await page.waitForFunction(() => window.bbsad.audio().contextState === 'suspended');
        await new Promise((done) => setTimeout(done, 300));  // its latest report comes in
        const hidden = await look();
        await new Promise((done) => setTimeout(done, 1500));  // a while hidden
        const later = await look();
        assert.equal(later.now, hidden.now, 'the display clock stands');
        assert.equal(later.consumed, hidden.consumed, 'the music stands');
        await setVisibility('visible');
        await page.waitForFunction((n) => window.bbsad.audio().consumed > n, {},
                                   later.consumed + 1.5 * chipRate);
        const shown = await look();
        // Both went on, by about the same time (the reports come every 8,192 samples).
        const showSeconds = (shown.now - later.now) / 1e9;
        const musicSeconds = (shown.consumed - later.consumed) / chipRate;
        assert.ok(showSeconds > 1 && Math.abs(showSeconds - musicSeconds) < 0.3,
                  `the show ${showSeconds} s, the music ${musicSeconds} s`);
        assert.deepEqual(faults, []);
    } finally {
        await close();
    }
});

test('on the real clock each snapshot of the show is drawn at its own time, never before, and '
     + 'is the native picture of its moment; the show wakes only with the sound',
     {kind: 'timed', ...screenshots}, async (on) => {
    const {page, faults, close} = await openPage(on);
    try {
        await clickToStart(page);
        await page.waitForFunction(() => window.bbsad.displayNs() > 1e9);
        const counts0 = await page.evaluate(() => window.bbsad.counts());
        // For 4 s, every few milliseconds: the display clock, and the display
        // time of the snapshot on the canvas; the canvas kept at each new one.
        const looks = await page.evaluate(() => new Promise((done) => {
            const screen = document.getElementById('screen').getContext('2d');
            window.keptPictures = [];
            const seen = [];
            let shown = null;
            const end = performance.now() + 4000;
            const look = () => {
                const at = window.bbsad.displayNs();
                const now = window.bbsad.shownNs();
                if (now !== shown) {
                    shown = now;
                    window.keptPictures.push(screen.getImageData(0, 0, 720, 400));
                }
                seen.push({at, shown: now, kept: window.keptPictures.length - 1});
                if (performance.now() < end) setTimeout(look, 4); else done(seen);
            };
            look();
        }));
        const counts1 = await page.evaluate(() => window.bbsad.counts());
        const early = looks.filter((l) => l.shown > l.at);
        assert.deepEqual(early.slice(0, 3), [],
                         `${early.length} looks saw a snapshot before its time`);
        const pictures = [];
        for (const l of looks) {
            if (pictures.length === 0 || pictures[pictures.length - 1].kept !== l.kept) {
                pictures.push(l);
            }
        }
        // The walk changes the picture every 20 frames (3.5 a second).
        assert.ok(pictures.length >= 8, `${pictures.length} pictures in 4 s`);
        for (let i = 1; i < pictures.length; ++i) {
            assert.ok(pictures[i].shown > pictures[i - 1].shown, 'the snapshots in their order');
        }
        const frameNs = 800 * 449 * 1e9 / 25175000;
        const frameOf = (p) => Math.round(p.shown / frameNs);
        for (const p of pictures) nativeScreenshot(frameMoment(frameOf(p)));  // made meanwhile
        for (const p of pictures) {
            const frame = frameOf(p);
            assert.ok(Math.abs(frame * frameNs - p.shown) < 1,
                      `${p.shown} ns is a retrace's beginning`);
            await assertCanvasIs(page, nativeScreenshot(frameMoment(frame)),
                                 `the snapshot of frame ${frame}, on the canvas at `
                                 + `${(p.at / 1e9).toFixed(3)} s`,
                                 p.kept);
        }
        // The show runs once a report of the worklet (or, where none came in
        // time, once a wake of its guard): no timer of its own wakes it. The
        // guard wakes only where reports come late, as on a loaded machine;
        // a guard that woke on a period of its own (57 ms: 70 in 4 s, against
        // 24 reports) would outnumber the reports.
        const delta = (k) => counts1[k] - counts0[k];
        assert.ok(delta('reports') >= 20 && delta('resumes') <= delta('reports') + delta('guards')
                  && delta('guards') <= delta('reports'),
                  `${delta('resumes')} resumes, ${delta('reports')} reports, `
                  + `${delta('guards')} guards`);
        assert.equal(await page.evaluate(() => window.bbsad.state()), 'running');
        assert.deepEqual(faults, []);
    } finally {
        await close();
    }
});

test('on the real clock Esc held ends the show at once, on its closing screen',
     {kind: 'timed', ...screenshots}, async (on) => {
    const {page, faults, close} = await openPage(on);
    try {
        await clickToStart(page);
        await page.waitForFunction(() => window.bbsad.displayNs() > 3e9);
        await page.keyboard.down('Escape');
        const {ms, ahead} = await page.evaluate(() => new Promise((done) => {
            const began = performance.now();
            const look = () => {
                if (window.bbsad.state() !== 'ended') return setTimeout(look, 2);
                // The closing screen's snapshot is the exit's.
                done({ms: performance.now() - began,
                      ahead: (window.bbsad.shownNs() - window.bbsad.displayNs()) / 1e6});
            };
            look();
        }));
        await page.keyboard.up('Escape');
        console.log(`# ${on.name}: Esc held: the closing screen after ${ms.toFixed(0)} ms, `
                    + `${ahead.toFixed(0)} ms before the exit's own time`);
        // The show had run on to its exit ahead of the picture: the closing
        // screen came before the exit's own time.
        assert.ok(ahead > 0,
                  `the closing screen ${(-ahead).toFixed(0)} ms after the exit's own time`);
        // The closing screen above the cursor's row (its blink follows the real clock).
        const result = await compareCanvas(page, nativeScreenshot(75), null, 23 * 16);
        assert.equal(result.mismatches, 0, `first differing dot ${JSON.stringify(result.first)}`);
        assert.equal(await page.$eval('#again', (e) => e.hidden), false);
        assert.deepEqual(faults, []);
    } finally {
        await close();
    }
});

test('the fullscreen control and a double-click on the picture switch fullscreen',
     {kind: 'alone'}, async (on) => {
    const {page, faults, close} = await openPage(on);
    try {
        await page.bringToFront();
        assert.equal(await page.$eval('#fullscreen', (e) => e.getClientRects().length), 1);
        await page.click('#fullscreen');
        await page.waitForFunction(() => document.fullscreenElement === document.documentElement);
        // The control is not the picture: the show has not started.
        assert.equal(await page.evaluate(() => window.bbsad.state()), 'ready');
        await page.click('#fullscreen');
        await page.waitForFunction(() => document.fullscreenElement === null);
        await page.click('#view', {count: 2});
        await page.waitForFunction(() => document.fullscreenElement === document.documentElement);
        assert.deepEqual(faults, []);
    } finally {
        await close();
    }
});

test('in a frame the show has no overlay but the start prompt: a key starts it and, after the '
     + 'closing screen, plays it again', async (on) => {
    const {page, faults, close} = await openPage(on, '', {url: site.url + 'board.html', until: null});
    try {
        const frame = await (await page.$('#show')).contentFrame();
        await frame.waitForFunction(() => window.bbsad && window.bbsad.state() === 'ready');
        await page.keyboard.press('Tab');   // the board's link
        await page.keyboard.press('Tab');   // the show
        await page.keyboard.press('Enter');
        await frame.waitForFunction(() => window.bbsad.state() === 'running');
        // Esc held ends it; no "play again" button covers the closing screen.
        await page.keyboard.down('Escape');
        await frame.waitForFunction(() => window.bbsad.state() === 'ended');
        await page.keyboard.up('Escape');
        assert.equal(await frame.$eval('#again', (e) => e.getClientRects().length), 0);
        await page.keyboard.press(' ');
        await frame.waitForFunction(() => window.bbsad.state() === 'running');
        assert.deepEqual(faults, []);
    } finally {
        await close();
    }
});

let damagedBytes;

describe(`the page in ${browsers.map((b) => b.name).join(' and ')}`, {concurrency: true}, () => {
    before(async () => {
        damagedBytes = await damagedBlock();
        site = await serveSite(options.site, 0, {
            '/adverts/damaged.bin': damagedBytes,
            // A board's page with the show in a frame of 640x480.
            '/board.html': '<!DOCTYPE html><link rel="icon" href="data:,">'
                + '<body style="margin:0"><a href="#">the board</a><br>'
                + '<iframe id="show" src="/?embed" width="640" height="480" style="border:0">'
                + '</iframe></body>',
        });
        await Promise.all(browsers.map(async (on) => { on.browser = await on.launch(); }));
    });

    after(async () => {
        await Promise.all(browsers.map((on) => on.browser && on.browser.close()));
        if (soundServer) await soundServer.close();
        if (site) await site.close();
        rmSync(scratch, {recursive: true, force: true});
    });

    // In the schedule's order, so that the timed ones start together.
    const runs = browsers.flatMap((on) => tests.map((t) => ({on, ...t, kind: t.options.kind})));
    const rank = (run) => kinds.indexOf(run.kind || 'other');
    runs.sort((a, b) => rank(a) - rank(b));
    for (const {on, name, options: given, body, kind = 'other'} of runs) {
        const {kind: _, ...rest} = given;
        nodeTest(`${on.name}: ${name}`, rest, () => schedule.run(kind, () => body(on)));
    }
});
