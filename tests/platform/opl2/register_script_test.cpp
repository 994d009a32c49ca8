// The register-script parser: what a well-formed script becomes, and a table
// of malformed scripts with the line and the complaint each must give; the
// line-at-a-time reader gives the same commands and the same errors.
#include "platform/opl2/register_script.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <sstream>
#include <string>

namespace bbsad {
namespace {

using Kind = ScriptCommand::Kind;

// The reader's commands for a text, or its error.
Result<std::vector<ScriptCommand>> read_by_lines(const std::string& text) {
    std::istringstream in(text);
    RegisterScriptReader reader(in);
    std::vector<ScriptCommand> commands;
    while (true) {
        // There are three outcomes: an error, an empty optional at the end of the text, or a
        // command. The first test below is on the Result, has_value() on the optional inside it.
        auto command = reader.next();
        // Commands read before the fault are dropped; the caller gets the error alone.
        if (!command) return command.error();
        if (!command->has_value()) return commands;
        commands.push_back(**command);
    }
}

// The script mixes forms the parser has to accept: a CRLF ending, leading spaces and a tab,
// one-digit and lower-case hex, and a last line without a newline. A count of 0 stays a command of
// its own.
TEST(RegisterScript, ParsesWritesCountsCommentsAndBlankLines) {
    const auto script = parse_register_script(
        "# header\n"
        "w 01 20\r\n"
        "\n"
        "   w B0 2d\n"
        "\tw 4 f\n"
        "s 0\n"
        "  # indented comment\n"
        "s 49716");
    ASSERT_TRUE(script.ok()) << script.error().message;
    std::vector<ScriptCommand> expected = {
        {Kind::write, 0x01, 0x20, 0}, {Kind::write, 0xB0, 0x2D, 0}, {Kind::write, 0x04, 0x0F, 0},
        {Kind::samples, 0, 0, 0},     {Kind::samples, 0, 0, 49716},
    };
    EXPECT_EQ(*script, expected);
}

// The texts include the endings where reading by lines could part from parsing the whole: no text,
// comments alone, a blank last line and a last line without a newline.
TEST(RegisterScript, TheReaderGivesTheParsersCommands) {
    for (const std::string text :
         {"# header\nw 01 20\r\n\n   w B0 2d\n\tw 4 f\ns 0\n  # c\ns 49716", "",
          "\n\n# only comments\n", "s 7\n\n", "w 20 01"}) {
        const auto parsed = parse_register_script(text);
        const auto read = read_by_lines(text);
        ASSERT_TRUE(parsed.ok() && read.ok()) << text;
        EXPECT_EQ(*read, *parsed) << text;
    }
}

TEST(RegisterScript, EmptyScriptHasNoCommands) {
    const auto script = parse_register_script("");
    ASSERT_TRUE(script.ok());
    EXPECT_TRUE(script->empty());
}

struct BadScript {
    const char* name;
    const char* text;
    // Counted from 1, with comments and blank lines included: a comment, a blank line and then a
    // bad write give 3.
    size_t line;
    const char* complaint;  // a part of the message
};

// gtest finds this by argument-dependent lookup and prints the row's name instead of the struct's
// bytes.
void PrintTo(const BadScript& c, std::ostream* os) {
    *os << c.name;
}

class MalformedScript : public testing::TestWithParam<BadScript> {};

TEST_P(MalformedScript, NamesTheLineAndTheFault) {
    const BadScript& c = GetParam();
    const auto script = parse_register_script(c.text);
    ASSERT_FALSE(script.ok());
    EXPECT_EQ(script.error().line, c.line);
    EXPECT_NE(script.error().message.find(c.complaint), std::string::npos)
        << "message: " << script.error().message;
    // rfind with position 0 can match at the start alone, so a result of 0 means the message
    // begins with the line prefix.
    EXPECT_EQ(script.error().message.rfind("line " + std::to_string(c.line) + ": ", 0), 0u);
    const auto read = read_by_lines(c.text);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().line, c.line);
    // The whole message is compared, so the reader needs no complaint check of its own.
    EXPECT_EQ(read.error().message, script.error().message);
}

// Each name becomes part of a test name, so it has to be unique and made of letters, digits and
// underscores. The trailing_comment row pins down that # after a command is an extra word, not a
// comment.
INSTANTIATE_TEST_SUITE_P(
    Errors, MalformedScript,
    testing::Values(
        BadScript{"unknown_command", "w 01 00\nx 12\n", 2, "unknown command \"x\""},
        BadScript{"uppercase_command", "W 01 00\n", 1, "unknown command"},
        BadScript{"bad_hex_register", "# c\n\nw G1 00\n", 3, "register \"G1\" is not hexadecimal"},
        BadScript{"bad_hex_value", "w 01 0x20\n", 1, "value \"0x20\" is not hexadecimal"},
        BadScript{"register_above_ff", "s 1\nw 100 00\n", 2, "register \"100\" is above FFh"},
        BadScript{"value_above_ff", "w 20 1FF\n", 1, "value \"1FF\" is above FFh"},
        BadScript{"negative_count", "s 10\ns -5\n", 2, "sample count \"-5\" is negative"},
        BadScript{"count_not_decimal", "s 1A\n", 1, "not a decimal number"},
        BadScript{"count_too_large", "s 99999999999\n", 1, "too large"},
        BadScript{"write_missing_value", "w 20\n", 1, "expected \"w RR VV\""},
        BadScript{"write_extra_word", "w 20 01 02\n", 1, "expected \"w RR VV\""},
        BadScript{"samples_missing_count", "s\n", 1, "expected \"s N\""},
        BadScript{"trailing_comment", "s 5 # five\n", 1, "expected \"s N\""}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace bbsad
