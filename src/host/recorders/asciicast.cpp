// The asciicast v2 writer. Event times come from the display clock and never
// go backwards; the bytes of each event are the presenter's, so the same show
// gives the same file on every run.
#include "host/recorders/asciicast.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/vga/text_frame.h"

namespace bbsad {
namespace {

// Turns each changed screen into one line of the recording. At a retrace, and once more when the
// run ends, the presenter fills frame_, write_event wraps those bytes as a JSON array in line_,
// and write passes the line to the caller's stream. The first failure stays in error_ and turns
// later writes into no-ops, so the outcome can be asked for once, at the end.
constexpr char hex_digits[] = "0123456789abcdef";

}  // namespace

void append_json_escaped(std::string_view text, std::string& out) {
    for (const char ch : text) {
        // Where char is signed, a UTF-8 byte such as E2h would be negative and pass the test for
        // control bytes; as unsigned it is copied unchanged.
        const auto byte = uint8_t(ch);
        switch (ch) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    out += "\\u00";
                    // ESC (1Bh) ends in the digits 1 and b.
                    out += hex_digits[byte >> 4];
                    out += hex_digits[byte & 0x0F];
                } else {
                    out += ch;
                }
        }
    }
}

std::string asciicast_seconds(int64_t ns) {
    if (ns < 0) ns = 0;
    char text[32];
    // 1,250,000,000 ns gives 1 and 250,000. What is left below a microsecond is cut, not rounded.
    std::snprintf(text, sizeof text, "%lld.%06lld", static_cast<long long>(ns / 1'000'000'000),
                  static_cast<long long>(ns % 1'000'000'000 / 1'000));
    return text;
}

AsciicastRecorder::AsciicastRecorder(std::FILE* out)
    : out_(out), presenter_(ColorMode::truecolor, Viewport{}) {
    if (out_ == nullptr) {
        error_ = "no file to write to";
        return;
    }
    write(asciicast_header);
    write("\n");
}

void AsciicastRecorder::on_retrace_begin(const TextDisplay& display) {
    frame_.clear();
    presenter_.present(display.memory(), frame_);
    if (frame_.empty()) return;
    // Goes into the first frame that has bytes; retraces that give none leave the flag set.
    if (first_frame_) frame_.insert(0, "\x1b[?25l");  // the show runs with the cursor hidden
    first_frame_ = false;
    // Stamped with the beginning of the retrace: the moment the frame is on the display.
    write_event(retrace_begin_ns(frame_on_display(display.clock().now_ns())), frame_);
}

bool AsciicastRecorder::finish(const TextDisplay& display) {
    frame_.clear();
    presenter_.present(display.memory(), frame_);
    frame_ += "\x1b[";
    // The display counts from 0, the terminal from 1: row 24, column 0 becomes 25;1.
    frame_ += std::to_string(display.cursor_row() + 1);
    frame_ += ';';
    frame_ += std::to_string(display.cursor_column() + 1);
    frame_ += "H\x1b[?25h";
    write_event(display.clock().now_ns(), frame_);
    // stdio buffers the writes, so a full disk may show only at this flush.
    if (ok() && std::fflush(out_) != 0) {
        error_ = std::strerror(errno);
    }
    if (ok() && std::ferror(out_) != 0) error_ = "write error";
    return ok();
}

void AsciicastRecorder::run_ended(const Machine& machine, const OfflineResult& /*result*/) {
    finish(machine.display);
}

void AsciicastRecorder::write_event(int64_t ns, std::string_view data) {
    // A time earlier than the last event's is raised to it.
    last_ns_ = std::max(last_ns_, ns);
    line_ = "[";
    line_ += asciicast_seconds(last_ns_);
    line_ += ", \"o\", \"";
    append_json_escaped(data, line_);
    line_ += "\"]\n";
    write(line_);
}

void AsciicastRecorder::write(std::string_view bytes) {
    if (!ok()) return;
    if (std::fwrite(bytes.data(), 1, bytes.size(), out_) != bytes.size()) {
        error_ = std::strerror(errno);
    }
}

}  // namespace bbsad
