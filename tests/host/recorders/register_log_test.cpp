// The register log: the script it writes for a few writes at known bus times,
// and a stream that fails.
#include "host/recorders/register_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace bbsad {
namespace {

TEST(RegisterLog, EachWriteStandsAtTheSampleOfItsTime) {
    char* text = nullptr;
    size_t size = 0;
    std::FILE* stream = open_memstream(&text, &size);
    ASSERT_NE(stream, nullptr);
    RegisterLogWriter log(stream);
    log.write(0, 0x01, 0x00);
    log.write(20, 0xbd, 0xc0);        // still sample 0 (one sample is 24 clocks)
    log.write(1'193'182, 0xA0, 0x5);  // one second: sample 49,715 (49,715.9 a second)
    log.write(1'193'183, 0xB0, 0x2D);
    EXPECT_TRUE(log.finish(2 * 1'193'182));  // two seconds: sample 99,431
    std::fclose(stream);
    EXPECT_EQ(std::string(text, size),
              "# OPL2 register script: 'w RR VV' writes register RR with VV (hex); "
              "'s N' renders N samples\n"
              "w 01 00\n"
              "w BD C0\n"
              "s 49715\n"
              "w A0 05\n"
              "w B0 2D\n"
              "s 49716\n");
    EXPECT_EQ(log.writes(), 4u);
    std::free(text);
}

TEST(RegisterLog, ReportsAStreamThatFailed) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    std::FILE* stream = std::fopen("/dev/full", "w");
    ASSERT_NE(stream, nullptr);
    RegisterLogWriter log(stream);
    log.write(0, 0x20, 0x01);
    EXPECT_FALSE(log.finish(3'000'000));
    std::fclose(stream);
}

}  // namespace
}  // namespace bbsad
