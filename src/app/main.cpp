// bbsad: the bulletin-board advertisement. main reads the command line,
// picks how the PC is provided, runs the show and returns its exit code.
#include <cstdio>
#include <exception>

#include "app/advert.h"
#include "app/modes.h"
#include "app/options.h"

namespace {

int run(const bbsad::Options& options) {
    if (options.new_advert) return bbsad::run_new_advert(options);
    if (options.check_advert) return bbsad::run_check_advert(options);
    // The advert is chosen before anything else happens: a faulty one ends the
    // run before the screen or any output file is touched.
    if (options.advert) {
        const bool makes_file = options.export_block || options.export_page ||
                                options.render_audio || options.opl_log || options.record ||
                                options.screenshot || options.export_screen || options.export_show;
        if (const int code = bbsad::select_advert(*options.advert, makes_file)) return code;
    }
    if (options.export_block) return bbsad::run_export_block(options);
    if (options.export_page) return bbsad::run_export_page(options);
    if (options.render_audio) return bbsad::run_render_audio(options);
    if (options.opl_log) return bbsad::run_opl_log(options);
    if (options.record) return bbsad::run_record(options);
    if (options.screenshot) return bbsad::run_screenshot(options);
    if (options.render_video) return bbsad::run_render_video(options);
    if (options.export_screen) return bbsad::run_export_screen(options);
    if (options.export_show) return bbsad::run_export_show(options);
    if (options.window) return bbsad::run_window(options);
    if (options.door) return bbsad::run_door(options);
    return bbsad::run_live(options);
}

}  // namespace

int main(int argc, char** argv) {
    const bbsad::ParsedCommandLine parsed = bbsad::parse_command_line(argc, argv);
    if (parsed.exit_code) return *parsed.exit_code;
    try {
        return run(parsed.options);
    } catch (const std::exception& e) {
        // Unwinding has given the terminal and the sound device back.
        std::fprintf(stderr, "bbsad: %s\n", e.what());
        return 1;
    }
}
