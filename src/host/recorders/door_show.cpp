// The door on the virtual clock into memory, paced as a modem line.
#include "host/recorders/door_show.h"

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

}  // namespace

DoorShowStream record_door_show(int bits_per_second) {
    OfflineRun run;
    RecordedLink recorded;
    PacedDoorLink line(recorded, bits_per_second, run.clock());
    DoorHost host(line, run.machine().keyboard);
    run.machine().display.set_observer(&host);
    run.machine().keyboard.set_source(&host);
    host.start();
    DoorShowStream stream;
    stream.result = run.run();
    if (stream.result.finished) host.finish(run.machine().display);
    run.machine().display.set_observer(nullptr);
    run.machine().keyboard.set_source(nullptr);
    stream.bytes = std::move(recorded.sent);
    stream.frames_sent = host.frames_sent();
    stream.frames_merged = host.frames_merged();
    return stream;
}

}  // namespace bbsad
