// The door's byte stream of a whole show, recorded on the virtual clock: what
// a caller gets whose terminal says nothing of itself (80x25, ANSI-BBS, the
// control range drawn by printable look-alikes), over a line paced to a baud
// rate, with the line's idle time kept as no-op sequences (so that the
// stream played at that rate keeps the show's time). The same bytes on every
// run for a baud rate; --export-show writes them as an ANSImation.
#pragma once

#include <cstdint>
#include <string>

#include "host/offline.h"

namespace bbsad {

struct DoorShowStream {
    std::string bytes;  // everything the door sent, its modes taken and given back
    OfflineResult result;
    uint64_t frames_sent = 0;
    uint64_t frames_merged = 0;  // retraces whose changes waited for the line
};

DoorShowStream record_door_show(int bits_per_second);

}  // namespace bbsad
