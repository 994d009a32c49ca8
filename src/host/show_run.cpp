// The one place a native run catches the end of the show.
#include "host/front_end.h"
#include "platform/pc.h"
#include "show/show.h"

namespace bbsad {

ShowEnd run_show(const std::function<void()>& before) {
    try {
        if (before) before();
        show_main();
    } catch (const ExitToSystem& exit) {
        return {exit.code, true};
    } catch (const FrontEndExit& exit) {
        return {exit.code, false};
    }
}

}  // namespace bbsad
