// Register scripts: a text list of OPL2 register writes ("w RR VV", hex) and
// sample counts to render ("s N", decimal), with "#" comment lines and blank
// lines. The parser reads a whole script into commands or names the first bad
// line, the reader reads one a line at a time from a stream; the player runs the
// commands on a chip and hands the samples on in blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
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

// Reads a script from a stream a line at a time, holding one line: next() gives the next
// command (blank and comment lines passed over), nothing at the end of the stream, or the
// error of the first bad line, as parse_register_script would. A stream that fails to read
// ends the script there: look at the stream for that.
class RegisterScriptReader {
public:
    explicit RegisterScriptReader(std::istream& in);
    Result<std::optional<ScriptCommand>> next();

private:
    std::istream& in_;
    std::string line_;
    std::vector<ScriptCommand> commands_;  // the line's command, when it has one
    size_t line_number_ = 0;
};

// Runs one command on the chip: a write, or samples handed to the sink in blocks of at
// most 4096.
void play_register_command(Opl2& chip, const ScriptCommand& command,
                           const std::function<void(std::span<const int16_t>)>& sink);

// Runs the commands on the chip in order; the rendered samples go to the sink
// in blocks of at most 4096.
void play_register_script(Opl2& chip, std::span<const ScriptCommand> commands,
                          const std::function<void(std::span<const int16_t>)>& sink);

// Renders the commands on a chip fresh from power-on and returns every sample.
std::vector<int16_t> render_register_script(std::span<const ScriptCommand> commands);

}  // namespace bbsad
