// The video files in a real player: Debian's chromium plays bbsad's .webm
// and .mp4 in a <video> element, with their sound, and the picture it shows
// at a moment comes near --screenshot's at the same moment.
//
//   node video.mjs [--bbsad PATH]   (default: build/bbsad of this checkout)
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';
import {parseArgs} from 'node:util';
import {launchChromium} from './browser.mjs';
import {serveSite} from '../../tools/web_server/site_server.mjs';

const checkout = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const {values: options} = parseArgs({
    options: {bbsad: {type: 'string', default: join(checkout, 'build/bbsad')}},
});

// A clip of the show in which a bubble is erased and the next one drawn.
const clipStart = 29.8;
const clipSeconds = 2.0;
const frameSeconds = (800 * 449) / 25175000;
// The floor for the picture: 4:2:0 halves the colour's resolution at every
// edge of the block art, and the browser converts to RGB its own way.
const psnrFloor = 25;

const scratch = mkdtempSync(join(tmpdir(), 'bbsad-video-test-'));
let site;
let browser;

function bbsad(...args) {
    return execFileSync(options.bbsad, args, {stdio: ['ignore', 'pipe', 'pipe']});
}

before(async () => {
    for (const extension of ['webm', 'mp4']) {
        bbsad('--render-video', join(scratch, `clip.${extension}`), '--at', String(clipStart),
              '--seconds', String(clipSeconds), '--scale', '1');
    }
    writeFileSync(join(scratch, 'index.html'), '<!doctype html><title>video</title><body></body>');
    site = await serveSite(scratch);
    browser = await launchChromium(join(scratch, 'profile'),
                                   ['--force-color-profile=srgb',
                                    '--autoplay-policy=no-user-gesture-required']);
});

// The native picture in the middle of the display frame that begins at `t`
// seconds of the clip (to the millisecond, as the container keeps it), as a PNG file's bytes in base64.
function screenshotAt(t) {
    const moment = (Math.round((clipStart + t) / frameSeconds) + 0.5) * frameSeconds;
    const file = join(scratch, 'shot.png');
    bbsad('--screenshot', file, '--at', moment.toFixed(6), '--scale', '1');
    return readFileSync(file).toString('base64');
}

after(async () => {
    if (browser) await browser.close();
    if (site) await site.close();
    rmSync(scratch, {recursive: true, force: true});
});

// Plays the file to its end in a <video> element, keeping every frame the
// element presents (with its media time), then compares each with the
// native picture of its moment.
async function playInChromium(file) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    const faults = [];
    page.on('pageerror', (error) => faults.push('page error: ' + error.message));
    try {
        await page.goto(site.url);
        const played = await page.evaluate(async (src) => {
            const video = document.createElement('video');
            document.body.append(video);
            window.presented = [];
            const keep = (now, metadata) => {
                const canvas = new OffscreenCanvas(video.videoWidth, video.videoHeight);
                const context2d = canvas.getContext('2d');
                context2d.drawImage(video, 0, 0);
                window.presented.push({
                    time: metadata.mediaTime,
                    pixels: context2d.getImageData(0, 0, canvas.width, canvas.height),
                });
                video.requestVideoFrameCallback(keep);
            };
            video.requestVideoFrameCallback(keep);
            const ended = new Promise((done, fail) => {
                video.addEventListener('ended', done, {once: true});
                video.addEventListener('error', () => fail(new Error(
                    `media error ${video.error.code}: ${video.error.message}`)), {once: true});
            });
            video.src = src;
            await video.play();
            await ended;
            // The last frame's callback may come just after the end.
            await new Promise((done) => setTimeout(done, 200));
            return {
                duration: video.duration,
                width: video.videoWidth,
                height: video.videoHeight,
                played: video.played.length > 0 ? video.played.end(video.played.length - 1) : 0,
                audioBytes: video.webkitAudioDecodedByteCount,
                times: window.presented.map((frame) => frame.time),
            };
        }, site.url + file);
        const pngs = played.times.map(screenshotAt);
        const psnr = await page.evaluate(async (pngs) => {
            const out = [];
            for (const [i, png] of pngs.entries()) {
                const bytes = Uint8Array.from(atob(png), (c) => c.charCodeAt(0));
                const bitmap = await createImageBitmap(new Blob([bytes], {type: 'image/png'}));
                const want = new OffscreenCanvas(bitmap.width, bitmap.height).getContext('2d');
                want.drawImage(bitmap, 0, 0);
                const a = want.getImageData(0, 0, bitmap.width, bitmap.height).data;
                const got = window.presented[i].pixels;
                let sum = 0;
                for (let y = 0; y < bitmap.height; ++y) {
                    for (let x = 0; x < bitmap.width; ++x) {
                        const p = 4 * (y * bitmap.width + x);
                        const q = 4 * (y * got.width + x);
                        for (let c = 0; c < 3; ++c) sum += (a[p + c] - got.data[q + c]) ** 2;
                    }
                }
                const mse = sum / (3 * bitmap.width * bitmap.height);
                out.push(mse === 0 ? 99 : 10 * Math.log10((255 * 255) / mse));
            }
            return out;
        }, pngs);
        return {...played, psnr, faults};
    } finally {
        await context.close();
    }
}

for (const [file, what] of [['clip.webm', 'VP9 and Opus'], ['clip.mp4', 'H.264 and AAC']]) {
    test(`chromium plays ${file} (${what}) with its sound, each frame near --screenshot's`,
         async () => {
             const result = await playInChromium(file);
             assert.deepEqual(result.faults, []);
             assert.deepEqual([result.width, result.height], [534, 400]);
             assert.ok(Math.abs(result.duration - clipSeconds) < 0.03,
                       `duration ${result.duration}`);
             assert.ok(result.played > clipSeconds - 0.05, `played to ${result.played}`);
             assert.ok(result.audioBytes > 0, 'no sound was decoded');
             // The clip's pictures: the bubble, the bubble erased, the next one.
             const times = [...new Set(result.times)];
             assert.ok(times.length >= 3, `presented ${JSON.stringify(result.times)}`);
             for (const t of times) {
                 const frames = (clipStart + t) / frameSeconds;
                 assert.ok(t === 0 || Math.abs(frames - Math.round(frames)) * frameSeconds < 0.001,
                           `a frame at ${t}, not a display time`);
             }
             for (const [i, value] of result.psnr.entries()) {
                 assert.ok(value >= psnrFloor,
                           `the frame at ${result.times[i]}: PSNR ${value.toFixed(1)} dB`);
             }
             console.log(`# ${file}: frames at ${times.join(', ')} s; PSNR `
                         + result.psnr.map((v) => v.toFixed(1)).join(', ') + ' dB');
         });
}
