// The show as an asciicast v2 recording: a header line, then one output event
// for every retrace at which the screen changed, each holding the terminal
// bytes that the presenter makes for a 24-bit colour 80x25 terminal. An
// observer of an offline run; the last event is written where the run ends.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "host/ansi/presenter.h"
#include "host/offline.h"
#include "platform/text_display.h"

namespace bbsad {

// The header line, without its newline.
inline constexpr std::string_view asciicast_header = R"({"version": 2, "width": 80, "height": 25})";

// `text` as the body of a JSON string: quote, backslash and control bytes
// escaped, everything else (UTF-8 included) as it stands.
void append_json_escaped(std::string_view text, std::string& out);

// Nanoseconds as seconds with six decimals ("1.250000"), whatever the locale.
std::string asciicast_seconds(int64_t ns);

class AsciicastRecorder final : public OfflineRun::Observer {
public:
    // Writes the header at once. `out` stays the caller's, to close and check.
    explicit AsciicastRecorder(std::FILE* out);

    // Presents text memory at the display clock's time; an event if it changed.
    void on_retrace_begin(const TextDisplay& display) override;

    // The last event: the final text memory, then the cursor at the display's
    // cursor position and shown. Flushes; false if any write failed.
    bool finish(const TextDisplay& display);
    // The run is over: finish() with its display.
    void run_ended(const Machine& machine, const OfflineResult& result) override;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }  // why the first write failed

private:
    void write_event(int64_t ns, std::string_view data);
    void write(std::string_view bytes);

    std::FILE* out_;
    Presenter presenter_;
    std::string frame_;
    std::string line_;
    int64_t last_ns_ = 0;
    bool first_frame_ = true;
    std::string error_;
};

}  // namespace bbsad
