// A readable asset source: a UTF-8 text file split into numbered lines, with
// comments (lines starting with '#') and blank lines left out, and errors that
// name the file and the line so that a bad edit fails the build clearly.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace bbsad::asset_tools {

// A fault in an asset source; what() reads "file:line: message".
class AssetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The faults of lines that stand on their own (a page line, a text row), so
// that one run reports each of them, not only the first. A fault that breaks
// the file's structure still ends the file; what was found before it is kept.
class FaultList {
public:
    // Runs `check` for one line; an AssetError it throws is kept.
    template <class Check>
    void line(Check&& check) {
        try {
            check();
        } catch (const AssetError& e) {
            faults_.push_back(e.what());
        }
    }
    void add(const std::string& fault) { faults_.push_back(fault); }
    // Throws every fault kept, one a line, if there is any.
    void throw_if_any() const;

private:
    std::vector<std::string> faults_;
};

// The bytes of one source file: an AssetError naming it when it is a folder,
// cannot be read, or is far larger than any source (over 1 MiB).
std::string read_source_text(const std::filesystem::path& path);

struct SourceLine {
    int number = 0;       // 1-based line number in the file
    std::u32string text;  // the line's code points, end-of-line removed
};

class SourceFile {
public:
    SourceFile(std::string name, std::string_view utf8_text);
    static SourceFile load(const std::filesystem::path& path);

    const std::string& name() const { return name_; }
    // The meaningful lines: neither blank nor comments.
    const std::vector<SourceLine>& lines() const { return lines_; }

    [[noreturn]] void fail(const SourceLine& line, const std::string& message) const;
    [[noreturn]] void fail(int line_number, const std::string& message) const;

private:
    std::string name_;
    std::vector<SourceLine> lines_;
};

// Reads the meaningful lines of a SourceFile one by one.
class LineCursor {
public:
    explicit LineCursor(const SourceFile& file) : file_(file) {}

    bool at_end() const { return next_ >= file_.lines().size(); }
    const SourceLine& peek() const;
    // The next line; fails with `what_is_missing` at the end of the file.
    const SourceLine& take(const std::string& what_is_missing);
    const SourceFile& file() const { return file_; }

private:
    const SourceFile& file_;
    size_t next_ = 0;
};

// The line's first word and the rest, split at runs of spaces.
std::vector<std::u32string> split_words(const std::u32string& text);
std::string narrow(const std::u32string& text);            // as UTF-8
int parse_hex(const std::u32string& word, int max_value);  // -1 when not hex or too large
int parse_decimal(const std::u32string& word);             // -1 when not a number

}  // namespace bbsad::asset_tools
