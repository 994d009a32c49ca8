// The timer interrupt as the machine delivers it: once per period, only with
// the interrupt flag set, line 0 unmasked and not in service; a tick that
// comes while interrupts are disabled waits for sti; every port access costs
// one bus cycle.
#include <gtest/gtest.h>

#include <vector>

#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/pc.h"

namespace bbsad {
namespace {

std::vector<PitTime> entries;  // bus time at each entry of the routine
bool acknowledge = true;

void counting_routine() {
    entries.push_back(machine().now());
    if (acknowledge) port_write(0x20, 0x20);
}

class MachineTimer : public testing::Test {
protected:
    MachineTimer() {
        install_machine(&m);
        entries.clear();
        acknowledge = true;
        set_interrupt_vector(8, &counting_routine);
        port_write(0x21, 0x00);  // every line open
        port_write(0x43, 0x36);
        port_write(0x40, 0xE8);  // 1000
        port_write(0x40, 0x03);
        armed = m.now();
    }
    ~MachineTimer() override { install_machine(nullptr); }

    StillClock clock;
    Machine m{clock};
    PitTime armed = 0;
};

TEST_F(MachineTimer, OneInterruptPerPeriodAtItsOwnTime) {
    m.run_until(armed + 5500);
    EXPECT_EQ(entries, (std::vector<PitTime>{armed + 1000, armed + 2000, armed + 3000, armed + 4000,
                                             armed + 5000}));
}

TEST_F(MachineTimer, MaskedLineWaitsAndManyEdgesAreOneRequest) {
    port_write(0x21, 0x01);
    m.run_until(armed + 3500);
    EXPECT_TRUE(entries.empty());
    const PitTime unmask_at = m.now() + Machine::bus_cycle;
    port_write(0x21, 0x00);  // unmasking delivers the one latched request
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0], unmask_at);
    m.run_until(armed + 4500);
    EXPECT_EQ(entries.size(), 2u);
}

TEST_F(MachineTimer, TickWhileInterruptsDisabledComesAtSti) {
    disable_interrupts();
    m.run_until(armed + 2500);
    EXPECT_TRUE(entries.empty());
    const PitTime sti_at = m.now();  // sti itself is no port access
    enable_interrupts();
    EXPECT_EQ(entries, (std::vector<PitTime>{sti_at}));
}

TEST_F(MachineTimer, NoFurtherInterruptUntilEndOfInterrupt) {
    acknowledge = false;
    m.run_until(armed + 3500);
    EXPECT_EQ(entries.size(), 1u);
    EXPECT_EQ(m.pic.in_service(), 0x01);
    port_write(0x20, 0x20);  // the pending request is taken at once
    EXPECT_EQ(entries.size(), 2u);
}

TEST_F(MachineTimer, EveryPortAccessCostsOneBusCycle) {
    disable_interrupts();
    const PitTime t0 = m.now();
    const uint64_t a0 = m.port_accesses();
    port_write(0x388, 0x01);
    (void)port_read(0x388);
    (void)port_read(0x40);
    port_write(0x80, 0x00);  // a port nothing answers costs the same
    EXPECT_EQ(m.now() - t0, 4 * Machine::bus_cycle);
    EXPECT_EQ(m.port_accesses() - a0, 4u);
    enable_interrupts();
}

TEST_F(MachineTimer, RunsWithRealRatesOverTenSeconds) {
    port_write(0x43, 0x36);
    port_write(0x40, 0x8F);
    port_write(0x40, 0x42);
    const PitTime start = m.now();
    m.run_until(start + 10 * pit_hz);
    EXPECT_NEAR(double(entries.size()), 10.0 * 1193182.0 / 17039.0, 1.0);
}

}  // namespace
}  // namespace bbsad

namespace bbsad {
namespace {

// A routine that re-arms the timer and then outlasts its period, as a row
// tick of a song with a very short divisor would.
void slow_routine() {
    port_write(0x43, 0x36);
    port_write(0x40, 0x64);  // 100 clocks
    port_write(0x40, 0x00);
    for (int i = 0; i < 300; ++i) (void)port_read(0x388);
    port_write(0x20, 0x20);
}

TEST(MachineTimerOverrun, ARoutineLongerThanThePeriodStillLetsTimePass) {
    StillClock clock;
    Machine m(clock);
    InstalledMachine installed(m);
    set_interrupt_vector(8, &slow_routine);
    port_write(0x21, 0x00);
    port_write(0x43, 0x36);
    port_write(0x40, 0x64);
    port_write(0x40, 0x00);
    m.run_until(100'000);  // returns: the requests wait rather than livelock
    EXPECT_GE(m.now(), 100'000u);
    const uint64_t delivered = m.interrupts_delivered();
    EXPECT_GT(delivered, 100u);
    // The main program's own accesses keep going, one interrupt at most each.
    for (int i = 0; i < 10; ++i) (void)port_read(0x21);
    EXPECT_LE(m.interrupts_delivered(), delivered + 10);
}

}  // namespace
}  // namespace bbsad
