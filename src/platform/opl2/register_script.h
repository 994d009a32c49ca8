// Register scripts: a text list of OPL2 register writes ("w RR VV", hex) and
// sample counts to render ("s N", decimal), with "#" comment lines and blank
// lines. The parser reads a whole script into commands or names the first bad
// line; the player runs the commands on a chip and hands the samples on in blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "result/result.h"

namespace bbsad {

class Opl2;

struct ScriptCommand {
    enum class Kind : uint8_t { write, samples };
    Kind kind = Kind::write;
    uint8_t reg = 0;
    uint8_t value = 0;
    uint32_t count = 0;  // samples to render, for Kind::samples
    bool operator==(const ScriptCommand&) const = default;
};

// The largest count one "s" line may ask for (about a day of output).
constexpr uint32_t max_script_samples = 0xFFFFFFFFu;

// The commands of a script, or an Error "line N: what is wrong" with its line.
Result<std::vector<ScriptCommand>> parse_register_script(std::string_view text);

// Runs the commands on the chip in order; the rendered samples go to the sink
// in blocks of at most 4096.
void play_register_script(Opl2& chip, std::span<const ScriptCommand> commands,
                          const std::function<void(std::span<const int16_t>)>& sink);

// Renders the commands on a chip fresh from power-on and returns every sample.
std::vector<int16_t> render_register_script(std::span<const ScriptCommand> commands);

}  // namespace bbsad
