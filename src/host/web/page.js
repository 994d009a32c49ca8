// The page around the emulated PC (src/host/web/page_host.cpp): its clocks,
// the canvas, the keys, the sound, and the start and the end of a show.
//
// The display clock stands at 0 until the start: the show is loaded and
// paused at its first wait, so the page shows the opening screen. A click, a
// tap or a key starts it (browsers let sound start only after a gesture); from
// then on the display clock follows performance.now(), and the audio
// worklet's demand for samples carries the timer along.
//
// With ?clock=virtual in the address the display clock is a virtual one that
// only the page's test hook moves (window.bbsad.advanceTo), and the audio
// follows it as in an offline run: a show on the virtual clock, for tests.
// ?audio=device runs the sound at the device's rate, as where a browser
// refuses the chip's.
(function () {
    'use strict';

    const chipRate = 3579545 / 72;     // the chip's own sample rate, 49,715.9 Hz
    const width = 720;
    const height = 400;
    const audioLead = 6144;            // samples handed over ahead of the worklet (124 ms)
    const audioBlock = 2048;           // samples per hand-over
    const virtual = new URLSearchParams(location.search).get('clock') === 'virtual';
    const shortestYieldNs = 250e3;     // waits shorter than this do not yield
    // With ?audio=device the sound runs at the device's rate, converted in the
    // worklet, as where a browser refuses the chip's rate.
    const deviceRate = new URLSearchParams(location.search).get('audio') === 'device';

    const canvas = document.getElementById('screen');
    const context2d = canvas.getContext('2d', {alpha: false});
    const startPrompt = document.getElementById('start');
    const playAgain = document.getElementById('again');
    const note = document.getElementById('note');

    let state = 'loading';             // loading, ready, running, ended
    let firstFrameMs = null;
    let recorded = null;               // Int16 blocks handed to the worklet, when recording

    // --- The display clock ---------------------------------------------------

    const clock = {
        origin: null,                  // performance.now() at the start; null: stands at 0
        virtualNs: 0,
        pending: null,                 // the show's wait: {t, wake}

        nowNs() {
            if (virtual) return this.virtualNs;
            return this.origin === null ? 0 : (performance.now() - this.origin) * 1e6;
        },

        // The show waits until t; it resumes only once the clock has got there.
        // A wait shorter than a timer's least delay (the end of a retrace) is
        // waited out here, as the PC polls, without yielding to the browser.
        waitUntilNs(t, wake) {
            if (!virtual && this.origin !== null && t - this.nowNs() < shortestYieldNs) {
                while (this.nowNs() < t) {
                    // polling the clock
                }
                wake();
                return;
            }
            const wait = {t, wake};
            this.pending = wait;
            if (!virtual && this.origin !== null) this.schedule(wait);
        },

        schedule(wait) {
            const ms = Math.max(0, (wait.t - this.nowNs()) / 1e6);
            setTimeout(() => this.resume(wait), ms);
        },

        resume(wait) {
            if (this.pending !== wait) return;
            if (this.nowNs() < wait.t) {
                this.schedule(wait);   // a timer may fire a little early
                return;
            }
            this.pending = null;
            wait.wake();
        },

        start() {
            this.origin = performance.now();
            if (this.pending) this.schedule(this.pending);
        },

        // The virtual clock moves to t, resuming the show at each of its waits
        // on the way; the audio keeps up with it at every step.
        advanceTo(t) {
            while (this.pending && this.pending.t <= t) {
                const wait = this.pending;
                this.pending = null;
                this.virtualNs = Math.max(this.virtualNs, wait.t);
                sound.follow(this.virtualNs);
                wait.wake();
            }
            this.virtualNs = Math.max(this.virtualNs, t);
            sound.follow(this.virtualNs);
        },
    };

    // --- The picture ---------------------------------------------------------

    // #screen holds the VGA picture, 720x400 dots; #view shows it at 4:3, as a
    // monitor did (each dot 1.35 times as tall as wide), as large as the window
    // allows: a whole vertical scale of device pixels where one fits (a
    // fractional one makes lines uneven) and the width to match. Sharp, not
    // blurred: the dots are first repeated a whole number of times each way
    // (nearest), then the width is brought down to 4:3 with smoothing, which
    // blends only the one pixel at the edge between two dots.
    const view = document.getElementById('view');
    const viewContext = view.getContext('2d', {alpha: false});
    const wide = document.createElement('canvas');
    const wideContext = wide.getContext('2d', {alpha: false});

    function show() {
        wideContext.imageSmoothingEnabled = false;
        wideContext.drawImage(canvas, 0, 0, wide.width, wide.height);
        viewContext.imageSmoothingEnabled = true;
        viewContext.imageSmoothingQuality = 'low';
        viewContext.drawImage(wide, 0, 0, view.width, view.height);
    }

    function fit() {
        const ratio = window.devicePixelRatio || 1;
        const fits = Math.min(window.innerHeight * ratio, window.innerWidth * ratio * 3 / 4);
        const scale = Math.floor(fits / height);
        const h = scale >= 1 ? scale * height : Math.floor(fits);
        const w = Math.round(h * 4 / 3);
        view.width = w;
        view.height = h;
        view.style.width = (w / ratio) + 'px';
        view.style.height = (h / ratio) + 'px';
        wide.width = width * Math.ceil(w / width);
        wide.height = Math.max(h, height);
        show();
    }

    // Puts the latest finished frame on #screen and shows it.
    function draw() {
        const pixels = new Uint8ClampedArray(HEAPU8.buffer, Module._bbsad_picture(),
                                             width * height * 4);
        context2d.putImageData(new ImageData(pixels, width, height), 0, 0);
        show();
        if (firstFrameMs === null) firstFrameMs = performance.now();
    }

    // A retrace has changed the picture: it is drawn at the next animation
    // frame, the latest finished frame by then.
    let drawPending = false;
    function pictureChanged() {
        if (drawPending) return;
        drawPending = true;
        requestAnimationFrame(() => {
            drawPending = false;
            draw();
        });
    }

    // After the show: the closing screen's cursor blinks by the display clock,
    // looked at every 4 frames (it changes every 8).
    let blinkTimer = null;
    function blinkUntilNextShow(on) {
        if (blinkTimer !== null) clearInterval(blinkTimer);
        blinkTimer = null;
        if (!on || virtual) return;
        blinkTimer = setInterval(() => {
            if (Module._bbsad_present()) pictureChanged();
        }, 4 * 1000 * 800 * 449 / 25175000);
    }

    // --- The sound -------------------------------------------------------------

    const sound = {
        context: null,
        node: null,
        show: 0,                       // shows begun, which names the worklet's reports
        rendered: 0,                   // samples handed over in this show
        consumed: 0,                   // samples the worklet has played in this show
        underruns: 0,
        silentSince: null,             // the null sink's start, without a worklet
        silentTimer: null,

        // Opens the audio output inside the starting gesture. Without Web Audio
        // the show plays silently, the timer paced by the real clock.
        async open() {
            if (this.context) {
                await this.context.resume();
                return;
            }
            try {
                try {
                    if (deviceRate) throw new Error('the device rate was asked for');
                    this.context = new AudioContext({sampleRate: chipRate,
                                                     latencyHint: 'interactive'});
                } catch (unsupported) {
                    this.context = new AudioContext({latencyHint: 'interactive'});
                }
                const rate = this.context.sampleRate;
                const step = Math.abs(rate - chipRate) < 0.01 ? 1 : chipRate / rate;
                const source = '(' + bbsadAudioWorklet.toString() + ')();';
                const url = URL.createObjectURL(new Blob([source], {type: 'text/javascript'}));
                await this.context.audioWorklet.addModule(url);
                URL.revokeObjectURL(url);
                this.node = new AudioWorkletNode(this.context, 'bbsad-chip-samples', {
                    numberOfInputs: 0,
                    numberOfOutputs: 1,
                    outputChannelCount: [1],
                    processorOptions: {step},
                });
                this.node.port.onmessage = (event) => {
                    if (event.data.show !== this.show) return;  // about an earlier show
                    this.consumed = event.data.consumed;
                    this.underruns = event.data.underruns;
                    if (state === 'running') this.topUp();
                };
                this.node.connect(this.context.destination);
            } catch (error) {
                if (this.context) this.context.close();
                this.context = null;
                this.node = null;
                note.textContent = 'no sound here (' + error.message + '): playing silently';
            }
        },

        // A new show: nothing handed over yet.
        begin() {
            ++this.show;
            this.rendered = 0;
            this.consumed = 0;
            this.underruns = 0;
            if (virtual) return;
            if (this.node) {
                this.node.port.postMessage({reset: this.show});
                this.topUp();
            } else {
                this.silentSince = performance.now();
                this.silentTimer = setInterval(() => {
                    const due = (performance.now() - this.silentSince) / 1000 * chipRate;
                    this.renderUpTo(Math.floor(due));
                }, 20);
            }
        },

        // The worklet has played `consumed`: keep audioLead samples ahead of it.
        topUp() {
            while (this.rendered - this.consumed < audioLead) this.hand(audioBlock);
        },

        // The virtual clock is at t: the audio renders up to the same instant.
        follow(t) {
            if (state === 'running') this.renderUpTo(Module._bbsad_samples_before_ns(t));
        },

        renderUpTo(total) {
            while (this.rendered < total) this.hand(Math.min(audioBlock, total - this.rendered));
        },

        hand(count) {
            const at = Module._bbsad_render(count) >> 1;
            const block = HEAP16.subarray(at, at + count);
            const samples = new Float32Array(count);
            for (let i = 0; i < count; ++i) samples[i] = block[i] / 32768;
            this.rendered += count;
            if (recorded) recorded.push(samples.slice());
            if (this.node) this.node.port.postMessage({samples}, [samples.buffer]);
        },

        end() {
            if (this.silentTimer !== null) clearInterval(this.silentTimer);
            this.silentTimer = null;
            if (!this.node) return;
            this.node.port.postMessage({drain: true});
            // Once what is queued has played out, the output rests until the next show.
            const context = this.context;
            setTimeout(() => { if (state === 'ended') context.suspend(); },
                       1000 * (audioLead + audioBlock) / chipRate + 100);
        },
    };

    // --- Keys ----------------------------------------------------------------

    // KeyboardEvent.code (the key's place) to the make code of scan code set 1.
    // Esc and the key that types q both stand for Esc, held while down. Keys not
    // listed send 00h.
    const makeCodes = (() => {
        const codes = {Escape: 0x01, KeyQ: 0x10, Minus: 0x0C, Equal: 0x0D, Backspace: 0x0E,
                       Tab: 0x0F, BracketLeft: 0x1A, BracketRight: 0x1B, Enter: 0x1C,
                       ControlLeft: 0x1D, Semicolon: 0x27, Quote: 0x28, Backquote: 0x29,
                       ShiftLeft: 0x2A, Backslash: 0x2B, Comma: 0x33, Period: 0x34, Slash: 0x35,
                       ShiftRight: 0x36, AltLeft: 0x38, Space: 0x39, CapsLock: 0x3A,
                       Home: 0x47, ArrowUp: 0x48, PageUp: 0x49, ArrowLeft: 0x4B,
                       ArrowRight: 0x4D, End: 0x4F, ArrowDown: 0x50, PageDown: 0x51,
                       Insert: 0x52, Delete: 0x53};
        '1234567890'.split('').forEach((d, i) => { codes['Digit' + d] = 0x02 + i; });
        const rows = [['WERTYUIOP', 0x11], ['ASDFGHJKL', 0x1E], ['ZXCVBNM', 0x2C]];
        rows.forEach((row) => {
            row[0].split('').forEach((l, i) => { codes['Key' + l] = row[1] + i; });
        });
        for (let f = 1; f <= 10; ++f) codes['F' + f] = 0x3A + f;
        return codes;
    })();

    function key(event, released) {
        if (state !== 'running') return;
        const quit = event.key === 'q' || event.key === 'Q';
        const make = quit ? 0x01 : event.code in makeCodes ? makeCodes[event.code] : 0x00;
        Module._bbsad_key(released ? make | 0x80 : make);
        const browserKey = event.ctrlKey || event.metaKey || event.altKey ||
                           /^F\d+$/.test(event.code);
        if (!browserKey) event.preventDefault();
    }

    // --- Starting and ending -------------------------------------------------

    // Loads a fresh show, paused at its first wait with the display clock at 0.
    function load() {
        clock.origin = null;
        clock.virtualNs = 0;
        clock.pending = null;
        blinkUntilNextShow(false);
        Module._bbsad_run_show();
        draw();
        state = 'ready';
    }

    async function start() {
        if (state !== 'ready') return;
        state = 'starting';
        startPrompt.hidden = true;
        playAgain.hidden = true;
        if (!virtual) await sound.open();
        state = 'running';
        sound.begin();
        if (!virtual) clock.start();
    }

    function again() {
        if (state !== 'ended') return;
        load();
        start();
    }

    Module.bbsadPage = {
        nowNs: () => clock.nowNs(),
        waitUntilNs: (t, wake) => clock.waitUntilNs(t, wake),
        pictureChanged,
        showEnded(code) {
            state = 'ended';
            sound.end();
            pictureChanged();
            blinkUntilNextShow(true);
            playAgain.hidden = false;
            console.info('bbsad: the show ended with code ' + code);
        },
    };

    Module.onRuntimeInitialized = () => {
        load();
        startPrompt.hidden = false;
        document.addEventListener('pointerdown', (event) => {
            if (state === 'ready' && event.target !== playAgain) start();
        });
        document.addEventListener('keydown', (event) => {
            if (state === 'ready' && !event.repeat) {
                event.preventDefault();
                start();
            } else {
                key(event, false);
            }
        });
        document.addEventListener('keyup', (event) => key(event, true));
        playAgain.addEventListener('click', again);
    };

    window.addEventListener('resize', fit);
    fit();

    // The test hook: the page's state and what it has handed over.
    window.bbsad = {
        state: () => state,
        virtual,
        firstFrameMs: () => firstFrameMs,
        // Virtual clock only: run the show to `seconds` and draw what it shows then.
        advanceTo(seconds) {
            if (!virtual) throw new Error('advanceTo needs ?clock=virtual');
            clock.advanceTo(Math.round(seconds * 1e9));
            Module._bbsad_present();
            draw();
            return state;
        },
        // From now on keep every sample handed to the worklet.
        recordSamples() { recorded = []; },
        // The samples kept so far, as little-endian 32-bit floats in base64.
        recordedSamples() {
            const total = recorded.reduce((n, block) => n + block.length, 0);
            const all = new Float32Array(total);
            let at = 0;
            for (const block of recorded) {
                all.set(block, at);
                at += block.length;
            }
            const bytes = new Uint8Array(all.buffer);
            let text = '';
            for (let i = 0; i < bytes.length; i += 0x8000) {
                text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
            }
            return btoa(text);
        },
        audio: () => ({rendered: sound.rendered, consumed: sound.consumed,
                       underruns: sound.underruns,
                       sampleRate: sound.context ? sound.context.sampleRate : null}),
    };
})();
