// The register log: every register write of an offline run (it observes the
// run) as a register script ("w RR VV" lines, "s N" lines between them), so
// that each write stands at the chip sample its bus time falls in, up to the
// sample where the run ends.
#pragma once

#include <cstdint>
#include <cstdio>

#include "host/offline.h"
#include "platform/timebase.h"

namespace bbsad {

class RegisterLogWriter final : public OfflineRun::Observer {
public:
    // Writes to stream, which the caller opens and closes.
    explicit RegisterLogWriter(std::FILE* stream);

    void write(PitTime time, uint8_t reg, uint8_t value);

    // Renders up to the sample of end_time. False if the stream has failed.
    bool finish(PitTime end_time);

    void register_written(PitTime time, uint8_t reg, uint8_t value) override {
        write(time, reg, value);
    }
    // finish() at the machine's bus time; the stream's owner sees a failure.
    void run_ended(const Machine& machine, const OfflineResult& /*result*/) override {
        finish(machine.now());
    }

    uint64_t writes() const { return writes_; }

private:
    void emit_samples_up_to(uint64_t sample);

    std::FILE* stream_;
    uint64_t sample_ = 0;  // samples rendered so far
    uint64_t writes_ = 0;
};

}  // namespace bbsad
