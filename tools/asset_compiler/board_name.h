// A board's name put into an advert's sources: drawn in the closing screen's
// logo in the logo's own block letters, and written in the closing screen's
// last row and in the credit line. The sources stay plain text.
#pragma once

#include <string>
#include <string_view>

#include "result/result.h"

namespace bbsad::asset_tools {

// The logo's pixel columns that hold the name (3 to 76 of its 80).
inline constexpr int logo_name_columns = 74;

// The name in the logo's letters as pixel rows of the logo's legend ('.'
// blank, 'g' green, 'G' light green), 16 rows of `logo_name_columns`, the
// name centred: the big letters (ten pixels high) where it fits, else the
// small ones (eight high). An Error (of kind usage) when the name has a
// character the letters lack, or does not fit even in the small letters:
// it says how many of its characters would.
Result<std::string> logo_lettering(std::string_view name);

// The built-in sources with `name` for the board's: closing.txt with the name
// in the logo and in its last row, credit.txt with it in the credit line.
struct NamedSources {
    std::string closing;
    std::string credit;
};
Result<NamedSources> name_the_board(std::string_view name, std::string_view closing_source,
                                    std::string_view credit_source);

}  // namespace bbsad::asset_tools
