// The video files in a real player: Debian's chromium plays bbsad's .webm
// and .mp4 in a <video> element, with their sound, and the picture it shows
// of each of the file's frames comes near --screenshot's at that frame's moment.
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

// The times of the file's own frames (a frame only where the picture
// changes), as ffprobe reads them from the container.
function frameTimes(file) {
    const out = execFileSync('ffprobe', ['-v', 'error', '-select_streams', 'v:0', '-show_entries',
                                         'frame=pts_time', '-of', 'json', join(scratch, file)],
                             {encoding: 'utf8'});
    return JSON.parse(out).frames.map((frame) => Number(frame.pts_time));
}

// Plays the file to its end in a <video> element, with its sound; then shows
// each of the file's frames by seeking into the span it is on screen, and
// compares what the element draws there with the native picture of its
// moment. (A frame the element presents while playing may be dropped by a
// busy compositor, and a clip with three frames in two seconds then shows
// two: seeking asks for each one.)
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
            window.video = video;
            let presentedWhilePlaying = 0;
            const count = () => {
                ++presentedWhilePlaying;
                video.requestVideoFrameCallback(count);
            };
            video.requestVideoFrameCallback(count);
            const ended = new Promise((done, fail) => {
                video.addEventListener('ended', done, {once: true});
                video.addEventListener('error', () => fail(new Error(
                    `media error ${video.error.code}: ${video.error.message}`)), {once: true});
            });
            // From memory, so that every moment of it can be seeked to (the
            // test's server answers no byte ranges).
            video.src = URL.createObjectURL(await (await fetch(src)).blob());
            await video.play();
            await ended;
            return {
                duration: video.duration,
                width: video.videoWidth,
                height: video.videoHeight,
                played: video.played.length > 0 ? video.played.end(video.played.length - 1) : 0,
                audioBytes: video.webkitAudioDecodedByteCount,
                presentedWhilePlaying,
            };
        }, site.url + file);
        const times = frameTimes(file);
        // Into each frame's span: halfway to the next frame (or to the end),
        // and no further than a quarter second.
        const moments = times.map((t, i) => t + Math.min(((times[i + 1] ?? played.duration) - t) / 2,
                                                         0.25));
        await page.evaluate(async (moments) => {
            const video = window.video;
            window.presented = [];
            for (const moment of moments) {
                // Drawn once the element has presented the frame it seeked to
                // (at 'seeked' alone it may still hold the one before).
                const seeked = new Promise((done) => video.addEventListener('seeked', done,
                                                                             {once: true}));
                const presented = new Promise((done) => {
                    video.requestVideoFrameCallback(done);
                    setTimeout(done, 5000);
                });
                video.currentTime = moment;
                await seeked;
                await presented;
                const canvas = new OffscreenCanvas(video.videoWidth, video.videoHeight);
                const context2d = canvas.getContext('2d');
                context2d.drawImage(video, 0, 0);
                window.presented.push(
                    {pixels: context2d.getImageData(0, 0, canvas.width, canvas.height)});
            }
        }, moments);
        const pngs = times.map(screenshotAt);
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
        return {...played, times, psnr, faults};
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
             assert.ok(result.presentedWhilePlaying > 0, 'no frame was presented while playing');
             // The clip's pictures: the bubble, the bubble erased, the next one.
             const times = [...new Set(result.times)];
             assert.equal(times.length, result.times.length,
                          `frames at the same time: ${JSON.stringify(result.times)}`);
             assert.ok(times.length >= 3, `frames at ${JSON.stringify(result.times)}`);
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
