// Collects the show's screens from an offline run: a display observer keeps a
// copy of text memory whenever a retrace finds it changed.
#include "show_screens.h"

#include <cstring>

#include "host/offline.h"
#include "platform/machine.h"

namespace bbsad::bench {
namespace {

class ScreenCollector final : public OfflineRun::Observer {
public:
    void on_retrace_begin(const TextDisplay& display) override { keep(display.memory()); }

    void keep(const uint8_t* memory) {
        if (!screens.empty() && std::memcmp(screens.back().data(), memory, screen_size) == 0)
            return;
        Screen s;
        std::memcpy(s.data(), memory, screen_size);
        screens.push_back(s);
    }

    std::vector<Screen> screens;
};

}  // namespace

std::vector<Screen> show_screens() {
    ScreenCollector collector;
    OfflineRun run;
    run.add_observer(&collector);
    run.run();
    collector.keep(run.machine().display.memory());
    return collector.screens;
}

}  // namespace bbsad::bench
