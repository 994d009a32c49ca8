// The page around the emulated PC (src/host/web/page_host.cpp): its clocks,
// the canvas, the keys and touches, the sound, the advert it plays, and the
// start and the end of a show.
//
// The display clock stands at 0 until the start: the show is loaded and
// paused at its first wait, so the page shows the opening screen. A click, a
// tap or a key starts it (browsers let sound start only after a gesture); from
// then on the display clock follows performance.now(), and the audio
// worklet's demand for samples carries the timer along. The show runs ahead
// with the sound: each time the worklet reports (every 8,192 samples) the page
// renders the samples it is to hand over next and runs the show up to the
// display time they reach, through every retrace on the way, the sound
// rendered up to the show's time at each of its steps, as offline. So the
// show wakes only with the sound, however late a report comes. Each retrace
// that changes the picture leaves a snapshot of the screen, and one timer for
// the next snapshot draws it at its own time: the picture on display at T is
// the latest snapshot whose retrace began at or before T. Keys and touches
// reach the show at its next run. The show's end, the closing screen, comes
// at the exit's own time, when the music stops; where Esc held ended it, at
// once (what is queued of the music plays out). In a hidden tab the clock and
// the sound both stop until it is shown again.
//
// The advert: the block inside a single-file page (bbsad --export-page), else
// the block at ?advert=URL, else the built-in one; a block or an advert's
// source files dropped onto the page are checked (the sources compiled) and
// played from the next show. A fault is shown as the check says it, and no
// show starts with it.
//
// With ?clock=virtual in the address the display clock is a virtual one that
// only the page's test hook moves (window.bbsad.advanceTo), and the audio
// follows it as in an offline run: a show on the virtual clock, for tests.
// ?audio=device runs the sound at the device's rate, as where a browser
// refuses the chip's. ?embed is the page inside another's <iframe>: the
// picture fitted to the frame and no overlay but the start prompt.
(function () {
    'use strict';

    const chipRate = 3579545 / 72;     // the chip's own sample rate, 49,715.9 Hz
    const width = 720;
    const height = 400;
    const audioBlock = 8192;           // samples per hand-over (165 ms)
    const audioLead = 16384;           // samples handed over ahead of the worklet (330 ms)
    // The display time at which the chip's sample s begins (no later: the show
    // run to it needs no sample beyond s).
    const nsOfSample = (s) => Math.floor(s * 1e9 / chipRate);
    const guardNs = 80e6;              // see sound.guard
    const query = new URLSearchParams(location.search);
    const virtual = query.get('clock') === 'virtual';
    const embed = query.has('embed');
    // With ?audio=device the sound runs at the device's rate, converted in the
    // worklet, as where a browser refuses the chip's rate.
    const deviceRate = query.get('audio') === 'device';
    // The advert's sources, in the order page_host.cpp knows them.
    const sourceNames = ['song.txt', 'figure.txt', 'credit.txt', 'closing.txt', 'pages.txt',
                         'bubble_a.txt', 'bubble_b.txt'];
    const escMake = 0x01;
    const escBreak = 0x81;

    const canvas = document.getElementById('screen');
    const context2d = canvas.getContext('2d', {alpha: false});
    const startPrompt = document.getElementById('start');
    const playAgain = document.getElementById('again');
    const fullscreen = document.getElementById('fullscreen');
    const note = document.getElementById('note');
    const fault = document.getElementById('fault');

    let state = 'loading';             // loading, ready, starting, running, ended, refused
    let exit = null;                   // the show's exit {code, ns, asked}, till its closing screen
    let firstFrameMs = null;
    let recorded = null;               // Float32 blocks handed to the worklet, when recording
    // The page's wake-ups (the timers that draw the picture, the show's
    // resumptions, the worklet's reports, the guard's wakes, the blocks of
    // samples handed over),
    // the snapshots drawn and how late each was drawn after its own time in
    // all (lateMs), and the time (ms) the page's work took: running the show,
    // rendering and handing over the sound, drawing the picture.
    const counts = {draws: 0, resumes: 0, reports: 0, guards: 0, handed: 0, drawn: 0,
                    lateMs: 0, showMs: 0, soundMs: 0, drawMs: 0};

    if (embed) document.body.classList.add('embed');

    // --- The display clock ---------------------------------------------------

    const clock = {
        origin: null,                  // performance.now() at the start; null: stands at 0
        hiddenAt: null,                // performance.now() when the tab was hidden, while it is
        virtualNs: 0,
        showNs: 0,                     // the display time the show has been run to
        waiting: false,                // the show waits until waitT, and wakes through waitWake
        waitT: 0,
        waitWake: null,
        shows: 0,                      // shows loaded: a run stops where a new show began
        runEndNs: null,                // while the show runs up to a time, that time

        // The display time now: the real clock's since the start, less the
        // time hidden (or the virtual clock's).
        targetNs() {
            if (virtual) return this.virtualNs;
            if (this.origin === null) return 0;
            const at = this.hiddenAt === null ? performance.now() : this.hiddenAt;
            return (at - this.origin) * 1e6;
        },

        // The display clock as the show sees it: the time it has been run to.
        nowNs() {
            return this.showNs;
        },

        running() {
            return !virtual && this.origin !== null && this.hiddenAt === null;
        },

        // The show waits until t; it is resumed by the run that goes past t.
        waitUntilNs(t, wake) {
            this.waiting = true;
            this.waitT = t;
            this.waitWake = wake;
        },

        // Runs the show up to display time t: through each of its waits on the
        // way, the display clock standing at the time it waited for, so that it
        // sees every retrace. A wait that ends before t does not yield
        // (stepToNs); the show yields once, at the first wait beyond t. The
        // sound keeps up with it at every step.
        runTo(t) {
            const show = this.shows;
            this.runEndNs = t;
            if (this.waiting && this.waitT <= t) ++counts.resumes;
            while (this.waiting && this.waitT <= t && this.shows === show) {
                const wake = this.waitWake;
                this.waiting = false;
                this.waitWake = null;
                this.showNs = Math.max(this.showNs, this.waitT);
                sound.follow(this.showNs);
                wake();
            }
            if (this.shows !== show) return;
            this.runEndNs = null;
            this.showNs = Math.max(this.showNs, t);
            sound.follow(this.showNs);
        },

        // The show would wait until t: within a run that goes past t the clock
        // moves there and the show goes on at once (true).
        stepToNs(t) {
            if (this.runEndNs === null || t > this.runEndNs) return false;
            this.showNs = Math.max(this.showNs, t);
            sound.follow(this.showNs);
            return true;
        },

        start() {
            this.origin = performance.now();
            picture.schedule();
        },

        // The tab is hidden: the clock stands still until it is shown again.
        hide() {
            if (this.hiddenAt === null) this.hiddenAt = performance.now();
            picture.cancel();
        },
        show() {
            if (this.hiddenAt === null) return;
            if (this.origin !== null) this.origin += performance.now() - this.hiddenAt;
            this.hiddenAt = null;
            picture.schedule();
        },

        // The virtual clock moves to t, and the show with it.
        advanceTo(t) {
            this.virtualNs = Math.max(this.virtualNs, t);
            this.runTo(this.virtualNs);
        },

        reset() {
            picture.cancel();
            this.origin = null;
            this.virtualNs = 0;
            this.showNs = 0;
            this.waiting = false;
            this.waitWake = null;
            this.runEndNs = null;
            ++this.shows;
        },
    };

    // --- The picture ---------------------------------------------------------

    // #screen holds the VGA picture, 720x400 dots; #view shows it at 4:3, as a
    // monitor did (each dot 1.35 times as tall as wide), as large as the window
    // (or the frame) allows, in device pixels. Sharp, not blurred: the dots are
    // first repeated a whole number of times each way (nearest), up to the
    // next whole multiple of the size, then brought down to it with smoothing,
    // which at a reduction below 2 blends only the pixel on the edge between
    // two dots. At a whole vertical scale no line is blended at all.
    const view = document.getElementById('view');
    const viewContext = view.getContext('2d', {alpha: false});
    const wide = document.createElement('canvas');
    const wideContext = wide.getContext('2d', {alpha: false});

    // Shows #screen on #view: only its lines top to bottom (whole rows of
    // cells) anew, all of them by default. Of the view, only the lines that
    // those reach (and two more each side, for the smoothing's blend) are
    // drawn, through a clip, so that each is the same as when all are drawn.
    function show(top = 0, bottom = height) {
        const repeat = wide.height / height;
        wideContext.imageSmoothingEnabled = false;
        wideContext.drawImage(canvas, 0, top, width, bottom - top,
                              0, top * repeat, wide.width, (bottom - top) * repeat);
        viewContext.imageSmoothingEnabled = true;
        viewContext.imageSmoothingQuality = 'low';
        const scale = view.height / height;
        const first = Math.max(0, Math.floor(top * scale) - 2);
        const last = Math.min(view.height, Math.ceil(bottom * scale) + 2);
        const some = first > 0 || last < view.height;
        if (some) {
            viewContext.save();
            viewContext.beginPath();
            viewContext.rect(0, first, view.width, last - first);
            viewContext.clip();
        }
        viewContext.drawImage(wide, 0, 0, view.width, view.height);
        if (some) viewContext.restore();
    }

    // The largest 4:3 picture in an area of device pixels: the window's rule too
    // (vga::fitted in src/host/vga/presentation.cpp), and both are tried on the
    // table in tests/support/fitted_sizes.txt.
    function fitted(areaWidth, areaHeight) {
        // The tallest whose width, rounded, fits: 533x400 holds 1x (533.3 wide).
        const h = Math.max(1, Math.min(areaHeight, Math.floor((areaWidth * 3 + 1) / 4)));
        return {w: Math.max(1, Math.min(areaWidth, Math.round(h * 4 / 3))), h};
    }

    function fit() {
        const ratio = window.devicePixelRatio || 1;
        const {w, h} = fitted(Math.floor(window.innerWidth * ratio),
                              Math.floor(window.innerHeight * ratio));
        if (view.width === w && view.height === h && wide.width > 0) return;
        view.width = w;
        view.height = h;
        view.style.width = (w / ratio) + 'px';
        view.style.height = (h / ratio) + 'px';
        wide.width = width * Math.ceil(w / width);
        wide.height = height * Math.ceil(h / height);
        show();
    }

    // Puts the picture of the host (page_host.cpp) on #screen and shows it:
    // the rows of cells from the first changed since the latest draw to the
    // last, or all of them. The picture's memory never moves (the heap does
    // not grow): one ImageData over it serves.
    let rgba = null;
    const cellHeight = 16;
    function draw(all = false) {
        const began = performance.now();
        if (rgba === null) {
            rgba = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, Module._bbsad_picture(),
                                                       width * height * 4), width, height);
        }
        const rows = Module._bbsad_take_changed_rows() >>> 0;
        if (rows === 0 && !all) return;
        const first = all ? 0 : 31 - Math.clz32(rows & -rows);
        const last = all ? height / cellHeight - 1 : 31 - Math.clz32(rows);
        const top = first * cellHeight;
        const bottom = (last + 1) * cellHeight;
        context2d.putImageData(rgba, 0, 0, 0, top, width, bottom - top);
        show(top, bottom);
        const end = performance.now();
        counts.drawMs += end - began;
        if (firstFrameMs === null) firstFrameMs = end;
    }

    // The snapshots the show has left, each drawn at its own time: one timer,
    // for the next change of the picture (after the show, the next blink of
    // the closing screen's cursor).
    const picture = {
        timer: null,

        // Draws what the display shows now; the show's end once its closing
        // screen is on display (at once where Esc ended the show).
        update() {
            const now = exit !== null && exit.asked ? Math.max(exit.ns, clock.targetNs())
                : clock.targetNs();
            if (Module._bbsad_present(now)) {
                ++counts.drawn;
                counts.lateMs += Math.max(0, clock.targetNs() - Module._bbsad_shown_ns()) / 1e6;
                draw();
            }
            if (exit !== null && Module._bbsad_shown_ns() >= exit.ns) ended();
        },

        // The timer for the next change, unless one is set: a run of the show
        // adds snapshots only after those queued.
        schedule() {
            if (this.timer !== null || !clock.running()) return;
            const next = Module._bbsad_next_change_ns();
            if (next < 0) return;
            const dueMs = Math.ceil((next - clock.targetNs()) / 1e6);
            this.timer = setTimeout(wakePicture, Math.max(0, dueMs));
        },

        cancel() {
            if (this.timer !== null) clearTimeout(this.timer);
            this.timer = null;
        },

        wake() {
            this.timer = null;
            ++counts.draws;
            this.update();
            this.schedule();
        },
    };
    const wakePicture = () => picture.wake();  // one function for every timer
    const guardShow = () => sound.guardWake();

    // --- The sound -------------------------------------------------------------

    // The worklet's module from its text: a Blob's address, or where the page's
    // origin is opaque (a single file opened from disk, whose blob: addresses a
    // worklet may not load) a data: address, which any origin may load.
    async function addWorklet(context, source) {
        const url = URL.createObjectURL(new Blob([source], {type: 'text/javascript'}));
        try {
            await context.audioWorklet.addModule(url);
        } catch (refused) {
            const bytes = new TextEncoder().encode(source);
            let binary = '';
            for (let i = 0; i < bytes.length; i += 0x8000) {
                binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
            }
            await context.audioWorklet.addModule('data:text/javascript;base64,' + btoa(binary));
        } finally {
            URL.revokeObjectURL(url);
        }
    }

    const sound = {
        context: null,
        node: null,
        show: 0,                       // shows begun, which names the worklet's reports
        rendered: 0,                   // samples handed over in this show
        consumed: 0,                   // samples the worklet has played in this show
        frames: 0,                     // the frames of the output it has played them in
        underruns: 0,
        reportedAt: null,              // performance.now() at the latest report
        spare: [],                     // blocks the worklet has played and sent back
        block: null,                   // the host's block of rendered samples
        filling: null,                 // the block being filled, and how far it is
        filled: 0,
        over: true,                    // the show has exited (or none has begun)
        guardTimer: null,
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
                await addWorklet(this.context, '(' + bbsadAudioWorklet.toString() + ')();');
                this.node = new AudioWorkletNode(this.context, 'bbsad-chip-samples', {
                    numberOfInputs: 0,
                    numberOfOutputs: 1,
                    outputChannelCount: [1],
                    processorOptions: {step, reportEvery: audioBlock},
                });
                this.node.port.onmessage = (event) => {
                    const report = event.data;
                    for (const buffer of report.spent) {
                        if (buffer.byteLength === audioBlock * 4) this.spare.push(buffer);
                    }
                    if (report.show !== this.show) return;  // about an earlier show
                    ++counts.reports;
                    this.consumed = report.consumed;
                    this.frames = report.frames;
                    this.underruns = report.underruns;
                    this.reportedAt = performance.now();
                    if (state === 'running') this.ahead();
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
            this.frames = 0;
            this.underruns = 0;
            this.over = false;
            if (this.filling !== null) this.spare.push(this.filling.buffer);
            this.filling = null;
            this.filled = 0;
            if (virtual) return;
            if (this.node) {
                this.node.port.postMessage({reset: this.show});
            } else {
                this.silentSince = performance.now();
                this.silentTimer = setInterval(() => this.silentStep(),
                                               1000 * audioBlock / chipRate);
            }
            this.ahead();
        },

        // Without a worklet: the samples the real clock has played so far count
        // as played, as a report of a worklet would say.
        silentStep() {
            if (clock.hiddenAt !== null) return;
            this.consumed = Math.floor((performance.now() - this.silentSince) / 1000 * chipRate);
            this.ahead();
        },

        // The tab is hidden: the sound stops where it is, and goes on from there.
        pause() {
            this.guard();
            if (this.context && state === 'running') this.context.suspend();
        },
        resume(hiddenMs) {
            if (this.silentSince !== null) this.silentSince += hiddenMs;
            if (this.context && state === 'running') this.context.resume();
            this.guard();
        },

        // The worklet has played `consumed`: hand over whole blocks until
        // audioLead samples lie ahead of it, running the show up to the display
        // time they reach, and at least as far ahead of the display clock
        // (where the sound started late or has missed samples, the show still
        // runs ahead of the picture), then draw what is due.
        ahead() {
            if (this.over) return;
            const began = performance.now();
            const soundMs = counts.soundMs;
            const short = this.consumed + audioLead - this.rendered;
            const target = this.rendered + Math.max(0, Math.ceil(short / audioBlock)) * audioBlock;
            clock.runTo(Math.max(nsOfSample(target), clock.targetNs() + nsOfSample(audioLead)));
            counts.showMs += performance.now() - began - (counts.soundMs - soundMs);
            // The block the show's run began filled (or none).
            if (!this.over) this.renderUpTo(Math.ceil(this.rendered / audioBlock) * audioBlock);
            picture.update();
            picture.schedule();
            this.guard();
        },

        // Where no report comes in time (a worklet that starts late, an audio
        // thread that runs in bursts), the show is run on before the picture
        // catches up with it: when only guardNs ahead of the display clock
        // (after a report it is audioLead ahead or more, and the next comes a
        // block's time later, give or take the audio thread's bursts). A report
        // that comes in time sets it anew.
        guard() {
            if (this.guardTimer !== null) clearTimeout(this.guardTimer);
            this.guardTimer = null;
            if (this.over || !clock.running()) return;
            const dueMs = (clock.showNs - guardNs - clock.targetNs()) / 1e6;
            this.guardTimer = setTimeout(guardShow, Math.max(0, Math.ceil(dueMs)));
        },

        guardWake() {
            this.guardTimer = null;
            ++counts.guards;
            this.ahead();
        },

        // The show's clock is at t: the sound renders up to the same instant.
        follow(t) {
            if (!this.over) this.renderUpTo(Module._bbsad_samples_before_ns(t));
        },

        // Renders samples up to `total` into blocks, each handed over when full.
        renderUpTo(total) {
            while (this.rendered < total) {
                const began = performance.now();
                if (this.filling === null) {
                    const spare = this.spare.pop();
                    this.filling = spare ? new Float32Array(spare) : new Float32Array(audioBlock);
                    this.filled = 0;
                }
                const count = Math.min(total - this.rendered, audioBlock - this.filled);
                const at = Module._bbsad_render(count) >> 1;
                // The render's block never moves (the heap does not grow): one view serves.
                if (this.block === null) this.block = HEAP16.subarray(at, at + audioBlock);
                const block = this.block;
                const out = this.filling;
                const from = this.filled;
                for (let i = 0; i < count; ++i) out[from + i] = block[i] / 32768;
                this.filled += count;
                this.rendered += count;
                if (this.filled === audioBlock) this.hand();
                counts.soundMs += performance.now() - began;
            }
        },

        // Hands over the block being filled: whole, or at the show's end what it holds.
        hand() {
            if (this.filling === null || this.filled === 0) return;
            const samples = this.filling.subarray(0, this.filled);
            this.filling = null;
            this.filled = 0;
            ++counts.handed;
            if (recorded) recorded.push(samples.slice());
            if (this.node) {
                this.node.port.postMessage({samples}, [samples.buffer]);
            } else if (samples.length === audioBlock) {
                this.spare.push(samples.buffer);
            }
        },

        // The show has exited: what it rendered is handed over and plays out.
        end() {
            this.over = true;
            this.guard();
            this.hand();
            if (this.silentTimer !== null) clearInterval(this.silentTimer);
            this.silentTimer = null;
            this.silentSince = null;
            if (!this.node) return;
            this.node.port.postMessage({drain: true});
            // Once what is queued has played out, the output rests until the next show.
            const context = this.context;
            setTimeout(() => { if (state === 'ended') context.suspend(); },
                       1000 * (this.rendered - this.consumed + audioBlock) / chipRate + 100);
        },
    };

    // --- Keys and touches ----------------------------------------------------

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

    // A scan code to the machine's keyboard; the latest is what the show reads.
    let latestKey = 0;
    function give(code) {
        latestKey = code;
        Module._bbsad_key(code);
    }

    function key(event, released) {
        if (state !== 'running') return;
        const quit = event.key === 'q' || event.key === 'Q';
        const make = quit ? escMake : event.code in makeCodes ? makeCodes[event.code] : 0x00;
        give(released ? make | 0x80 : make);
        const browserKey = event.ctrlKey || event.metaKey || event.altKey ||
                           /^F\d+$/.test(event.code);
        if (!browserKey) event.preventDefault();
    }

    // A finger on the picture holds Esc down, as a held key does, until the
    // last finger is lifted; a quick tap, like a quick key press, may fall
    // between two looks at the keyboard and do nothing.
    const touches = new Set();
    function touchDown(event) {
        if (state !== 'running' || event.pointerType !== 'touch') return;
        if (touches.size === 0) give(escMake);
        touches.add(event.pointerId);
    }
    function touchUp(event) {
        if (!touches.delete(event.pointerId) || touches.size > 0) return;
        if (state === 'running') give(escBreak);
    }

    // What the start prompt names: what this device has to start with. A
    // device with touch alone is tapped; one that tells of no pointer at all
    // is taken for a desktop's.
    function promptText() {
        const touch = navigator.maxTouchPoints > 0 || matchMedia('(any-pointer: coarse)').matches;
        const mouse = matchMedia('(any-pointer: fine)').matches || !touch;
        const ways = [];
        if (touch) ways.push('tap');
        if (mouse) ways.push('click', 'press a key');
        const said = ways.length === 1 ? ways[0]
            : ways.slice(0, -1).join(', ') + ' or ' + ways[ways.length - 1];
        return said + ' to start';
    }

    function toggleFullscreen() {
        if (!document.fullscreenEnabled) return;
        if (document.fullscreenElement) {
            document.exitFullscreen();
        } else {
            document.documentElement.requestFullscreen().catch(() => {});
        }
    }

    // --- The advert ----------------------------------------------------------

    // Hands bytes to the page's host; for a name too, the name's bytes first.
    function input(bytes, name = '') {
        const nameBytes = new TextEncoder().encode(name);
        const at = Module._bbsad_input(nameBytes.length + bytes.length);
        HEAPU8.set(nameBytes, at);
        HEAPU8.set(bytes, at + nameBytes.length);
        return nameBytes.length;
    }

    function faultsSaid() {
        const length = Module._bbsad_faults_length();
        const at = Module._bbsad_faults();
        return new TextDecoder().decode(HEAPU8.subarray(at, at + length));
    }

    function refuse(text) {
        fault.textContent = text.trimEnd();
        fault.hidden = false;
    }

    // A block offered as the advert: true when it passed the check (and the
    // next show plays it), else its faults are shown.
    const longestBlockFile = 65536;    // more than this is said to be too long unread
    function useBlock(name, bytes) {
        const size = bytes.length;
        const nameLength = input(bytes.subarray(0, Math.min(size, longestBlockFile)), name);
        if (Module._bbsad_use_block(nameLength, size)) return true;
        refuse(faultsSaid());
        return false;
    }

    // Files dropped onto the page: one block (.bin), or some of an advert's
    // sources, the rest the built-in advert's. True when the advert passed.
    async function useFiles(files) {
        const list = Array.from(files);
        if (list.length === 1 && /\.bin$/i.test(list[0].name)) {
            return useBlock(list[0].name, new Uint8Array(await list[0].arrayBuffer()));
        }
        const strangers = list.filter((f) => !sourceNames.includes(f.name));
        if (strangers.length > 0 || list.length === 0) {
            refuse(strangers.map((f) => f.name + ': not a source of an advert ('
                                   + sourceNames.join(', ') + ') nor one block (.bin)')
                       .join('\n') || 'nothing to play was dropped');
            return false;
        }
        Module._bbsad_begin_sources();
        for (const file of list) {
            input(new Uint8Array(await file.arrayBuffer()));
            Module._bbsad_add_source(sourceNames.indexOf(file.name));
        }
        if (Module._bbsad_compile_sources()) return true;
        refuse(faultsSaid());
        return false;
    }

    // The advert the page was given: the single file's own, or ?advert=URL's.
    async function chooseAdvert() {
        if (typeof bbsadSingleFile !== 'undefined') {
            const bytes = Uint8Array.from(atob(bbsadSingleFile.block), (c) => c.charCodeAt(0));
            return useBlock('the page\'s advert', bytes);
        }
        const address = query.get('advert');
        if (address === null) return true;
        const name = decodeURIComponent(address.replace(/[?#].*$/, '').split('/').pop() || address);
        let response;
        try {
            response = await fetch(address);
        } catch (error) {
            refuse(address + ': cannot be fetched (' + error.message + ')');
            return false;
        }
        if (!response.ok) {
            refuse(address + ': cannot be fetched (' + response.status + ' ' + response.statusText
                   + ')');
            return false;
        }
        return useBlock(name, new Uint8Array(await response.arrayBuffer()));
    }

    // A new advert while the page is open: the show that plays ends as Esc
    // ends it, and the next one plays the new advert.
    let replacing = false;
    async function dropped(files) {
        fault.hidden = true;
        if (!await useFiles(files)) return;
        if (state === 'running') {
            replacing = true;
            give(escMake);
        } else if (state === 'ended' || state === 'ready' || state === 'refused') {
            load();
            offerStart();
        }
    }

    // --- Starting and ending -------------------------------------------------

    // Loads a fresh show, paused at its first wait with the display clock at 0.
    function load() {
        clock.reset();
        exit = null;
        latestKey = 0;
        touches.clear();
        Module._bbsad_run_show();
        Module._bbsad_present(0);
        draw(true);
        state = 'ready';
    }

    function offerStart() {
        startPrompt.textContent = promptText();
        startPrompt.hidden = false;
        playAgain.hidden = true;
    }

    async function start() {
        if (state !== 'ready') return;
        state = 'starting';
        startPrompt.hidden = true;
        playAgain.hidden = true;
        if (!virtual) await sound.open();
        state = 'running';
        sound.begin();
        if (!virtual) {
            clock.start();
            sound.guard();
        }
        if (document.visibilityState === 'hidden') hidden();
    }

    function again() {
        if (state !== 'ended') return;
        load();
        start();
    }

    function hidden() {
        if (clock.hiddenAt !== null) return;
        clock.hide();
        sound.pause();
    }

    function shown() {
        if (clock.hiddenAt === null) return;
        const hiddenMs = performance.now() - clock.hiddenAt;
        clock.show();
        sound.resume(hiddenMs);
    }

    // A control of the page, not the picture: its clicks are its own.
    const isControl = (target) => target === playAgain || target === fullscreen;

    // The show's closing screen is on display: the show has ended.
    function ended() {
        const code = exit.code;
        exit = null;
        state = 'ended';
        console.info('bbsad: the show ended with code ' + code);
        if (replacing) {
            replacing = false;
            load();
            offerStart();
            return;
        }
        if (!embed) playAgain.hidden = false;
    }

    Module.bbsadPage = {
        nowNs: () => clock.nowNs(),
        waitUntilNs: (t, wake) => clock.waitUntilNs(t, wake),
        stepToNs: (t) => clock.stepToNs(t),
        // The show has exited, at the display time it has been run to (ahead
        // of the real clock): its sound ends there, and its end comes with its
        // closing screen, at the exit's own time (the music's end) where the
        // show came to its end, at once where Esc held ended it (the show has
        // seen the key at its latest run: the visitor waits no longer).
        showEnded(code) {
            exit = {code, ns: clock.nowNs(), asked: latestKey === escMake};
            sound.end();
        },
    };

    Module.onRuntimeInitialized = async () => {
        const chosen = await chooseAdvert();
        load();
        if (chosen) {
            offerStart();
        } else {
            state = 'refused';
        }
        document.addEventListener('pointerdown', (event) => {
            if (isControl(event.target)) return;
            if (embed) window.focus();
            if (state === 'ready') {
                start();
            } else if (state === 'ended' && embed) {
                again();
            } else {
                touchDown(event);
            }
        });
        document.addEventListener('pointerup', touchUp);
        document.addEventListener('pointercancel', touchUp);
        // A finger held on the picture is Esc held, not the browser's menu.
        document.addEventListener('contextmenu', (event) => event.preventDefault());
        view.addEventListener('dblclick', toggleFullscreen);
        document.addEventListener('keydown', (event) => {
            if (state === 'ready' && !event.repeat && !event.ctrlKey && !event.metaKey
                && !event.altKey && event.code !== 'Tab' && !/^F\d+$/.test(event.code)) {
                event.preventDefault();
                start();
            } else if (state === 'ended' && embed && !event.repeat && event.code !== 'Tab') {
                again();
            } else {
                key(event, false);
            }
        });
        document.addEventListener('keyup', (event) => key(event, true));
        playAgain.addEventListener('click', again);
        document.addEventListener('dragover', (event) => {
            event.preventDefault();
            if (event.dataTransfer) event.dataTransfer.dropEffect = 'copy';
        });
        document.addEventListener('drop', (event) => {
            event.preventDefault();
            if (event.dataTransfer && state !== 'loading' && state !== 'starting') {
                dropped(event.dataTransfer.files);
            }
        });
    };

    fullscreen.hidden = !document.fullscreenEnabled;
    fullscreen.addEventListener('click', toggleFullscreen);
    document.addEventListener('visibilitychange', () => {
        if (document.visibilityState === 'hidden') {
            hidden();
        } else {
            shown();
        }
    });
    window.addEventListener('resize', fit);
    document.addEventListener('fullscreenchange', fit);
    fit();

    // The test hook: the page's state and what it has handed over.
    window.bbsad = {
        state: () => state,
        virtual,
        firstFrameMs: () => firstFrameMs,
        nowNs: () => clock.nowNs(),
        // Retraces the show has seen end: how far it has got, in frames of the display.
        retraces: () => Module._bbsad_retraces(),
        counts: () => Object.assign({}, counts),
        // Virtual clock only: run the show to `seconds` and draw what it shows then.
        advanceTo(seconds) {
            if (!virtual) throw new Error('advanceTo needs ?clock=virtual');
            clock.advanceTo(Math.round(seconds * 1e9));
            picture.update();
            return state;
        },
        // The real display clock (ns), and the display time of the snapshot on
        // the canvas (-1: none yet).
        displayNs: () => clock.targetNs(),
        shownNs: () => Module._bbsad_shown_ns(),
        // From now on keep every sample handed to the worklet.
        recordSamples() { recorded = []; },
        // The samples kept so far, as little-endian 32-bit floats in base64.
        recordedSamples() {
            const blocks = recorded.concat(sound.filling === null ? []
                : [sound.filling.subarray(0, sound.filled)]);
            const total = blocks.reduce((n, block) => n + block.length, 0);
            const all = new Float32Array(total);
            let at = 0;
            for (const block of blocks) {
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
        audio: () => ({rendered: sound.rendered, consumed: sound.consumed, frames: sound.frames,
                       underruns: sound.underruns, reportedAt: sound.reportedAt,
                       sampleRate: sound.context ? sound.context.sampleRate : null,
                       contextState: sound.context ? sound.context.state : null}),
    };
})();
