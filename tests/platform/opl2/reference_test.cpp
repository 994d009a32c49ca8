// The chip, and the plain model the equivalence test holds it to, against the
// reference vectors in tests/platform/opl2/reference/: every case's register script is
// rendered from power-on and compared with its expected output sample for
// sample. A case whose files are missing fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "plain_opl2.h"
#include "platform/opl2/register_script.h"
#include "support/read_file.h"

namespace bbsad {
namespace {

// The build has to define BBSAD_SOURCE_DIR; starting from it keeps the cases independent of the
// directory the test runs in.
const std::filesystem::path reference_dir =
    std::filesystem::path(BBSAD_SOURCE_DIR) / "tests" / "platform" / "opl2" / "reference";

// Every case, so that a file gone from the folder fails its case.
const std::vector<std::string> case_names = {"attack",
                                             "decay",
                                             "feedback-0",
                                             "feedback-1",
                                             "feedback-2",
                                             "feedback-3",
                                             "feedback-4",
                                             "feedback-5",
                                             "feedback-6",
                                             "feedback-7",
                                             "fm-depth",
                                             "ksl",
                                             "ksr",
                                             "lfo-deep",
                                             "lfo-shallow",
                                             "multiple",
                                             "nine-channels",
                                             "note-select",
                                             "percussive",
                                             "pitch-sweep",
                                             "random-00",
                                             "random-01",
                                             "random-02",
                                             "random-03",
                                             "release",
                                             "retrigger",
                                             "rhythm",
                                             "rhythm-off",
                                             "sine",
                                             "vibrato-top",
                                             "waveform-disabled",
                                             "waveform-enabled",
                                             "waveform-held"};

// One chip plays the whole script, so registers, phases and envelopes carry over from one samples
// command to the next, and a write takes effect with the samples rendered after it.
std::vector<int16_t> render_plain(const std::vector<ScriptCommand>& commands) {
    PlainOpl2 chip;
    std::vector<int16_t> samples;
    for (const ScriptCommand& command : commands) {
        if (command.kind == ScriptCommand::Kind::write) {
            chip.write(command.reg, command.value);
            continue;
        }
        size_t first = samples.size();
        // The pointer below is taken after the resize, which may move the buffer. A count of 0
        // leaves the size as it is, and render() then writes nothing.
        samples.resize(first + command.count);
        chip.render(samples.data() + first, command.count);
    }
    return samples;
}

// Walks the whole length and reports one failure with the first position, the number and the
// largest size of the differences, in place of a failure for each sample.
void expect_same(const std::string& what, const std::vector<int16_t>& actual,
                 const std::vector<int16_t>& expected) {
    // Unequal lengths stop here, before the loop indexes both vectors by the length of actual. The
    // ASSERT returns from this function alone, so the caller still goes on to its next comparison.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    size_t differing = 0;
    size_t first = 0;
    int largest = 0;
    for (size_t i = 0; i < actual.size(); ++i) {
        int difference = std::abs(actual[i] - expected[i]);
        if (difference == 0) continue;
        // differing is 0 just at the first mismatch, so first is set once: differences at samples
        // 5 and 9 leave first at 5 and differing at 2.
        if (differing++ == 0) first = i;
        largest = std::max(largest, difference);
    }
    // The message is evaluated on failure alone, when at least one sample differs, so
    // actual[first] exists; two empty vectors pass without reaching it.
    EXPECT_EQ(differing, 0u) << what << ": first difference at sample " << first << " (got "
                             << actual[first] << ", expected " << expected[first] << "), "
                             << differing << " samples differ, largest difference " << largest;
}

class ReferenceCase : public testing::TestWithParam<std::string> {};

TEST_P(ReferenceCase, MatchesEverySample) {
    const std::string& name = GetParam();
    const std::string text = read_file(reference_dir / (name + ".txt"));
    const std::vector<int16_t> expected = read_raw_samples(reference_dir / (name + ".raw"));
    ASSERT_FALSE(text.empty()) << "cannot read " << (reference_dir / (name + ".txt")).string();
    // Empty counts as unreadable, so a case cannot pass by comparing nothing with nothing.
    ASSERT_FALSE(expected.empty()) << "cannot read " << (reference_dir / (name + ".raw")).string();
    const auto script = parse_register_script(text);
    ASSERT_TRUE(script.ok()) << script.error().message;
    // Both are held to the same samples, and the name in the message tells which of the two
    // departed from them.
    expect_same(name + " on the chip", render_register_script(*script), expected);
    expect_same(name + " on the plain model", render_plain(*script), expected);
}

INSTANTIATE_TEST_SUITE_P(Vectors, ReferenceCase, testing::ValuesIn(case_names),
                         [](const testing::TestParamInfo<std::string>& row) {
                             std::string name = row.param;
                             // gtest wants letters, digits and underscores in a test name:
                             // feedback-0 shows as feedback_0, while GetParam() keeps the hyphen
                             // that the file names use. Two cases differing just in hyphen and
                             // underscore would clash.
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
}  // namespace bbsad
