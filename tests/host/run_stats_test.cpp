// The run's figures: printed by one printer, under either variable's name,
// and not at all without one.
#include "host/run_stats.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace bbsad {
namespace {

// Runs the stats printer with each of the two variables set in turn and then with neither, and
// compares standard error with the exact text. Both variables are cleared before each case, so
// neither the caller's environment nor the case before can decide the result.
TEST(RunStats, PrintedUnderEitherNameAndOnlyThen) {
    const std::vector<StatsPart> parts = {{"audio", "2 underruns"},
                                          {"window", "first frame 9.5 ms", /*own_line=*/true},
                                          {"door", "10 bytes in 1 frames"}};
    // The part marked own_line is second in the list, yet it prints on its own line after the
    // joined one.
    const struct {
        const char* variable;  // set to "1", or none
        std::string printed;
    } cases[] = {
        {"BBSAD_STATS",
         "bbsad: show: 4771 frames in 68.071 s; audio: 2 underruns; door: 10 bytes in 1 frames\n"
         "bbsad: window: first frame 9.5 ms\n"},
        {"BBSAD_AUDIO_STATS",
         "bbsad: show: 4771 frames in 68.071 s; audio: 2 underruns; door: 10 bytes in 1 frames\n"
         "bbsad: window: first frame 9.5 ms\n"},
        {nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variable != nullptr ? c.variable : "neither");
        ::unsetenv("BBSAD_STATS");
        ::unsetenv("BBSAD_AUDIO_STATS");
        if (c.variable != nullptr) ::setenv(c.variable, "1", 1);
        EXPECT_EQ(stats_wanted(), c.variable != nullptr);
        testing::internal::CaptureStderr();
        // 68'071'400'000 ns is 68.0714 s, printed with three decimals as 68.071.
        print_run_stats(4771, 68'071'400'000, parts);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.printed);
    }
    ::unsetenv("BBSAD_STATS");
}

}  // namespace
}  // namespace bbsad
