// The register log of the show on the virtual clock: the same bytes on every
// run, beginning with player_start's chip reset.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "host/offline.h"
#include "host/recorders/register_log.h"

namespace bbsad {
namespace {

std::string log_of_show(double seconds) {
    char* text = nullptr;
    size_t size = 0;
    std::FILE* stream = open_memstream(&text, &size);
    EXPECT_NE(stream, nullptr);
    RegisterLogWriter log(stream);
    OfflineRun run(seconds);
    run.add_observer(&log);
    run.run();  // its end renders the log up to the run's last sample
    EXPECT_EQ(std::fflush(stream), 0);
    EXPECT_EQ(std::ferror(stream), 0);
    std::fclose(stream);
    std::string script(text, size);
    std::free(text);
    return script;
}

TEST(OplLog, SameBytesOnEveryRunStartingWithTheChipReset) {
    const std::string first = log_of_show(3.0);
    const std::string second = log_of_show(3.0);
    EXPECT_EQ(first, second);

    std::istringstream lines(first);
    std::string line;
    std::getline(lines, line);  // the comment line
    std::vector<std::string> writes;
    uint64_t samples = 0;
    while (std::getline(lines, line)) {
        if (line.starts_with("w ")) {
            if (writes.size() < 13) writes.push_back(line);
        } else if (line.starts_with("s ")) {
            samples += std::stoull(line.substr(2));
        }
    }
    EXPECT_EQ(writes,
              (std::vector<std::string>{"w B8 00", "w B7 00", "w B6 00", "w B5 00", "w B4 00",
                                        "w B3 00", "w B2 00", "w B1 00", "w B0 00", "w BD C0",
                                        "w 01 00", "w 04 00", "w 08 00"}));
    // Three seconds of chip samples at 3,579,545 / 72 a second, to within one.
    EXPECT_NEAR(double(samples), 3.0 * 3579545.0 / 72.0, 1.0);
}

}  // namespace
}  // namespace bbsad
