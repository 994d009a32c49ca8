// The page's work in WebAssembly, timed under node (V8, as in chromium): the
// page's own C++ (src/host/web/page_host.cpp) with the page's link options, run
// by this script in place of page.js as the page runs it on its virtual clock.
// Run by hand after ./web --build-only:
//
//   node build-web/bench/web/show-cost.js [--rounds N]
//
// (The web build also runs it with --check, which stops after the first round,
// on a build of the page's C++ with emscripten's assertions: see
// src/host/web/CMakeLists.txt.)
//
// The show is loaded (run to its first wait), then woken every four frames of
// the display (57 ms of show) and run up to there through every wait on the
// way; at each step the sound is rendered up to the display time, in blocks of
// at most 8192 samples (bbsad_render), as the page hands them over, and the
// picture is drawn where a snapshot of the show has fallen due (bbsad_present).
// The first round also hashes every sample and every picture the show changes (FNV-1a of
// the samples, a running ×31 hash of the RGBA words), to compare with the
// native build of the same work (build/bench/web/web_show_cost), which prints
// the same hashes; the N rounds after it (default 5) are timed: the sound is the
// time in bbsad_render, the show the rest of the time in the show's wasm
// (the resumptions and the picture's drawing at each retrace included).
(function () {
    'use strict';
    const audioBlock = 8192;
    const wakeNs = 4 * 1e9 * 800 * 449 / 25175000;
    const check = process.argv.includes('--check');
    const roundsAt = process.argv.indexOf('--rounds');
    const rounds = roundsAt >= 0 ? Number(process.argv[roundsAt + 1]) : 5;
    if (!(rounds >= 1)) {
        console.error('show-cost: --rounds wants a number of rounds (1 or more)');
        process.exit(2);
    }
    // Far beyond any advert's show: a show still running there never ends.
    const longestNs = 3600e9;

    let showNs = 0;
    let runEndNs = null;
    let waiting = false;
    let waitT = 0;
    let waitWake = null;
    let ended = false;
    let rendered = 0;
    let soundMs = 0;
    let hashing = false;
    let sampleHash = 0;
    let pictureHash = 0;
    let pictures = 0;

    function follow(t) {
        const total = Module._bbsad_samples_before_ns(t);
        while (rendered < total) {
            const count = Math.min(audioBlock, total - rendered);
            const began = performance.now();
            const at = Module._bbsad_render(count) >> 1;
            soundMs += performance.now() - began;
            if (hashing) {
                let h = sampleHash;
                for (let i = 0; i < count; ++i) h = Math.imul(h ^ (HEAP16[at + i] & 0xffff), 16777619);
                sampleHash = h >>> 0;
            }
            rendered += count;
        }
        if (!ended && Module._bbsad_present(t)) pictureChanged();
    }

    function pictureChanged() {
        if (!hashing) return;
        // The picture's bytes, which need not lie at a multiple of four.
        const at = Module._bbsad_picture();
        let h = pictureHash;
        for (let i = at; i < at + 720 * 400 * 4; i += 4) {
            const word = HEAPU8[i] | (HEAPU8[i + 1] << 8) | (HEAPU8[i + 2] << 16) |
                         (HEAPU8[i + 3] << 24);
            h = (Math.imul(h, 31) + word) | 0;
        }
        pictureHash = h >>> 0;
        ++pictures;
    }

    Module.bbsadPage = {
        nowNs: () => showNs,
        stepToNs(t) {
            if (runEndNs === null || t > runEndNs) return false;
            showNs = Math.max(showNs, t);
            follow(showNs);
            return true;
        },
        waitUntilNs(t, wake) {
            waiting = true;
            waitT = t;
            waitWake = wake;
        },
        showEnded() {
            ended = true;
        },
    };

    // As the page's clock.runTo: through every wait up to t without yielding.
    function runTo(t) {
        runEndNs = t;
        while (waiting && waitT <= t) {
            const wake = waitWake;
            waiting = false;
            waitWake = null;
            showNs = Math.max(showNs, waitT);
            follow(showNs);
            wake();
        }
        runEndNs = null;
        showNs = Math.max(showNs, t);
        follow(showNs);
    }

    function round(hash) {
        showNs = 0;
        waiting = false;
        ended = false;
        rendered = 0;
        soundMs = 0;
        hashing = hash;
        sampleHash = 2166136261;
        pictureHash = 0;
        pictures = 0;
        const began = performance.now();
        Module._bbsad_run_show();
        for (let t = wakeNs; !ended; t += wakeNs) {
            if (t > longestNs) {
                console.error('show-cost: the show did not end within an hour of its time');
                process.exit(1);
            }
            runTo(t);
        }
        const totalMs = performance.now() - began;
        return {seconds: showNs / 1e9, samples: rendered, soundMs, showMs: totalMs - soundMs};
    }

    const median = (values) => values.slice().sort((a, b) => a - b)[values.length >> 1];

    function main() {
        const first = round(true);
        const hex = (h) => '0x' + h.toString(16).padStart(8, '0');
        const ran = `${first.seconds.toFixed(3)} s of show, ${first.samples} samples ` +
                    `${hex(sampleHash)}, ${pictures} pictures ${hex(pictureHash)}`;
        if (check) {
            console.log(`the page's show ran to its end under Asyncify's checks: ${ran}`);
            return;
        }
        console.log(`wasm   ${ran}`);
        const timed = [];
        for (let i = 0; i < rounds; ++i) timed.push(round(false));
        const perSecond = (ms) => ms / first.seconds;
        const figures = (name, ms) => `${name} ${perSecond(Math.min(...ms)).toFixed(2)} ` +
            `(median ${perSecond(median(ms)).toFixed(2)}) ms per s of show`;
        const sound = timed.map((r) => r.soundMs);
        console.log(`wasm   ${figures('sound', sound)}, ` +
                    `${(Math.min(...sound) * 1e6 / first.samples).toFixed(1)} ns a sample; ` +
                    `${figures('show', timed.map((r) => r.showMs))}; best of ${rounds}`);
    }

    // A trap in the show (in the check: one of Asyncify's) ends the run with its
    // message and where it was, not with the minified script around it.
    function guarded() {
        try {
            main();
        } catch (error) {
            console.error(`show-cost: the show stopped: ${error.stack || error}`);
            process.exit(1);
        }
    }

    // The WebAssembly is compiled synchronously: the runtime is up already.
    if (runtimeInitialized) guarded();
    else Module.onRuntimeInitialized = guarded;
})();
