// How a program refuses: an exit code, and one line on its standard error.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace bbsad {

// Passes where `status` is `code` and `said` is exactly one line (a single new
// line, at its end) that begins with `begins` and contains `contains`; the
// failure names all that differs and shows what was said.
//   EXPECT_TRUE(exits_with_one_line(r.exit_code, r.out, 2, "bbsad: ", "--seconds"));
testing::AssertionResult exits_with_one_line(int status, std::string_view said, int code,
                                             std::string_view begins,
                                             std::string_view contains = "");

}  // namespace bbsad
