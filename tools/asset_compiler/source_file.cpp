// Loading and decoding of asset sources, and the small word-level parsing that
// every source format shares.
#include "source_file.h"

#include <fstream>

#include "cp437/cp437.h"

namespace bbsad::asset_tools {

namespace {

// Decodes one line of UTF-8; returns false on a malformed sequence.
bool decode_utf8(std::string_view bytes, std::u32string& out) {
    // Cleared first because the caller reads `out` as this line alone. An empty input leaves it
    // empty and succeeds.
    out.clear();
    for (size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        int extra = 0;
        char32_t c = 0;
        // The high bits of the lead byte give the sequence length, and its low bits start the code
        // point. For C3 A9, C3 & 1F gives 3 with one byte to follow, and (3 << 6) | 29 gives E9.
        if (lead < 0x80) {
            c = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            c = lead & 0x1F;
            extra = 1;
        } else if ((lead & 0xF0) == 0xE0) {
            c = lead & 0x0F;
            extra = 2;
        } else if ((lead & 0xF8) == 0xF0) {
            c = lead & 0x07;
            extra = 3;
        } else {
            return false;
        }
        // i + extra is the index of the sequence's last byte, so a sequence cut off by the end of
        // the line is refused before the loop below reads past it.
        if (i + extra >= bytes.size() && extra > 0) return false;
        for (int k = 1; k <= extra; ++k) {
            const auto b = static_cast<unsigned char>(bytes[i + k]);
            if ((b & 0xC0) != 0x80) return false;
            c = (c << 6) | (b & 0x3F);
        }
        out += c;
        i += extra + 1;
    }
    return true;
}

}  // namespace

SourceFile::SourceFile(std::string name, std::string_view text) : name_(std::move(name)) {
    int number = 0;
    size_t start = 0;
    // Skipped lines still advance `number`, so a kept line carries its place in the file, not its
    // index in lines_. A final newline adds no extra line.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view raw = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        SourceLine line{number, {}};
        // Decoding comes before the comment test, so malformed bytes fail the file even inside a
        // comment.
        if (!decode_utf8(raw, line.text)) fail(number, "not valid UTF-8");
        // Only spaces count as blank, so a line holding just a tab goes on to the tab fault.
        // Skipping empty lines here also makes text[0] below valid.
        if (line.text.find_first_not_of(U' ') == std::u32string::npos) continue;
        if (line.text[0] == U'#') continue;
        if (line.text.find(U'\t') != std::u32string::npos)
            fail(number, "tab character (use spaces)");
        lines_.push_back(std::move(line));
    }
}

std::string read_source_text(const std::filesystem::path& path) {
    // A source is a few kilobytes; a file past this is no source.
    constexpr size_t longest = size_t(1) << 20;
    std::error_code error;
    // The error_code overload does not throw; a missing path gives false here and is reported when
    // the stream fails to open.
    if (std::filesystem::is_directory(path, error)) {
        throw AssetError(path.string() + ": is a folder, not a file");
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) throw AssetError(path.string() + ": cannot be read");
    // One byte more than the limit is asked for, so an oversized file shows itself without being
    // read whole.
    std::string text(longest + 1, '\0');
    in.read(text.data(), std::streamsize(text.size()));
    // A file shorter than the buffer sets eof and fail but not bad, so only bad() means a read
    // error; gcount() then gives the true length.
    if (in.bad()) throw AssetError(path.string() + ": cannot be read");
    text.resize(size_t(in.gcount()));
    if (text.size() > longest) {
        throw AssetError(path.string() + ": larger than 1 MiB, far more than any source");
    }
    return text;
}

SourceFile SourceFile::load(const std::filesystem::path& path) {
    return SourceFile(path.string(), read_source_text(path));
}

void SourceFile::fail(const SourceLine& line, const std::string& message) const {
    fail(line.number, message);
}

void SourceFile::fail(int line_number, const std::string& message) const {
    throw AssetError(name_ + ":" + std::to_string(line_number) + ": " + message);
}

void FaultList::throw_if_any() const {
    if (faults_.empty()) return;
    std::string all;
    for (const std::string& fault : faults_) all += (all.empty() ? "" : "\n") + fault;
    throw AssetError(all);
}

// Does not advance. Check at_end() first, since at() throws std::out_of_range, not an AssetError,
// past the last line.
const SourceLine& LineCursor::peek() const {
    return file_.lines().at(next_);
}

const SourceLine& LineCursor::take(const std::string& what_is_missing) {
    if (at_end()) {
        const int last = file_.lines().empty() ? 1 : file_.lines().back().number;
        file_.fail(last, "file ends where " + what_is_missing + " should follow");
    }
    // The reference points into the SourceFile, which must outlive both the cursor and the lines
    // taken from it.
    return file_.lines()[next_++];
}

std::vector<std::u32string> split_words(const std::u32string& text) {
    std::vector<std::u32string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == U' ') ++i;
        if (i >= text.size()) break;
        size_t end = text.find(U' ', i);
        if (end == std::u32string::npos) end = text.size();
        words.push_back(text.substr(i, end - i));
        i = end;
    }
    return words;
}

std::string narrow(const std::u32string& text) {
    std::string out;
    for (char32_t c : text) out += utf8(c);
    return out;
}

// At most four digits, leading zeros included, keep the value within FFFF. "1F" gives 31, or -1
// when max_value is 15; a "0x" prefix is refused.
int parse_hex(const std::u32string& word, int max_value) {
    if (word.empty() || word.size() > 4) return -1;
    int value = 0;
    for (char32_t c : word) {
        int digit = -1;
        if (c >= U'0' && c <= U'9') digit = static_cast<int>(c - U'0');
        if (c >= U'a' && c <= U'f') digit = static_cast<int>(c - U'a') + 10;
        if (c >= U'A' && c <= U'F') digit = static_cast<int>(c - U'A') + 10;
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value <= max_value ? value : -1;
}

// Six digits at most keep the value within 999999, so it cannot overflow. Signs are refused, which
// leaves -1 free to mean failure.
int parse_decimal(const std::u32string& word) {
    if (word.empty() || word.size() > 6) return -1;
    int value = 0;
    for (char32_t c : word) {
        if (c < U'0' || c > U'9') return -1;
        value = value * 10 + static_cast<int>(c - U'0');
    }
    return value;
}

}  // namespace bbsad::asset_tools
