// The door on the virtual clock into memory, paced as a modem line.
#include "host/recorders/door_show.h"

#include <string_view>

#include "host/door/door_host.h"
#include "host/door/line_pacer.h"

namespace bbsad {

namespace {

// A caller's connection that takes everything and says nothing: the line's
// pace comes from the PacedDoorLink in front of it.
class RecordedLink final : public DoorLink {
public:
    long send(std::string_view bytes) override {
        sent.append(bytes);
        return long(bytes.size());
    }
    bool receive(std::string& /*into*/) override { return true; }
    bool output_closed() const override { return false; }
    bool wait_writable(int /*timeout_ms*/) override { return true; }
    bool wait_readable(int /*timeout_ms*/) override { return false; }

    std::string sent;
};

// A byte sequence that changes nothing on the caller's screen: the cursor,
// hidden for the whole show, hidden again.
constexpr std::string_view no_op = "\x1b[?25l";

// The door on the run: the host observes the run as it observes a live one,
// with the stream kept in the show's time. Where the line stood idle (the
// door had sent everything and nothing had changed), the stream carries
// no-op sequences for as long at the line's speed. So the byte at which each
// frame begins is the instant the caller saw it, at the line's speed, and a
// viewer that plays the file at that speed shows the show in its own time.
class DoorOnRun final : public OfflineRun::Observer {
public:
    DoorOnRun(DoorHost& host, const PacedDoorLink& line, std::string& stream)
        : host_(host), line_(line), stream_(stream) {}

    void start() override { host_.start(); }

    void on_retrace_begin(const TextDisplay& display) override {
        const int64_t now = display.clock().now_ns();
        if (host_.caught_up() && line_.pacer().backlog(now) == 0) {
            // The bytes a line of this speed carries from the start to now.
            const int64_t carried = now * line_.pacer().bits_per_second() /
                                    (int64_t(LinePacer::bits_per_byte) * 1'000'000'000);
            while (int64_t(stream_.size() + no_op.size()) <= carried) stream_ += no_op;
        }
        host_.on_retrace_begin(display);
    }

    void run_ended(const Machine& machine, const OfflineResult& result) override {
        if (result.finished) host_.finish(machine.display);
    }

private:
    DoorHost& host_;
    const PacedDoorLink& line_;
    std::string& stream_;
};

}  // namespace

DoorShowStream record_door_show(int bits_per_second) {
    OfflineRun run;
    RecordedLink recorded;
    PacedDoorLink line(recorded, bits_per_second, run.clock());
    DoorHost host(line, run.machine().keyboard);
    DoorOnRun door(host, line, recorded.sent);
    run.add_observer(&door);
    run.set_keys(&host);
    DoorShowStream stream;
    stream.result = run.run();
    stream.bytes = std::move(recorded.sent);
    stream.frames_sent = host.frames_sent();
    stream.frames_merged = host.frames_merged();
    return stream;
}

}  // namespace bbsad
