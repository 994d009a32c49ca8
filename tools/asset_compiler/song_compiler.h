// The song compiler: from the readable song source (instruments, patterns,
// order list) to the bytes of the module image.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "result/result.h"

namespace bbsad {

// The module image (11,590 bytes) for the song source, or an Error
// "FILE:LINE: message" with its line (or "FILE: message" for a fault of the
// song as a whole), FILE being `file_name`.
Result<std::vector<uint8_t>> compile_song(std::string_view source,
                                          std::string_view file_name = "song");

}  // namespace bbsad
