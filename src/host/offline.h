// The show on the virtual clock: one thread, no waiting, the same bytes on
// every run. An OfflineRun owns the clock and the machine, which stays
// installed for the run's lifetime (so steps after the show, with the timer
// still ticking, work as during it). Whatever records the run (a cast, a
// screenshot, an audio file, a register log, a video, the door's stream) is
// an Observer attached to it, as a live front end is attached to a live run:
// it sees text memory at each retrace, the chip's register writes and the
// song's samples, and may end the run. Serves --record, --render-audio,
// --opl-log, --screenshot, --render-video, the art exports, asset-preview
// and the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "host/clocks.h"
#include "host/song_fade.h"
#include "platform/chip_pipeline.h"
#include "platform/keyboard_latch.h"
#include "platform/machine.h"
#include "platform/opl_port.h"
#include "platform/text_display.h"
#include "platform/timebase.h"

namespace bbsad {

struct OfflineResult {
    int exit_code = 0;       // the show's own, or the one an observer ended the run with
    bool finished = false;   // true when the show reached its own end
    bool time_up = false;    // true when the run's time ran out first
    int64_t virtual_ns = 0;  // virtual time when the run stopped (past the show, its end)
};

class OfflineRun final : private VirtualClock::Listener, private DisplayObserver, private OplChip {
public:
    // What records a run. Every observer is told the same things in the same
    // order, observers in the order they were attached. An observer ends the
    // run by throwing FrontEndExit from a retrace or a step (never from a
    // register write, which comes in the timer's interrupt); the run stops
    // there, and its result carries the code.
    class Observer : public DisplayObserver {
    public:
        // The show is about to start (its image loaded, nothing run yet).
        virtual void start() {}
        // Text memory at the beginning of each retrace, the moment its frame
        // goes on the display (host/vga/text_frame.h).
        void on_retrace_begin(const TextDisplay& /*display*/) override {}
        // Each register write the chip receives, at its bus time, as it is
        // made (in the timer's interrupt context).
        virtual void register_written(PitTime /*time*/, uint8_t /*reg*/, uint8_t /*value*/) {}
        // True for an observer that takes the song's samples; asked once, as
        // the run starts. The run renders them only if one does.
        virtual bool takes_samples() const { return false; }
        // The song's samples at the chip's rate, through the pipeline that
        // feeds the speakers: at every step, each sample that begins before
        // the step's bus time; past the show's exit, faded out (PastExit::fade_out).
        virtual void samples(const int16_t* /*samples*/, size_t /*count*/) {}
        // At every step of the run, after the machine's bus time has reached
        // the step's instant and the samples up to it have been handed out. A
        // step happens inside one of the show's waits; an observer may take its
        // time there (a front end that paces the run yields to its own loop)
        // and the show goes on when it returns.
        virtual void advanced(PitTime /*bus_time*/) {}
        // The show exited on its own at `ns` of the virtual clock: from then on
        // the display shows its closing screen. The run may go on past it.
        virtual void show_exited(const TextDisplay& /*display*/, int64_t /*ns*/) {}
        // The run is over, the clock and the machine where it stopped.
        virtual void run_ended(const Machine& /*machine*/, const OfflineResult& /*result*/) {}
    };

    // What happens when the show exits before `seconds`.
    enum class PastExit {
        stop,    // the run ends with the show
        run_on,  // the clock and the machine go on to `seconds` (a fixed length)
        // The end of a file: the song fades out over 10 ms from the show's
        // last sample (the machine runs on, its timer ticking, under the
        // fade), then the run goes on in silence to `seconds`, if given. A
        // limit within the fade cuts it there.
        fade_out,
    };

    // `seconds`: stop after this much virtual time (none: when the show ends).
    explicit OfflineRun(std::optional<double> seconds = std::nullopt,
                        PastExit past_exit = PastExit::stop);
    OfflineRun(const OfflineRun&) = delete;
    OfflineRun& operator=(const OfflineRun&) = delete;
    ~OfflineRun() override;

    VirtualClock& clock() { return clock_; }
    Machine& machine() { return machine_; }
    const Machine& machine() const { return machine_; }

    // Attaches an observer for the run (before run()); the run holds no ownership.
    void add_observer(Observer* observer) { observers_.push_back(observer); }
    // The keys the show reads during the run (none: no key is ever pressed).
    void set_keys(KeyboardSource* keys) { keys_ = keys; }

    // Loads the program image and runs show_main on the machine until the
    // show exits, the time is up or an observer ends the run, then on past
    // the exit as `past_exit` says. Once per run.
    OfflineResult run();

    // One step: carries the machine's bus time to t (nanoseconds of virtual
    // time), hands out the samples up to it and tells the observers. The clock
    // takes each step as the show waits; the run also takes one to the limit
    // and those past the exit; after the run, its owner may take more.
    void step_to(int64_t t);

private:
    void advanced(int64_t t) override;                              // the clock
    void on_retrace_begin(const TextDisplay& display) override;     // the display
    void on_text_mode_set(const TextDisplay& display) override;     // the display
    void write(PitTime time, uint8_t reg, uint8_t value) override;  // the chip
    uint8_t status(PitTime time) override;                          // the chip
    // After the show's exit: on to where the file ends, as `past_exit_` says.
    void run_past_exit();

    VirtualClock clock_;
    Machine machine_;
    InstalledMachine installed_{machine_};
    std::optional<int64_t> limit_ns_;
    PastExit past_exit_;
    bool time_up_ = false;
    std::vector<Observer*> observers_;
    std::vector<Observer*> sample_takers_;
    KeyboardSource* keys_ = nullptr;
    std::optional<ChipPipeline> pipeline_;  // while an observer takes samples
    FadeOut fade_;
    PitTime last_step_ = 0;  // the bus time of the latest step
};

}  // namespace bbsad
