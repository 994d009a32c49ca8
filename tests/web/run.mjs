// The page in a real browser: Debian's chromium, driven by puppeteer-core,
// against the built site served on 127.0.0.1. The native program is the
// reference: its --screenshot for the picture at a moment of the virtual
// clock, its --render-audio for the samples.
//
//   node run.mjs [--site DIR] [--bbsad PATH]
// (defaults: build-web/site and build/bbsad of this checkout)
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';
import {parseArgs} from 'node:util';
import {launchChromium} from './browser.mjs';
import {serveSite} from '../../tools/web_server/site_server.mjs';

const checkout = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const {values: options} = parseArgs({
    options: {
        site: {type: 'string', default: join(checkout, 'build-web/site')},
        bbsad: {type: 'string', default: join(checkout, 'build/bbsad')},
    },
});

const chipRate = 3579545 / 72;

// The moment halfway through frame k's vertical retrace (800 of its 1,600 dots;
// 25.175 MHz dots, 800 x 449 a frame), in seconds. The show draws only after a
// retrace has ended, so from here to the next retrace the display shows what
// the latest finished frame showed: the page and the native picture of the
// moment are the same frame.
const frameMoment = (k) => (k * 800 * 449 + 800) / 25175000;
const scratch = mkdtempSync(join(tmpdir(), 'bbsad-web-test-'));
let site;
let browser;

before(async () => {
    site = await serveSite(options.site);
    browser = await launchChromium(join(scratch, 'profile'), ['--force-color-profile=srgb']);
});

after(async () => {
    if (browser) await browser.close();
    if (site) await site.close();
    rmSync(scratch, {recursive: true, force: true});
});

// A fresh page on the site, loaded and ready (the show paused at its first
// frame). Everything the page reports as a fault is collected in `faults`.
async function openPage(query = '') {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    const faults = [];
    page.on('console', (message) => {
        if (message.type() === 'error') faults.push('console: ' + message.text());
    });
    page.on('pageerror', (error) => faults.push('page error: ' + error.message));
    page.on('requestfailed', (request) => faults.push('request failed: ' + request.url()));
    await page.setViewport({width: 1100, height: 850});
    await page.goto(site.url + query);
    await page.waitForFunction(() => window.bbsad && window.bbsad.state() === 'ready');
    return {page, faults, close: () => context.close()};
}

function bbsad(...args) {
    return execFileSync(options.bbsad, args, {stdio: ['ignore', 'pipe', 'pipe']});
}

// The native pictures come from bbsad --screenshot, which a build may not have yet.
const screenshots = bbsad('--help').toString().includes('--screenshot')
    ? {} : {skip: `${options.bbsad} has no --screenshot: no reference pictures`};

// The native picture at `seconds` of the virtual clock (none: the closing
// screen), as a PNG file's bytes in base64.
function nativeScreenshot(seconds) {
    const file = join(scratch, `shot-${seconds}.png`);
    bbsad('--screenshot', file, ...(seconds === undefined ? [] : ['--at', String(seconds)]));
    return readFileSync(file).toString('base64');
}

// Compares the page's canvas dot for dot with a PNG: {width, height,
// mismatches, first} where first is the first differing dot, if any.
function compareCanvas(page, pngBase64) {
    return page.evaluate(async (png) => {
        const bytes = Uint8Array.from(atob(png), (c) => c.charCodeAt(0));
        const bitmap = await createImageBitmap(new Blob([bytes], {type: 'image/png'}));
        const reference = new OffscreenCanvas(bitmap.width, bitmap.height).getContext('2d');
        reference.drawImage(bitmap, 0, 0);
        const screen = document.getElementById('screen');
        if (screen.width !== bitmap.width || screen.height !== bitmap.height) {
            return {width: screen.width, height: screen.height, mismatches: -1, first: null};
        }
        const want = reference.getImageData(0, 0, bitmap.width, bitmap.height).data;
        const got = screen.getContext('2d').getImageData(0, 0, screen.width, screen.height).data;
        let mismatches = 0;
        let first = null;
        for (let i = 0; i < want.length; i += 4) {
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
    }, pngBase64);
}

async function assertCanvasIs(page, pngBase64, what) {
    const result = await compareCanvas(page, pngBase64);
    assert.deepEqual({size: [result.width, result.height], mismatches: result.mismatches},
                     {size: [720, 400], mismatches: 0},
                     `${what}: first differing dot ${JSON.stringify(result.first)}`);
}

async function clickToStart(page) {
    await page.mouse.click(500, 400);
    await page.waitForFunction(() => window.bbsad.state() === 'running');
}

test('the page loads with no console errors, fetches only its own three files, and '
     + 'offers the start', async () => {
    const {page, faults, close} = await openPage();
    try {
        const prompt = await page.$eval('#start', (e) => ({text: e.textContent, hidden: e.hidden}));
        assert.deepEqual(prompt, {text: 'click or press a key to start', hidden: false});
        await clickToStart(page);
        await page.waitForFunction(() => window.bbsad.audio().rendered > 0);
        assert.equal(await page.$eval('#start', (e) => e.hidden), true);
        assert.deepEqual(faults, []);
        assert.deepEqual([...new Set(site.requests)].sort(), ['/', '/bbsad.js', '/bbsad.wasm']);
    } finally {
        await close();
    }
});

test('a click, a tap or a key starts the show; the starting key is not a key of the show',
     async () => {
    const gestures = {
        click: (page) => page.mouse.click(500, 400),
        tap: async (page) => {
            await page.setViewport({width: 390, height: 844, deviceScaleFactor: 3,
                                    isMobile: true, hasTouch: true});
            await page.touchscreen.tap(200, 400);
        },
        // Esc as the starting key, held: it starts the show and does not end it.
        key: (page) => page.keyboard.down('Escape'),
    };
    for (const [name, start] of Object.entries(gestures)) {
        const {page, faults, close} = await openPage('?clock=virtual');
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

test('the picture fits the window at 4:3, at a whole vertical scale where one fits', async () => {
    // viewport (CSS pixels) and device pixel ratio -> the view in device pixels
    const cases = [
        {width: 1100, height: 850, ratio: 1, view: [1067, 800]},
        {width: 1920, height: 1080, ratio: 1, view: [1067, 800]},
        {width: 2560, height: 1440, ratio: 1, view: [1600, 1200]},
        {width: 390, height: 844, ratio: 3, view: [1067, 800]},   // a phone, upright
        {width: 844, height: 390, ratio: 3, view: [1067, 800]},   // the same, on its side
        {width: 300, height: 500, ratio: 1, view: [300, 225]},    // smaller than 1x: fits
    ];
    const {page, faults, close} = await openPage();
    try {
        for (const c of cases) {
            await page.setViewport({width: c.width, height: c.height, deviceScaleFactor: c.ratio});
            // The resize reaches the page by the next animation frames.
            await page.evaluate(() => new Promise((done) => {
                requestAnimationFrame(() => requestAnimationFrame(done));
            }));
            const got = await page.$eval('#view', (v) => {
                const box = v.getBoundingClientRect();
                return {size: [v.width, v.height], css: [box.width, box.height],
                        inside: box.left >= 0 && box.top >= 0 && box.right <= innerWidth + 0.5
                                && box.bottom <= innerHeight + 0.5};
            });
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

test('on the virtual clock the canvas equals the native screenshot of the same moment',
     screenshots, async () => {
    const {page, faults, close} = await openPage('?clock=virtual');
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
     async () => {
    const closing = nativeScreenshot(75);  // the cursor's blink phase follows the clock
    for (const key of ['Escape', 'KeyQ']) {
        const {page, faults, close} = await openPage('?clock=virtual');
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
     async () => {
    const wav = join(scratch, 'first-10-s.wav');
    bbsad('--render-audio', wav, '--rate', 'native', '--seconds', '10');
    const file = readFileSync(wav);
    const data = file.indexOf('data', 12);
    const native = new Int16Array(file.buffer.slice(file.byteOffset + data + 8,
                                                    file.byteOffset + file.length));
    assert.ok(native.length >= Math.floor(10 * chipRate), `${native.length} native samples`);

    const {page, faults, close} = await openPage();
    try {
        await page.evaluate(() => window.bbsad.recordSamples());
        await clickToStart(page);
        await page.waitForFunction((n) => window.bbsad.audio().rendered >= n,
                                   {timeout: 30000, polling: 250}, native.length);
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
     + 'audio clock still paces the samples', async () => {
    const {page, faults, close} = await openPage('?audio=device');
    try {
        await clickToStart(page);
        const sample = async () => ({at: performance.now(),
                                     audio: await page.evaluate(() => window.bbsad.audio())});
        await new Promise((done) => setTimeout(done, 1000));
        const first = await sample();
        await new Promise((done) => setTimeout(done, 3000));
        const last = await sample();
        const audio = last.audio;
        assert.ok(Math.abs(audio.sampleRate - chipRate) > 1, `device rate ${audio.sampleRate}`);
        // Chip samples played per second of the real clock: the chip's rate, within
        // the reports' granularity (1,024 frames) and the timing of the two looks.
        const rate = (last.audio.consumed - first.audio.consumed) * 1000 / (last.at - first.at);
        assert.ok(Math.abs(rate / chipRate - 1) < 0.015, `${rate.toFixed(0)} samples a second`);
        assert.equal(audio.underruns, 0);
        assert.deepEqual(faults, []);
    } finally {
        await close();
    }
});
