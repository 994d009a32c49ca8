// The ways bbsad can run: the live show in the terminal or for a board's
// caller (--door), and the offline renders on the virtual clock. Each
// returns the process's exit code.
#pragma once

#include "app/options.h"
#include "host/run_stats.h"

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
int run_render_video(const Options& options);
int run_export_screen(const Options& options);
int run_export_show(const Options& options);
int run_export_page(const Options& options);

// The sound's part of the run's figures (host/run_stats.h).
StatsPart audio_stats(const AudioOutput& audio);

}  // namespace bbsad
