// Any sequence of register writes through the OPL2: the input is a run of
// three-byte steps (register, value, then up to 63 samples to render after
// the write). The samples must be the same on a chip fresh from power-on and
// on one that played other writes and was reset; the status register shows
// only its three flags besides bits 1 and 2, which always read 1; and a chip whose operators were
// never keyed on (no key-on bit in B0h-B8h, no drum bits in BDh, no CSM in 08h) stays silent.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/fuzz_check.h"
#include "platform/opl2/opl2.h"

namespace bbsad::fuzz {
namespace {

constexpr size_t step_size = 3;
constexpr uint8_t samples_mask = 0x3F;

bool may_key_on(uint8_t reg, uint8_t value) {
    if (reg >= 0xB0 && reg <= 0xB8) return (value & 0x20) != 0;
    if (reg == 0xBD) return (value & 0x20) != 0 && (value & 0x1F) != 0;  // rhythm and a drum
    if (reg == 0x08) return (value & 0x80) != 0;
    return false;
}

struct Run {
    std::vector<int16_t> samples;
    std::vector<uint8_t> status;
    bool keyed = false;
};

void play(Opl2& chip, const uint8_t* data, size_t size, Run& run) {
    for (size_t at = 0; at + step_size <= size; at += step_size) {
        const uint8_t reg = data[at];
        const uint8_t value = data[at + 1];
        const size_t count = data[at + 2] & samples_mask;
        chip.write(reg, value);
        run.keyed = run.keyed || may_key_on(reg, value);
        const size_t first = run.samples.size();
        run.samples.resize(first + count);
        chip.render(run.samples.data() + first, count);
        const uint8_t status = chip.status();
        require((status & 0x1F) == 0x06,
                "status shows bits other than IRQ, the timer flags and bits 1 and 2 set");
        require(((status & 0x80) != 0) == ((status & 0x60) != 0),
                "status IRQ bit does not follow the timer flags");
        run.status.push_back(status);
        if (!run.keyed) {
            for (size_t i = first; i < run.samples.size(); ++i) {
                require(run.samples[i] == 0, "sound from a chip that was never keyed on");
            }
        }
    }
}

}  // namespace
}  // namespace bbsad::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace bbsad::fuzz;
    bbsad::Opl2 fresh;
    Run first;
    play(fresh, data, size, first);

    // The same steps again on a chip that played them backwards first, then was reset.
    bbsad::Opl2 reused;
    std::vector<uint8_t> reversed(data, data + size);
    std::reverse(reversed.begin(), reversed.end());
    Run scratch;
    play(reused, reversed.data(), reversed.size(), scratch);
    reused.reset();
    Run second;
    play(reused, data, size, second);
    require(first.samples == second.samples, "samples differ between two runs from reset");
    require(first.status == second.status, "status differs between two runs from reset");
    return 0;
}
