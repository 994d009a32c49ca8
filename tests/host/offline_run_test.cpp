// The offline run as a driver: its steps, where it stops, and how long it
// lasts with and without a limit; what its observers are told, in which
// order, and an observer ending the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "host/front_end.h"
#include "host/offline.h"
#include "platform/timebase.h"

namespace bbsad {
namespace {

// Keeps every step, and whether the machine had reached it when told.
class StepLog final : public OfflineRun::Observer {
public:
    explicit StepLog(const Machine& machine) : machine_(machine) {}
    void advanced(PitTime bus_time) override {
        steps.push_back(bus_time);
        if (machine_.now() < bus_time) behind = true;
    }
    std::vector<PitTime> steps;
    bool behind = false;

private:
    const Machine& machine_;
};

struct LengthCase {
    const char* name;
    std::optional<double> seconds;
    OfflineRun::PastExit past_exit;
    bool finished;
    bool ends_at_limit;
};

// The show lasts about 68 s: 3 s stops it midway, 80 s lies past its end.
const LengthCase length_cases[] = {
    {"whole show", std::nullopt, OfflineRun::PastExit::stop, true, false},
    {"time up midway", 3.0, OfflineRun::PastExit::stop, false, true},
    {"time up midway, run on", 3.0, OfflineRun::PastExit::run_on, false, true},
    {"limit past the end", 80.0, OfflineRun::PastExit::stop, true, false},
    {"limit past the end, run on", 80.0, OfflineRun::PastExit::run_on, true, true},
};

TEST(OfflineRun, StepsMoveForwardAndTheRunEndsWhereItsLengthSays) {
    for (const LengthCase& c : length_cases) {
        SCOPED_TRACE(c.name);
        OfflineRun run(c.seconds, c.past_exit);
        StepLog log(run.machine());
        run.add_observer(&log);
        const OfflineResult result = run.run();

        EXPECT_EQ(result.finished, c.finished);
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_EQ(result.virtual_ns, run.clock().now_ns());
        if (c.ends_at_limit) {
            EXPECT_EQ(result.virtual_ns, int64_t(*c.seconds * 1e9));
        } else if (c.seconds) {
            EXPECT_LT(result.virtual_ns, int64_t(*c.seconds * 1e9));
        }
        ASSERT_GT(log.steps.size(), 100u);
        EXPECT_FALSE(log.behind) << "an observer was told of a step the machine had not reached";
        for (size_t i = 1; i < log.steps.size(); ++i) {
            ASSERT_LT(log.steps[i - 1], log.steps[i]) << "step " << i;
        }
        EXPECT_EQ(log.steps.back(), pit_of_ns(result.virtual_ns));
        // Port accesses after the last wait (the show's exit) move bus time on a little.
        EXPECT_GE(run.machine().now(), log.steps.back());
    }
}

// After the show the machine runs on under its owner's steps: the timer
// still ticks into whatever routine vector 8 holds, through the same machine.
TEST(OfflineRun, StepsAfterTheShowKeepTheTimerTicking) {
    OfflineRun run;
    StepLog log(run.machine());
    run.add_observer(&log);
    const OfflineResult result = run.run();
    ASSERT_TRUE(result.finished);
    const uint64_t interrupts = run.machine().interrupts_delivered();
    const size_t steps = log.steps.size();

    run.step_to(result.virtual_ns + 1'000'000'000);
    EXPECT_EQ(log.steps.size(), steps + 1);
    EXPECT_EQ(run.machine().now(), pit_of_ns(result.virtual_ns + 1'000'000'000));
    // The BIOS rate (18.2 Hz) once the player has stopped: about 18 in a second.
    EXPECT_GE(run.machine().interrupts_delivered(), interrupts + 17);
    EXPECT_LE(run.machine().interrupts_delivered(), interrupts + 20);
}

// Everything an observer is told, as one line per event: retraces with a
// digest of text memory, steps, register writes, sample blocks, the exit and
// the end.
class EventLog : public OfflineRun::Observer {
public:
    explicit EventLog(bool samples = false) : samples_(samples) {}

    void start() override { events.push_back("start"); }
    void on_retrace_begin(const TextDisplay& display) override {
        uint64_t digest = 1469598103934665603u;  // FNV-1a of text memory
        for (size_t i = 0; i < screen_size; ++i) {
            digest = (digest ^ display.memory()[i]) * 1099511628211u;
        }
        retraces.push_back(display.clock().now_ns());
        events.push_back("retrace " + std::to_string(display.clock().now_ns()) + " " +
                         std::to_string(digest));
    }
    void register_written(PitTime time, uint8_t reg, uint8_t value) override {
        writes.push_back({time, reg, value});
        events.push_back("write " + std::to_string(time));
    }
    bool takes_samples() const override { return samples_; }
    void samples(const int16_t* samples, size_t count) override {
        song.insert(song.end(), samples, samples + count);
        events.push_back("samples " + std::to_string(count));
    }
    void advanced(PitTime bus_time) override {
        events.push_back("step " + std::to_string(bus_time));
    }
    void show_exited(const TextDisplay& /*display*/, int64_t ns) override {
        exit_ns = ns;
        events.push_back("exit " + std::to_string(ns));
    }
    void run_ended(const Machine& machine, const OfflineResult& result) override {
        ended = result;
        end_bus = machine.now();
        events.push_back("end");
    }

    struct Write {
        PitTime time;
        uint8_t reg;
        uint8_t value;
        bool operator==(const Write&) const = default;
    };
    std::vector<std::string> events;
    std::vector<int64_t> retraces;
    std::vector<Write> writes;
    std::vector<int16_t> song;
    std::optional<int64_t> exit_ns;
    std::optional<OfflineResult> ended;
    PitTime end_bus = 0;

private:
    bool samples_;
};

TEST(OfflineRunObservers, TwoObserversOfOneRunAreToldTheSameInTheSameOrder) {
    OfflineRun run(std::nullopt, OfflineRun::PastExit::fade_out);
    EventLog first(/*samples=*/true);
    EventLog second(/*samples=*/true);
    run.add_observer(&first);
    run.add_observer(&second);
    const OfflineResult result = run.run();

    ASSERT_TRUE(result.finished);
    EXPECT_EQ(first.events, second.events);
    EXPECT_EQ(first.song, second.song);
    ASSERT_GT(first.retraces.size(), 4000u) << "the show lasts about 68 s at 70 frames a second";
    ASSERT_GT(first.writes.size(), 1000u);
    EXPECT_EQ(first.events.front(), "start");
    EXPECT_EQ(first.events.back(), "end");
    // The exit comes once, after the last retrace; the run goes on past it
    // (the song's fade) only in steps.
    ASSERT_TRUE(first.exit_ns);
    const auto exit = std::find(first.events.begin(), first.events.end(),
                                "exit " + std::to_string(*first.exit_ns));
    ASSERT_NE(exit, first.events.end());
    EXPECT_LE(first.retraces.back(), *first.exit_ns);
    for (auto event = exit + 1; event != first.events.end() - 1; ++event) {
        EXPECT_TRUE(event->starts_with("step ") || event->starts_with("samples ") ||
                    event->starts_with("write "))
            << *event;
    }
    // Each one is told the result run() returns.
    ASSERT_TRUE(first.ended);
    EXPECT_EQ(first.ended->virtual_ns, result.virtual_ns);
    EXPECT_EQ(first.ended->exit_code, result.exit_code);
    EXPECT_TRUE(first.ended->finished);
}

// The song's samples run up to the run's end: past the exit, 10 ms fading
// to silence; the samples come to every sample bus time of the run's steps.
TEST(OfflineRunObservers, PastTheExitTheSongFadesToSilenceWhereTheRunEnds) {
    OfflineRun run(std::nullopt, OfflineRun::PastExit::fade_out);
    EventLog log(/*samples=*/true);
    run.add_observer(&log);
    const OfflineResult result = run.run();
    ASSERT_TRUE(result.finished);
    ASSERT_TRUE(log.exit_ns);

    const uint64_t fade = stop_fade_samples();
    EXPECT_EQ(fade, 497u) << "10 ms at the chip's rate";
    EXPECT_EQ(log.song.size(), sample_at(pit_of_ns(result.virtual_ns)));
    const uint64_t exit_sample = sample_at(pit_of_ns(*log.exit_ns));
    ASSERT_EQ(log.song.size(), exit_sample + fade);
    // Something still sounds as the show exits; the fade's last sample is silent.
    bool sounding = false;
    for (uint64_t i = exit_sample - 500; i < exit_sample; ++i) sounding |= log.song[i] != 0;
    EXPECT_TRUE(sounding);
    EXPECT_EQ(log.song.back(), 0);
}

// The chip's writes do not depend on whether anyone renders its samples:
// the register log plays back to the audio file.
TEST(OfflineRunObservers, TheRegisterWritesAreTheSameWithAndWithoutTheSamples) {
    auto writes_of = [](bool samples) {
        OfflineRun run(20.0, OfflineRun::PastExit::fade_out);
        EventLog log(samples);
        run.add_observer(&log);
        EXPECT_TRUE(run.run().time_up);
        EXPECT_EQ(log.song.empty(), !samples);
        return log.writes;
    };
    const std::vector<EventLog::Write> without = writes_of(false);
    ASSERT_GT(without.size(), 1000u);
    EXPECT_EQ(writes_of(true), without);
}

// Ends the run with `code` at the first retrace, or the first step, at or
// after `at_ns`.
class Ender final : public OfflineRun::Observer {
public:
    Ender(int code, int64_t at_ns, bool at_retrace)
        : code_(code), at_ns_(at_ns), at_retrace_(at_retrace) {}
    void on_retrace_begin(const TextDisplay& display) override {
        if (at_retrace_ && display.clock().now_ns() >= at_ns_) throw FrontEndExit{code_};
    }
    void advanced(PitTime bus_time) override {
        if (!at_retrace_ && bus_time >= pit_of_ns(at_ns_)) throw FrontEndExit{code_};
    }

private:
    int code_;
    int64_t at_ns_;
    bool at_retrace_;
};

struct EndCase {
    const char* name;
    int64_t at_ns;  // 0: a millisecond past the show's exit
    bool at_retrace;
};

const EndCase end_cases[] = {
    {"at a retrace midway", 5'000'000'000, true},
    {"at a step midway", 5'000'000'000, false},
    {"at a step under the fade past the exit", 0, false},
};

TEST(OfflineRunObservers, AnObserverThatEndsTheRunEndsItThereWithItsCode) {
    const int64_t exit_ns = OfflineRun().run().virtual_ns;
    for (const EndCase& c : end_cases) {
        SCOPED_TRACE(c.name);
        const bool past_exit = c.at_ns == 0;
        const int64_t at_ns = past_exit ? exit_ns + 1'000'000 : c.at_ns;
        OfflineRun run(std::nullopt, OfflineRun::PastExit::fade_out);
        EventLog before;
        Ender ender(7, at_ns, c.at_retrace);
        EventLog after;
        run.add_observer(&before);
        run.add_observer(&ender);
        run.add_observer(&after);
        const OfflineResult result = run.run();

        EXPECT_EQ(result.exit_code, 7);
        EXPECT_EQ(result.finished, past_exit);
        EXPECT_FALSE(result.time_up);
        EXPECT_GE(result.virtual_ns, at_ns);
        EXPECT_LT(result.virtual_ns, at_ns + 20'000'000) << "within a frame or two of the moment";
        // Nothing ran after: the observer after the one that ended the run
        // was not told of the event that ended it, the one before was; both
        // were told the end, with the code.
        ASSERT_FALSE(after.events.empty());
        EXPECT_EQ(after.events.size() + 1, before.events.size());
        EXPECT_EQ(before.events.back(), "end");
        ASSERT_TRUE(before.ended);
        ASSERT_TRUE(after.ended);
        EXPECT_EQ(after.ended->exit_code, 7);
        EXPECT_EQ(after.exit_ns.has_value(), past_exit);
        ASSERT_FALSE(before.retraces.empty());
        EXPECT_LE(before.retraces.back(), result.virtual_ns);
    }
}

}  // namespace
}  // namespace bbsad
