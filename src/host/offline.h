// The show on the virtual clock: one thread, no waiting, the same bytes on
// every run. An OfflineRun owns the clock and the machine, which stays
// installed for the run's lifetime (so steps after the show, with the timer
// still ticking, work as during it); whoever records the run attaches to the
// machine (a display observer, a chip) or observes the run's steps, and reads
// the machine once the run is over. Serves --record, --render-audio,
// --opl-log, --screenshot, asset-preview and the tests.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "host/clocks.h"
#include "platform/chip_pipeline.h"
#include "platform/machine.h"
#include "platform/timebase.h"

namespace bbsad {

struct OfflineResult {
    int exit_code = 0;       // the code the show exited with
    bool finished = false;   // true when the show reached its own end
    bool time_up = false;    // true when the run's time ran out first
    int64_t virtual_ns = 0;  // virtual time when it stopped
};

class OfflineRun final : private VirtualClock::Listener {
public:
    // Told at every step of the run, after the machine's bus time has
    // reached the step's instant. A step happens inside one of the show's
    // waits; an observer may take its time there (a front end that paces
    // the run yields to its own loop) and the show goes on when it returns.
    class Observer {
    public:
        virtual ~Observer() = default;
        virtual void advanced(PitTime bus_time) = 0;
    };

    // What happens when the show exits before `seconds`.
    enum class PastExit {
        stop,    // the run ends with the show
        run_on,  // the clock and the machine go on to `seconds` (a fixed length)
    };

    // `seconds`: stop after this much virtual time (none: when the show ends).
    explicit OfflineRun(std::optional<double> seconds = std::nullopt,
                        PastExit past_exit = PastExit::stop);
    OfflineRun(const OfflineRun&) = delete;
    OfflineRun& operator=(const OfflineRun&) = delete;

    VirtualClock& clock() { return clock_; }
    Machine& machine() { return machine_; }
    const Machine& machine() const { return machine_; }
    void add_observer(Observer* observer) { observers_.push_back(observer); }

    // Loads the program image and runs show_main on the machine until the
    // show exits or the time is up. Once per run.
    OfflineResult run();

    // One step: carries the machine's bus time to t (nanoseconds of virtual
    // time) and tells the observers. The clock takes each step as the show
    // waits; the run also takes one to the limit; after the run, its owner
    // may take more (a file that runs on past the show's exit).
    void step_to(int64_t t);

private:
    void advanced(int64_t t) override;

    VirtualClock clock_;
    Machine machine_;
    InstalledMachine installed_{machine_};
    std::optional<int64_t> limit_ns_;
    PastExit past_exit_;
    bool time_up_ = false;
    std::vector<Observer*> observers_;
};

// Renders a chip pipeline's samples along with a run: at every step, every
// sample that begins before the step's bus time goes to
// `consume(const int16_t*, size_t)`.
template <class Consumer>
class PipelineRender final : public OfflineRun::Observer {
public:
    PipelineRender(ChipPipeline& pipeline, Consumer consume)
        : pipeline_(pipeline), consume_(std::move(consume)) {}
    void advanced(PitTime bus_time) override { pipeline_.advance_to(bus_time, consume_); }

private:
    ChipPipeline& pipeline_;
    Consumer consume_;
};

}  // namespace bbsad
