// The song compiler: reads the tracker-like song source (header line,
// instrument blocks, patterns of rows and cells, order list) and lays out the
// module image byte for byte. Every fault is reported with the source line.
#include "song_compiler.h"

#include <array>
#include <cstring>
#include <map>
#include <optional>

#include "assets/asset_block.h"
#include "player/module_layout.h"

namespace bbsad {

namespace {

// Byte of the Instrument record that each named register field fills.
struct RegisterField {
    std::string_view name;
    OperatorBytes bytes;
};
constexpr std::array<RegisterField, 5> operator_fields = {{
    {"flags", instrument_characteristic_bytes},  // 20h: tremolo, vibrato, sustain, KSR, multiple
    {"level", instrument_level_bytes},           // 40h: key scale level, output level
    {"attack_decay", instrument_attack_decay_bytes},        // 60h
    {"sustain_release", instrument_sustain_release_bytes},  // 80h
    {"wave", instrument_waveform_bytes},                    // E0h
}};

constexpr std::array<std::string_view, 12> semitone_names = {"C-", "C#", "D-", "D#", "E-", "F-",
                                                             "F#", "G-", "G#", "A-", "A#", "B-"};

// A compile fault; `line` is 1-based, 0 for faults of the song as a whole.
struct SongError {
    size_t line;
    std::string message;
};

[[noreturn]] void fail(size_t line, std::string message) {
    throw SongError{line, std::move(message)};
}

// Source text in a message: control characters as \xHH, so that a faulty
// file cannot drive the terminal the message goes to, and no more than the
// first 32 bytes (to the end of the character there) of a long word.
std::string quoted(std::string_view text) {
    constexpr size_t longest = 32;
    static constexpr char hex_digits[] = "0123456789ABCDEF";
    std::string out = "'";
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (i >= longest && (byte & 0xC0) != 0x80) {
            out += "...";
            break;
        }
        if (byte < 0x20 || byte == 0x7F) {
            out += "\\x";
            out += hex_digits[byte >> 4];
            out += hex_digits[byte & 0xF];
        } else {
            out += char(byte);
        }
    }
    return out + "'";
}

std::optional<uint32_t> parse_hex(std::string_view text) {
    if (text.empty() || text.size() > 8) return std::nullopt;
    uint32_t value = 0;
    for (char c : text) {
        uint32_t digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<uint32_t>(c - '0');
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<uint32_t>(c - 'A' + 10);
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<uint32_t>(c - 'a' + 10);
        } else {
            return std::nullopt;
        }
        value = value << 4 | digit;
    }
    return value;
}

// A hex number of exactly `digits` digits, else a fault naming `what`.
uint32_t hex_or_fail(std::string_view text, size_t digits, size_t line, std::string_view what) {
    auto value = parse_hex(text);
    if (!value || text.size() != digits) {
        fail(line, "bad hex " + quoted(text) + " for " + std::string(what) + " (expected " +
                       std::to_string(digits) + " hex digits)");
    }
    return *value;
}

std::vector<std::string_view> split_words(std::string_view text) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
        if (i > start) words.push_back(text.substr(start, i - start));
    }
    return words;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

bool is_empty_field(std::string_view text) {
    return !text.empty() && (text.find_first_not_of('.') == std::string_view::npos ||
                             text.find_first_not_of('-') == std::string_view::npos);
}

struct SourceLine {
    size_t number;
    std::string_view text;  // comment and surrounding blanks removed
};

struct Instrument {
    size_t line = 0;
    std::array<uint8_t, instrument_size> record{};
};

struct Pattern {
    size_t line = 0;
    std::vector<std::array<uint8_t, pattern_cell_size>> cells;  // row-major
    size_t rows = 0;
};

class SongCompiler {
public:
    explicit SongCompiler(std::string_view source) { split_lines(source); }

    std::vector<uint8_t> compile() {
        size_t i = 0;
        while (i < lines_.size()) {
            const SourceLine& line = lines_[i];
            auto words = split_words(line.text);
            if (words[0] == "header") {
                read_header(line);
                ++i;
            } else if (words[0] == "instrument") {
                i = read_instrument(i);
            } else if (words[0] == "pattern") {
                i = read_pattern(i);
            } else if (words[0] == "order") {
                read_order(line, words);
                ++i;
            } else {
                fail(line.number, "unknown directive " + quoted(words[0]) +
                                      " (expected header, instrument, pattern or order)");
            }
        }
        check_references();
        return lay_out();
    }

private:
    void split_lines(std::string_view source) {
        size_t number = 0;
        while (!source.empty()) {
            ++number;
            size_t end = source.find('\n');
            std::string_view text = source.substr(0, end);
            source.remove_prefix(end == std::string_view::npos ? source.size() : end + 1);
            if (size_t comment = text.find(';'); comment != std::string_view::npos) {
                text = text.substr(0, comment);
            }
            text = trim(text);
            if (!text.empty()) lines_.push_back({number, text});
        }
    }

    void read_header(const SourceLine& line) {
        if (header_line_) fail(line.number, "a second header line");
        std::string_view rest = trim(line.text.substr(std::strlen("header")));
        if (rest.size() < 2 || rest.front() != '"' || rest.back() != '"') {
            fail(line.number, "the header text must stand in double quotes");
        }
        rest = rest.substr(1, rest.size() - 2);
        if (rest.size() != header_text_size) {
            fail(line.number, "the header text must be " + std::to_string(header_text_size) +
                                  " characters, not " + std::to_string(rest.size()));
        }
        for (size_t blank : header_blank_columns) {
            if (rest[blank] != ' ') {
                fail(line.number, "header column " + std::to_string(blank) + " must be a blank");
            }
        }
        for (const HeaderField& field : header_hex_fields) {
            std::string_view digits = rest.substr(field.offset, field.digits);
            if (digits.find_first_not_of("0123456789ABCDEF") != std::string_view::npos) {
                fail(line.number, "header column " + std::to_string(field.offset) + ": bad hex " +
                                      quoted(digits) + " (upper-case hex digits only)");
            }
        }
        channels_ =
            (*parse_hex(rest.substr(header_channels_field.offset, header_channels_field.digits)) +
             1) &
            0xFF;
        instrument_count_ = *parse_hex(
            rest.substr(header_instruments_field.offset, header_instruments_field.digits));
        if (channels_ == 0) fail(line.number, "the header's channel field FF gives no channels");
        // With these the timer's count never leaves the range the register wait
        // of opl_write needs, and the player could wait for ever.
        const uint32_t divisor = *parse_hex(
            rest.substr(header_timer_divisor_field.offset, header_timer_divisor_field.digits));
        if (divisor >= 1 && divisor < 512) {
            fail(line.number,
                 "header column 28: a timer divisor from 0001 to 01FF is too fast "
                 "for the player (0000 or 0200 to FFFF)");
        }
        header_text_ = rest;
        header_line_ = line.number;
    }

    void require_header(size_t line) const {
        if (!header_line_) fail(line, "the header line must come before instruments and patterns");
    }

    size_t read_instrument(size_t index) {
        const SourceLine& head = lines_[index];
        require_header(head.number);
        auto words = split_words(head.text);
        if (words.size() < 2) fail(head.number, "instrument needs a number");
        uint32_t number = hex_or_fail(words[1], 2, head.number, "the instrument number");
        if (number == 0 || number > instrument_count_) {
            fail(head.number, "instrument " + std::string(words[1]) + " is outside the header's " +
                                  std::to_string(instrument_count_) + " instruments (01 to " +
                                  hex_byte(instrument_count_) + ")");
        }
        if (auto it = instruments_.find(number); it != instruments_.end()) {
            fail(head.number, "instrument " + std::string(words[1]) +
                                  " is already defined on line " + std::to_string(it->second.line));
        }
        Instrument instrument;
        instrument.line = head.number;
        instrument.record[instrument_type_byte] = loaded_instrument_type;
        size_t name_start =
            static_cast<size_t>(words[1].data() - head.text.data()) + words[1].size();
        std::string_view rest = trim(head.text.substr(name_start));
        if (!rest.empty()) {
            if (rest.size() < 2 || rest.front() != '"' || rest.back() != '"') {
                fail(head.number, "the instrument name must stand in double quotes");
            }
            rest = rest.substr(1, rest.size() - 2);
            if (rest.size() > instrument_name_size) {
                fail(head.number, "the instrument name is longer than " +
                                      std::to_string(instrument_name_size) + " characters");
            }
            std::memcpy(instrument.record.data(), rest.data(), rest.size());
        }

        bool has_modulator = false, has_carrier = false, has_connection = false;
        size_t i = index + 1;
        for (; i < lines_.size(); ++i) {
            const SourceLine& line = lines_[i];
            auto fields = split_words(line.text);
            if (fields[0] == "modulator" || fields[0] == "carrier") {
                bool modulator = fields[0] == "modulator";
                bool& seen = modulator ? has_modulator : has_carrier;
                if (seen) fail(line.number, "a second " + std::string(fields[0]) + " line");
                seen = true;
                read_operator(line, fields, modulator, instrument);
            } else if (fields[0].starts_with("feedback_connection") ||
                       fields[0].starts_with("type")) {
                for (std::string_view field : fields) {
                    auto [name, value] = name_value(line.number, field);
                    if (name == "feedback_connection") {
                        if (has_connection) fail(line.number, "feedback_connection given twice");
                        has_connection = true;
                        instrument.record[instrument_feedback_connection_byte] =
                            static_cast<uint8_t>(hex_or_fail(value, 2, line.number, name));
                    } else if (name == "type") {
                        instrument.record[instrument_type_byte] =
                            static_cast<uint8_t>(hex_or_fail(value, 2, line.number, name));
                    } else {
                        fail(line.number, "unknown instrument field " + quoted(name));
                    }
                }
            } else {
                break;
            }
        }
        if (!has_modulator || !has_carrier || !has_connection) {
            fail(head.number,
                 "instrument " + std::string(words[1]) +
                     " needs a modulator line, a carrier line and feedback_connection");
        }
        instruments_.emplace(number, instrument);
        return i;
    }

    static std::pair<std::string_view, std::string_view> name_value(size_t line,
                                                                    std::string_view field) {
        size_t equals = field.find('=');
        if (equals == std::string_view::npos) {
            fail(line, "expected name=value, not " + quoted(field));
        }
        return {field.substr(0, equals), field.substr(equals + 1)};
    }

    static void read_operator(const SourceLine& line, const std::vector<std::string_view>& fields,
                              bool modulator, Instrument& instrument) {
        std::array<bool, operator_fields.size()> seen{};
        for (size_t f = 1; f < fields.size(); ++f) {
            auto [name, value] = name_value(line.number, fields[f]);
            size_t k = 0;
            while (k < operator_fields.size() && operator_fields[k].name != name) ++k;
            if (k == operator_fields.size()) {
                fail(line.number, "unknown operator field " + quoted(name) +
                                      " (flags, level, attack_decay, sustain_release, wave)");
            }
            if (seen[k]) fail(line.number, std::string(name) + " given twice");
            seen[k] = true;
            size_t byte =
                modulator ? operator_fields[k].bytes.modulator : operator_fields[k].bytes.carrier;
            instrument.record[byte] =
                static_cast<uint8_t>(hex_or_fail(value, 2, line.number, name));
        }
        for (size_t k = 0; k < operator_fields.size(); ++k) {
            if (!seen[k]) {
                fail(line.number, std::string(fields[0]) + " is missing " +
                                      std::string(operator_fields[k].name));
            }
        }
    }

    size_t read_pattern(size_t index) {
        const SourceLine& head = lines_[index];
        require_header(head.number);
        auto words = split_words(head.text);
        if (words.size() != 2) fail(head.number, "pattern needs exactly one number");
        uint32_t number = hex_or_fail(words[1], 2, head.number, "the pattern number");
        if (auto it = patterns_.find(number); it != patterns_.end()) {
            fail(head.number, "pattern " + std::string(words[1]) + " is already defined on line " +
                                  std::to_string(it->second.line));
        }
        Pattern pattern;
        pattern.line = head.number;
        size_t i = index + 1;
        for (; i < lines_.size(); ++i) {
            const SourceLine& line = lines_[i];
            if (line.text[0] < '0' || line.text[0] > '9') break;
            read_row(line, pattern);
        }
        if (pattern.rows != pattern_rows) {
            fail(head.number, "pattern " + std::string(words[1]) + " has " +
                                  std::to_string(pattern.rows) + " rows, not " +
                                  std::to_string(pattern_rows));
        }
        patterns_.emplace(number, std::move(pattern));
        return i;
    }

    void read_row(const SourceLine& line, Pattern& pattern) {
        size_t digits = line.text.find_first_not_of("0123456789");
        std::string_view row_text = line.text.substr(0, digits);
        if (row_text.size() != 2) {
            fail(line.number, "row number " + quoted(row_text) + " must have two digits");
        }
        size_t row = static_cast<size_t>(row_text[0] - '0') * 10 + (row_text[1] - '0');
        if (row != pattern.rows) {
            fail(line.number, "row " + std::string(row_text) + " out of order: expected row " +
                                  std::to_string(pattern.rows));
        }
        if (row >= pattern_rows) fail(line.number, "more than 64 rows in the pattern");
        std::string_view rest = digits == std::string_view::npos ? "" : line.text.substr(digits);
        size_t cells = 0;
        while (true) {
            size_t bar = rest.find('|');
            std::string_view cell_text = rest.substr(0, bar);
            pattern.cells.push_back(read_cell(line.number, cells, cell_text));
            ++cells;
            if (bar == std::string_view::npos) break;
            rest.remove_prefix(bar + 1);
        }
        if (cells != channels_) {
            fail(line.number, "row " + std::string(row_text) + " has " + std::to_string(cells) +
                                  " cells, the header gives " + std::to_string(channels_) +
                                  " channels");
        }
        ++pattern.rows;
    }

    std::array<uint8_t, pattern_cell_size> read_cell(size_t line, size_t cell,
                                                     std::string_view text) {
        auto fields = split_words(text);
        std::string where = "cell " + std::to_string(cell) + ": ";
        if (fields.size() != 3) {
            fail(line, where + "expected note, instrument and effect, not " + quoted(trim(text)));
        }
        std::array<uint8_t, pattern_cell_size> bytes{};
        bytes[cell_note_byte] = parse_note(line, where, fields[0]);
        if (!is_empty_field(fields[1])) {
            uint32_t instrument = hex_or_fail(fields[1], 2, line, where + "the instrument");
            if (instrument == 0) fail(line, where + "instrument 00 (write .. for none)");
            bytes[cell_instrument_byte] = static_cast<uint8_t>(instrument);
            instrument_uses_.emplace_back(line, instrument);
        }
        if (!is_empty_field(fields[2])) {
            uint32_t effect = hex_or_fail(fields[2], 3, line, where + "the effect");
            bytes[cell_effect_byte] = static_cast<uint8_t>(effect >> 8);
            bytes[cell_parameter_byte] = static_cast<uint8_t>(effect & 0xFF);
        }
        return bytes;
    }

    static uint8_t parse_note(size_t line, const std::string& where, std::string_view text) {
        if (is_empty_field(text)) return 0;
        if (text.size() == 3 && text[2] >= '0' && text[2] <= '7') {
            for (size_t s = 0; s < semitone_names.size(); ++s) {
                if (text.substr(0, 2) == semitone_names[s]) {
                    return static_cast<uint8_t>(1 + 16 * (text[2] - '0') + s);
                }
            }
        }
        fail(line, where + "unknown note " + quoted(text) +
                       " (expected C-0 to B-7 with # for sharps, or --- for none)");
    }

    void read_order(const SourceLine& line, const std::vector<std::string_view>& words) {
        if (order_line_) fail(line.number, "a second order line");
        if (words.size() < 2) fail(line.number, "the order list is empty");
        if (words.size() - 1 > order_table_size) {
            fail(line.number, "the order list holds more than 256 positions");
        }
        for (size_t w = 1; w < words.size(); ++w) {
            order_.push_back(
                static_cast<uint8_t>(hex_or_fail(words[w], 2, line.number, "a pattern number")));
        }
        order_line_ = line.number;
    }

    void check_references() const {
        if (!header_line_) fail(0, "the song has no header line");
        if (!order_line_) fail(0, "the song has no order line");
        for (auto [line, instrument] : instrument_uses_) {
            if (!instruments_.contains(instrument)) {
                fail(line, "instrument " + hex_byte(instrument) + " is not defined");
            }
        }
        for (uint8_t pattern : order_) {
            if (!patterns_.contains(pattern)) {
                fail(*order_line_, "the order list names pattern " + hex_byte(pattern) +
                                       ", which is not defined");
            }
        }
        size_t expected = 0;
        for (const auto& [number, pattern] : patterns_) {
            if (number != expected) {
                fail(pattern.line, "patterns must be numbered from 00 without gaps: expected " +
                                       hex_byte(expected));
            }
            ++expected;
        }
    }

    std::vector<uint8_t> lay_out() const {
        size_t pattern_bytes = pattern_rows * pattern_cell_size * channels_;
        size_t size = module_header_size + order_table_size + instrument_size * instrument_count_ +
                      pattern_bytes * patterns_.size();
        if (size != module_image_size) {
            fail(0, "the song makes a module image of " + std::to_string(size) +
                        " bytes; its region holds " + std::to_string(module_image_size));
        }
        std::vector<uint8_t> image(size, 0);
        std::memcpy(image.data(), header_text_.data(), header_text_.size());
        std::memset(image.data() + header_text_size, ' ', header_padding_size);
        image[header_text_size + header_padding_size] = header_end_of_file;
        std::memcpy(image.data() + order_table_offset, order_.data(), order_.size());
        for (const auto& [number, instrument] : instruments_) {
            size_t offset = module_header_size + order_table_size + instrument_size * (number - 1);
            std::memcpy(image.data() + offset, instrument.record.data(), instrument_size);
        }
        size_t patterns_offset =
            module_header_size + order_table_size + instrument_size * instrument_count_;
        for (const auto& [number, pattern] : patterns_) {
            uint8_t* out = image.data() + patterns_offset + pattern_bytes * number;
            for (const auto& cell : pattern.cells) {
                std::memcpy(out, cell.data(), pattern_cell_size);
                out += pattern_cell_size;
            }
        }
        return image;
    }

    static std::string hex_byte(size_t value) {
        constexpr char digits[] = "0123456789ABCDEF";
        return {digits[(value >> 4) & 0xF], digits[value & 0xF]};
    }

    std::vector<SourceLine> lines_;
    std::optional<size_t> header_line_;
    std::string_view header_text_;
    size_t channels_ = 0;
    size_t instrument_count_ = 0;
    std::map<uint32_t, Instrument> instruments_;
    std::map<uint32_t, Pattern> patterns_;
    std::vector<std::pair<size_t, uint32_t>> instrument_uses_;
    std::vector<uint8_t> order_;
    std::optional<size_t> order_line_;
};

}  // namespace

Result<std::vector<uint8_t>> compile_song(std::string_view source, std::string_view file_name) {
    try {
        return SongCompiler(source).compile();
    } catch (const SongError& e) {
        return Error{std::string(file_name) + (e.line == 0 ? "" : ":" + std::to_string(e.line)) +
                         ": " + e.message,
                     Error::Kind::failed, e.line};
    }
}

}  // namespace bbsad
