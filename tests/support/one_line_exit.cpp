#include "support/one_line_exit.h"

#include <algorithm>

namespace bbsad {

testing::AssertionResult exits_with_one_line(int status, std::string_view said, int code,
                                             std::string_view begins, std::string_view contains) {
    std::string faults;
    const auto fault = [&faults](const std::string& text) {
        faults += (faults.empty() ? "" : "; ") + text;
    };
    if (status != code) {
        fault("exit code " + std::to_string(status) + ", not " + std::to_string(code));
    }
    const auto lines = std::count(said.begin(), said.end(), '\n');
    if (lines != 1 || said.back() != '\n') {
        fault(lines == 0 ? "no whole line" : std::to_string(lines) + " lines, not one");
    }
    if (!said.starts_with(begins)) fault("does not begin with \"" + std::string(begins) + "\"");
    if (said.find(contains) == std::string_view::npos) {
        fault("does not say \"" + std::string(contains) + "\"");
    }
    if (faults.empty()) return testing::AssertionSuccess();
    return testing::AssertionFailure() << faults << "; it said: \"" << said << "\"";
}

}  // namespace bbsad
