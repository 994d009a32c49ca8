// The show on the virtual clock. Each move of the clock carries the machine's
// bus time along, so the timer interrupts (and the chip writes they make)
// happen at the same virtual instants on every run. The run stands between
// the machine and its observers: it is the display's observer, the chip on
// the AdLib ports (in front of the pipeline, when the samples are rendered)
// and the keyboard's source, and tells every observer in turn.
#include "host/offline.h"

#include <algorithm>

#include "host/front_end.h"
#include "show/program_load.h"

namespace bbsad {

namespace {

// The first nanosecond whose bus time lies in the sample after a fade that
// begins at `first_sample`, or the limit if that comes first.
int64_t fade_end_ns(uint64_t first_sample, std::optional<int64_t> limit_ns) {
    const PitTime bus_end = pit_time_of_sample(first_sample + stop_fade_samples());
    const auto end = int64_t((bus_end * 1'000'000'000 + pit_hz - 1) / pit_hz);
    if (limit_ns && end > *limit_ns) return *limit_ns;
    return end;
}

}  // namespace

OfflineRun::OfflineRun(std::optional<double> seconds, PastExit past_exit)
    : machine_(clock_), past_exit_(past_exit) {
    if (seconds) limit_ns_ = int64_t(*seconds * 1e9);
    clock_.set_listener(this);
}

OfflineRun::~OfflineRun() {
    machine_.display.set_observer(nullptr);
    machine_.keyboard.set_source(nullptr);
    if (machine_.opl.chip() == this) machine_.opl.set_chip(nullptr);
}

void OfflineRun::step_to(int64_t t) {
    const PitTime bus = pit_of_ns(t);
    if (pipeline_) {
        pipeline_->advance_to(bus, [this](const int16_t* samples, size_t count) {
            const int16_t* sounding = fade_.apply(samples, count);
            for (Observer* observer : sample_takers_) observer->samples(sounding, count);
        });
    } else {
        machine_.run_until(bus);
    }
    last_step_ = bus;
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

void OfflineRun::on_retrace_begin(const TextDisplay& display) {
    for (Observer* observer : observers_) observer->on_retrace_begin(display);
}

void OfflineRun::on_text_mode_set(const TextDisplay& display) {
    for (Observer* observer : observers_) observer->on_text_mode_set(display);
}

void OfflineRun::write(PitTime time, uint8_t reg, uint8_t value) {
    if (pipeline_) pipeline_->write(time, reg, value);
    for (Observer* observer : observers_) observer->register_written(time, reg, value);
}

uint8_t OfflineRun::status(PitTime time) {
    return pipeline_ ? pipeline_->status(time) : 0;
}

void OfflineRun::run_past_exit() {
    // Each step with the clock at its instant, as the show's waits take them.
    const auto step = [this](int64_t t) {
        clock_.set_now(std::max(clock_.now_ns(), t));
        step_to(t);
    };
    if (past_exit_ == PastExit::fade_out) {
        // On to where the song's fade ends, from the sample the show stopped in.
        fade_.begin(stop_fade_samples());
        step(fade_end_ns(sample_at(last_step_), limit_ns_));
        if (limit_ns_) step(*limit_ns_);
    } else if (past_exit_ == PastExit::run_on && limit_ns_ && clock_.now_ns() < *limit_ns_) {
        step(*limit_ns_);
    }
}

OfflineResult OfflineRun::run() {
    load_program_image();
    for (Observer* observer : observers_) {
        if (observer->takes_samples()) sample_takers_.push_back(observer);
    }
    if (!sample_takers_.empty()) pipeline_.emplace(machine_);
    machine_.opl.set_chip(this);
    machine_.display.set_observer(this);
    machine_.keyboard.set_source(keys_);

    OfflineResult result;
    const ShowEnd end = run_show([this] {
        for (Observer* observer : observers_) observer->start();
    });
    result.exit_code = end.code;
    result.finished = end.show_exited;
    result.time_up = time_up_;
    if (time_up_) clock_.set_now(*limit_ns_);
    if (result.finished) {
        try {
            for (Observer* observer : observers_) {
                observer->show_exited(machine_.display, clock_.now_ns());
            }
            run_past_exit();
        } catch (const FrontEndExit& exit) {
            result.exit_code = exit.code;  // an observer ended the run past the show
        }
    }
    // No show runs from here on; the chip stays, for steps after the run.
    machine_.display.set_observer(nullptr);
    machine_.keyboard.set_source(nullptr);
    result.virtual_ns = clock_.now_ns();
    for (Observer* observer : observers_) observer->run_ended(machine_, result);
    return result;
}

}  // namespace bbsad
