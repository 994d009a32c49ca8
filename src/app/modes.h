// The ways bbsad can run: the live show in the terminal or for a board's
// caller (--door), and the offline renders on the virtual clock. Each
// returns the process's exit code.
#pragma once

#include "app/options.h"

namespace bbsad {
class AudioOutput;
class LiveClock;
class Machine;
}  // namespace bbsad

namespace bbsad {

int run_live(const Options& options);
int run_door(const Options& options);
int run_record(const Options& options);
int run_render_audio(const Options& options);
int run_opl_log(const Options& options);
int run_screenshot(const Options& options);
int run_window(const Options& options);
int run_export_page(const Options& options);

// With BBSAD_AUDIO_STATS set, the figures of a live show with sound (the
// terminal's and the window's), printed on standard error when it ends.
void print_live_stats(const Machine& machine, LiveClock& clock, const AudioOutput& audio);

}  // namespace bbsad
