// Parsing and playing register scripts. A line is blank, a comment starting
// with "#", "w RR VV" (register and value in hex, each at most FFh) or "s N"
// (a decimal count of samples); anything else is an error naming the line.
#include "platform/opl2/register_script.h"

#include <array>
#include <istream>

#include "platform/opl2/opl2.h"

namespace bbsad {

namespace {

// Turns script text into ScriptCommand values and feeds them to an Opl2. The whole-text parser and
// the line-at-a-time reader both go through parse_line, so they accept the same grammar, and both
// report failures through line_error with lines counted from 1. On playback a write goes straight
// to the chip, while a sample count makes the chip render blocks that are handed to a sink.
// Commands must be played in script order, because a write can only affect samples rendered after
// it.
constexpr std::string_view blanks = " \t\r\v\f";

// A line's first words, and how many it has, counted up to one more than a command takes
// (enough to tell a line with too many), without an allocation per line.
struct Words {
    std::array<std::string_view, 4> word;
    size_t count = 0;
    bool empty() const { return count == 0; }
    size_t size() const { return count; }
    std::string_view front() const { return word[0]; }
    std::string_view operator[](size_t i) const { return word[i]; }
};

// The words are views into `line`, so they are valid only as long as its text. Since "\r" counts
// as a blank, "w 20 01\r" from a CRLF file still gives three words. No word is ever empty, which
// lets the parsers call front() on one unchecked.
Words split_words(std::string_view line) {
    Words words;
    size_t pos = 0;
    while (words.count < words.word.size()) {
        pos = line.find_first_not_of(blanks, pos);
        if (pos == std::string_view::npos) break;
        size_t end = line.find_first_of(blanks, pos);
        if (end == std::string_view::npos) end = line.size();
        words.word[words.count++] = line.substr(pos, end - pos);
        pos = end;
    }
    return words;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string quoted(std::string_view word) {
    return "\"" + std::string(word) + "\"";
}

// Parses a register or value byte; on failure returns the reason.
std::optional<std::string> parse_hex_byte(std::string_view word, const char* what, uint8_t& out) {
    uint32_t value = 0;
    for (char c : word) {
        int digit = hex_digit(c);
        if (digit < 0) return std::string(what) + " " + quoted(word) + " is not hexadecimal";
        value = value * 16 + static_cast<uint32_t>(digit);
        // For "12345" the value reaches 1234h, then 12345h, and is held at FFFFh; a further digit
        // gives at most FFFFFh, far inside 32 bits. Leading zeros do no harm: "0020" is 20h.
        if (value > 0xFFFF) value = 0xFFFF;  // large enough to report, small enough not to wrap
    }
    if (value > 0xFF) return std::string(what) + " " + quoted(word) + " is above FFh";
    out = static_cast<uint8_t>(value);
    return std::nullopt;
}

std::optional<std::string> parse_count(std::string_view word, uint32_t& out) {
    if (word.front() == '-') return "sample count " + quoted(word) + " is negative";
    std::string_view digits = word.front() == '+' ? word.substr(1) : word;
    // Catches a lone "+", which would otherwise pass the loop untouched and count as 0.
    if (digits.empty()) return "sample count " + quoted(word) + " is not a decimal number";
    uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return "sample count " + quoted(word) + " is not a decimal number";
        value = value * 10 + static_cast<uint64_t>(c - '0');
        // Tested after every digit, so the value multiplied by ten is never above the limit,
        // however long the word.
        if (value > max_script_samples) return "sample count " + quoted(word) + " is too large";
    }
    out = static_cast<uint32_t>(value);
    return std::nullopt;
}

// Appends one command on success and nothing for a blank line, a comment or an error. A comment
// must start the line: "w 20 01 # x" splits into four words and is refused.
std::optional<std::string> parse_line(std::string_view line, std::vector<ScriptCommand>& commands) {
    Words words = split_words(line);
    if (words.empty() || words.front().front() == '#') return std::nullopt;
    std::string_view command = words.front();
    if (command == "w") {
        if (words.size() != 3) return "expected \"w RR VV\" (register and value in hex)";
        ScriptCommand write;
        if (auto error = parse_hex_byte(words[1], "register", write.reg)) return error;
        if (auto error = parse_hex_byte(words[2], "value", write.value)) return error;
        commands.push_back(write);
        return std::nullopt;
    }
    if (command == "s") {
        if (words.size() != 2) return "expected \"s N\" (a decimal sample count)";
        ScriptCommand samples{.kind = ScriptCommand::Kind::samples};
        if (auto error = parse_count(words[1], samples.count)) return error;
        commands.push_back(samples);
        return std::nullopt;
    }
    return "unknown command " + quoted(command) + " (expected w, s or a # comment)";
}

Error line_error(size_t line_number, const std::string& what) {
    return Error{"line " + std::to_string(line_number) + ": " + what, Error::Kind::failed,
                 line_number};
}

}  // namespace

// The first bad line ends the parse, and the commands gathered before it are dropped.
Result<std::vector<ScriptCommand>> parse_register_script(std::string_view text) {
    std::vector<ScriptCommand> commands;
    size_t line_number = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        ++line_number;
        if (auto error = parse_line(text.substr(pos, end - pos), commands)) {
            return line_error(line_number, *error);
        }
        // Steps over the newline; after a last line without one, `pos` passes the end and the loop
        // stops. A final newline adds no extra line.
        pos = end + 1;
    }
    return commands;
}

RegisterScriptReader::RegisterScriptReader(std::istream& in) : in_(in) {}

// An empty optional means the stream gave no more lines. Blank and comment lines are skipped but
// still counted, so error positions match the text. `commands_` is cleared for each line, so
// front() is that line's command.
Result<std::optional<ScriptCommand>> RegisterScriptReader::next() {
    while (std::getline(in_, line_)) {
        ++line_number_;
        commands_.clear();
        if (auto error = parse_line(line_, commands_)) return line_error(line_number_, *error);
        if (!commands_.empty()) return std::optional<ScriptCommand>(commands_.front());
    }
    return std::optional<ScriptCommand>();
}

void play_register_command(Opl2& chip, const ScriptCommand& command,
                           const std::function<void(std::span<const int16_t>)>& sink) {
    if (command.kind == ScriptCommand::Kind::write) {
        chip.write(command.reg, command.value);
        return;
    }
    // A count of 10000 reaches the sink as 4096, 4096 and 1808 samples, and a count of 0 never
    // calls it. Each span points into this one buffer, which the next block overwrites, so a sink
    // must copy what it keeps.
    std::array<int16_t, 4096> block;
    uint32_t left = command.count;
    while (left > 0) {
        size_t n = left < block.size() ? left : block.size();
        chip.render(block.data(), n);
        sink(std::span<const int16_t>(block.data(), n));
        left -= static_cast<uint32_t>(n);
    }
}

void play_register_script(Opl2& chip, std::span<const ScriptCommand> commands,
                          const std::function<void(std::span<const int16_t>)>& sink) {
    for (const ScriptCommand& command : commands) play_register_command(chip, command, sink);
}

// Each call starts with its own chip, so no register writes carry over from an earlier script. The
// whole output is held in memory and grows with the sum of the sample counts.
std::vector<int16_t> render_register_script(std::span<const ScriptCommand> commands) {
    Opl2 chip;
    std::vector<int16_t> out;
    play_register_script(chip, commands, [&out](std::span<const int16_t> samples) {
        out.insert(out.end(), samples.begin(), samples.end());
    });
    return out;
}

}  // namespace bbsad
