// The show on the virtual clock. Each move of the clock carries the machine's
// bus time along, so the timer interrupts (and the chip writes they make)
// happen at the same virtual instants on every run.
#include "host/offline.h"

#include "host/front_end.h"
#include "show/program_load.h"

namespace bbsad {

OfflineRun::OfflineRun(std::optional<double> seconds, PastExit past_exit)
    : machine_(clock_), past_exit_(past_exit) {
    if (seconds) limit_ns_ = int64_t(*seconds * 1e9);
    clock_.set_listener(this);
}

void OfflineRun::step_to(int64_t t) {
    const PitTime bus = pit_of_ns(t);
    machine_.run_until(bus);
    for (Observer* observer : observers_) observer->advanced(bus);
}

void OfflineRun::advanced(int64_t t) {
    if (limit_ns_ && t >= *limit_ns_) {
        step_to(*limit_ns_);
        time_up_ = true;
        throw FrontEndExit{0};  // the run ends the show where the time is up
    }
    step_to(t);
}

OfflineResult OfflineRun::run() {
    load_program_image();
    OfflineResult result;
    const ShowEnd end = run_show();
    result.exit_code = end.code;
    result.finished = end.show_exited;
    result.time_up = time_up_;
    if (time_up_) clock_.set_now(*limit_ns_);
    if (result.finished && past_exit_ == PastExit::run_on && limit_ns_ &&
        clock_.now_ns() < *limit_ns_) {
        step_to(*limit_ns_);
        clock_.set_listener(nullptr);
        clock_.wait_until_ns(*limit_ns_);
    }
    result.virtual_ns = clock_.now_ns();
    return result;
}

}  // namespace bbsad
