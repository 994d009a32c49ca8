// The offline run as a driver: its steps, where it stops, and how long it
// lasts with and without a limit.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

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

}  // namespace
}  // namespace bbsad
