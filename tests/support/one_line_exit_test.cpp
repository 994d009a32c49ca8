// The refusal check on a table of what programs say: each fault alone fails
// it, and the message names the fault.
#include "support/one_line_exit.h"

#include <gtest/gtest.h>

namespace bbsad {
namespace {

TEST(ExitsWithOneLine, FailsOnEachFaultAndNamesIt) {
    struct Case {
        const char* name;
        int status;
        const char* said;
        const char* contains;
        const char* fault;  // nullptr: passes
    };
    const Case cases[] = {
        {"as it should", 2, "bbsad: --seconds: 'x' is not a number\n", "'x'", nullptr},
        {"any text", 2, "bbsad: no\n", "", nullptr},
        {"other exit code", 1, "bbsad: no\n", "", "exit code 1, not 2"},
        {"two lines", 2, "bbsad: no\nbbsad: again\n", "", "2 lines, not one"},
        {"no new line", 2, "bbsad: no", "", "no whole line"},
        {"new line inside only", 2, "bbsad: no\nmore", "", "1 lines, not one"},
        {"nothing", 2, "", "", "no whole line"},
        {"other program", 2, "sh: no\n", "", "does not begin with \"bbsad: \""},
        {"other words", 2, "bbsad: no\n", "'x'", "does not say \"'x'\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const testing::AssertionResult result =
            exits_with_one_line(c.status, c.said, 2, "bbsad: ", c.contains);
        EXPECT_EQ(bool(result), c.fault == nullptr) << result.message();
        if (c.fault != nullptr) {
            EXPECT_NE(std::string(result.message()).find(c.fault), std::string::npos)
                << result.message();
        }
    }
}

}  // namespace
}  // namespace bbsad
