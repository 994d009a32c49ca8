// The page's audio worklet: plays the chip's samples as the page hands them
// over, at the chip's own rate, and tells the page how far it has played.
// That count is the audio clock the page renders by; the blocks it has played
// go back to the page with the count, to be filled again. Where the browser will
// not run the audio at the chip's rate, the worklet runs at the device's and
// converts (linear interpolation): the timer still follows the samples played.
// Loaded from a Blob built from this function's text, so the site stays one
// script.
function bbsadAudioWorklet() {
    class ChipSamples extends AudioWorkletProcessor {
        constructor(options) {
            super();
            // Chip samples per output frame; 1 when the context runs at the chip's rate.
            this.step = options.processorOptions.step;
            // Frames between two reports to the page (a render quantum is 128).
            this.reportEvery = options.processorOptions.reportEvery;
            this.phase = 1;       // place between the two latest samples, when converting
            this.before = 0;
            this.after = 0;
            this.queue = [];      // Float32Arrays still to play
            this.offset = 0;      // read position in queue[0]
            this.spent = [];      // the buffers of blocks played since the last report
            this.consumed = 0;    // samples played since the last reset
            this.frames = 0;      // output frames since the last reset
            this.underruns = 0;   // frames played as silence for want of samples
            this.unreported = 0;
            this.show = 0;        // the show the samples belong to (reports name it)
            this.playing = false; // from the first samples of a show to its end:
                                  // a want of samples then is an underrun
            this.port.onmessage = (event) => {
                const message = event.data;
                if (message.samples) {
                    this.playing = true;
                    this.queue.push(message.samples);
                } else if (message.reset) {
                    this.show = message.reset;
                    for (const block of this.queue) this.spent.push(block.buffer);
                    this.queue = [];
                    this.offset = 0;
                    this.phase = 1;
                    this.before = 0;
                    this.after = 0;
                    this.consumed = 0;
                    this.frames = 0;
                    this.underruns = 0;
                    this.playing = false;
                } else if (message.drain) {
                    this.playing = false;  // the show has ended: what is left plays out
                }
            };
        }

        // The next sample of the queue into `after`; false if there is none.
        take() {
            if (this.queue.length === 0) return false;
            const block = this.queue[0];
            this.before = this.after;
            this.after = block[this.offset++];
            if (this.offset === block.length) {
                this.spent.push(this.queue.shift().buffer);
                this.offset = 0;
            }
            ++this.consumed;
            return true;
        }

        convert(out) {
            let missing = 0;
            for (let i = 0; i < out.length; ++i) {
                let ready = true;
                while (this.phase >= 1 && (ready = this.take())) this.phase -= 1;
                if (!ready) {
                    out[i] = 0;
                    ++missing;
                    continue;
                }
                out[i] = this.before + (this.after - this.before) * this.phase;
                this.phase += this.step;
            }
            return missing;
        }

        copy(out) {
            let filled = 0;
            while (filled < out.length && this.queue.length > 0) {
                const block = this.queue[0];
                const n = Math.min(out.length - filled, block.length - this.offset);
                out.set(block.subarray(this.offset, this.offset + n), filled);
                filled += n;
                this.offset += n;
                if (this.offset === block.length) {
                    this.spent.push(this.queue.shift().buffer);
                    this.offset = 0;
                }
            }
            out.fill(0, filled);
            this.consumed += filled;
            return out.length - filled;
        }

        process(inputs, outputs) {
            const out = outputs[0][0];
            const missing = this.step === 1 ? this.copy(out) : this.convert(out);
            if (this.playing) this.underruns += missing;
            for (let c = 1; c < outputs[0].length; ++c) outputs[0][c].set(out);
            this.unreported += out.length;
            this.frames += out.length;
            if (this.unreported >= this.reportEvery) {
                this.unreported = 0;
                const spent = this.spent;
                this.spent = [];
                this.port.postMessage({show: this.show, consumed: this.consumed,
                                       frames: this.frames, underruns: this.underruns, spent},
                                      spent);
            }
            return true;
        }
    }

    registerProcessor('bbsad-chip-samples', ChipSamples);
}
