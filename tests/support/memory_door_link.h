// A caller's connection in memory, for the tests and the benchmarks: it keeps
// what was sent, takes at most `budget` bytes until the budget is topped up
// again (a slow link; unlimited by default), hands out queued keys, and hangs
// up when told.
#pragma once

#include <algorithm>
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

#include "host/door/door_link.h"

namespace bbsad::test {

class MemoryDoorLink final : public DoorLink {
public:
    static constexpr size_t unlimited = std::numeric_limits<size_t>::max();

    long send(std::string_view bytes) override {
        if (output_gone) return -1;
        const size_t n = std::min(bytes.size(), budget);
        if (budget != unlimited) budget -= n;
        sent.append(bytes.substr(0, n));
        return long(n);
    }
    bool receive(std::string& into) override {
        into += keys;
        keys.clear();
        return !input_closed;
    }
    bool output_closed() const override { return output_gone; }
    bool wait_writable(int /*timeout_ms*/) override {
        if (budget == 0) budget = refill;  // time passes for the link only
        return budget > 0;
    }
    bool wait_readable(int /*timeout_ms*/) override { return !keys.empty() || input_closed; }

    std::string sent;
    std::string keys;  // delivered at the next receive
    size_t budget = unlimited;
    size_t refill = unlimited;  // what wait_writable tops the budget up to
    bool input_closed = false;
    bool output_gone = false;
};

}  // namespace bbsad::test
