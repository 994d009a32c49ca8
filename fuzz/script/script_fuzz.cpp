// Any text through the register script parser. A script that parses must give
// the same commands again when written back as "w RR VV" and "s N" lines and
// parsed once more. A script that fails must name a line it has, with a
// message: the lines before it parse, and that line alone fails.
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "common/fuzz_check.h"
#include "platform/opl2/register_script.h"

namespace bbsad::fuzz {
namespace {

std::string write_script(const std::vector<ScriptCommand>& commands) {
    std::string text;
    char line[32];
    for (const ScriptCommand& c : commands) {
        if (c.kind == ScriptCommand::Kind::write) {
            std::snprintf(line, sizeof line, "w %02X %02X\n", c.reg, c.value);
        } else {
            std::snprintf(line, sizeof line, "s %" PRIu32 "\n", c.count);
        }
        text += line;
    }
    return text;
}

// The offset of line n (1-based) of text, or npos where text has fewer lines.
size_t line_start(std::string_view text, size_t n) {
    size_t pos = 0;
    for (size_t line = 1; line < n; ++line) {
        pos = text.find('\n', pos);
        if (pos == std::string_view::npos) return pos;
        ++pos;
    }
    return pos < text.size() ? pos : std::string_view::npos;
}

void check(std::string_view text) {
    const auto parsed = parse_register_script(text);
    if (parsed.ok()) {
        for (const ScriptCommand& c : *parsed) {
            if (c.kind == ScriptCommand::Kind::write) {
                require(c.count == 0, "a write command carries a sample count");
            } else {
                require(c.reg == 0 && c.value == 0, "a samples command carries a write");
            }
        }
        const auto again = parse_register_script(write_script(*parsed));
        require(again.ok(), "a written-back script does not parse");
        require(*again == *parsed, "a written-back script gives other commands");
        return;
    }

    const Error& error = parsed.error();
    const std::string prefix = "line " + std::to_string(error.line) + ": ";
    require(error.message.rfind(prefix, 0) == 0, "the message does not begin with its line");
    require(error.message.size() > prefix.size(), "an error without a message");
    require(error.line >= 1, "an error names line 0");
    const size_t start = line_start(text, error.line);
    require(start != std::string_view::npos, "an error names a line the script does not have");
    require(parse_register_script(text.substr(0, start)).ok(),
            "the lines before the one named do not parse");
    const size_t end = text.find('\n', start);
    const auto alone = parse_register_script(text.substr(start, end - start));
    require(!alone.ok() && alone.error().line == 1 &&
                alone.error().message == "line 1: " + error.message.substr(prefix.size()),
            "the line named does not fail alone with the same message");
}

}  // namespace
}  // namespace bbsad::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    bbsad::fuzz::check(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
