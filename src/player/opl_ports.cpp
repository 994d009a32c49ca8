// opl_write: index write, six status reads, data write, then a wait until the
// high byte of timer channel 0's count has moved on by one.
#include "player/opl_ports.h"

#include "platform/pc.h"
#include "player/player_state.h"
#include "player/timer_control.h"

namespace bbsad {

namespace {

// read_timer_high calls in 256 counts: each is two port reads, and in mode 3
// the count runs down two per input clock.
constexpr uint32_t data_wait_longest_reads =
    data_wait_longest_counts / (2 * 2 * port_access_clocks);

}  // namespace

void opl_write(uint8_t reg, uint8_t value) {
    const bool waits = player_state.fast_io != 1;
    port_write(opl_index_port, reg);
    if (waits) {
        for (int i = 0; i < index_wait_reads; ++i) (void)port_read(opl_index_port);
    }
    port_write(opl_data_port, value);
    if (!waits) return;

    const uint8_t h0 = read_timer_high();
    const uint8_t h1 = uint8_t(h0 + 1);
    for (uint32_t i = 0; i < data_wait_longest_reads; ++i) {
        const uint8_t h = read_timer_high();
        if (h != h0 && h != h1) break;
    }
}

}  // namespace bbsad
