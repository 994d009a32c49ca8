// The command line, through CLI11. A bad command line gets one line on
// stderr and exit code 2.
#include "app/options.h"

#include <CLI/CLI.hpp>
#include <cstdio>

#include "app/version.h"
#include "host/recorders/audio_file.h"

namespace bbsad {

namespace {
// Printed after the version line.
constexpr const char* font_notice =
    "VGA font: Px_IBM_VGA8 of The Ultimate Oldschool PC Font Pack, (c) 2015-2016 VileR,\n"
    "https://int10h.org/oldschool-pc-fonts/, CC BY-SA 4.0 (see NOTICE).";
}  // namespace

ParsedCommandLine parse_command_line(int argc, char** argv) {
    ParsedCommandLine parsed;
    Options& o = parsed.options;

    CLI::App app{
        "bbsad: a bulletin-board advertisement in your terminal, with its FM song on an "
        "emulated OPL2.\nWith no options it plays the show; Esc (held) ends it early.",
        "bbsad"};
    const std::string version_text = std::string("bbsad ") + version_number + "\n" + font_notice;
    app.set_version_flag("--version", version_text);
    app.add_flag("--no-sound", o.no_sound, "play the show with the music player running silently");
    auto* door = app.add_flag("--door", o.door,
                              "play the show for a bulletin board's caller on standard input "
                              "and output (a door): code page 437, ANSI colours, 80x25, no sound");
    auto* record = app.add_option("--record", o.record,
                                  "offline: write the whole show as an asciicast v2 recording")
                       ->type_name("FILE.cast");
    auto* render = app.add_option("--render-audio", o.render_audio,
                                  "offline: write the song as the show plays it (.wav or .flac)")
                       ->type_name("FILE");
    auto* log = app.add_option("--opl-log", o.opl_log,
                               "offline: write every OPL2 register write as a register script")
                    ->type_name("FILE");
    app.add_option("--seconds", o.seconds, "length of an offline run (default: the whole show)")
        ->type_name("S")
        ->check(CLI::PositiveNumber);
    std::string rate_text;
    auto* rate = app.add_option("--rate", rate_text,
                                "file rate for --render-audio: HZ (default 48000) or 'native' "
                                "(49716, no conversion)")
                     ->type_name("HZ");
    auto* advert = app.add_option("--advert", o.advert,
                                  "play this advert instead of the built-in one: a folder of "
                                  "sources (compiled at start) or a compiled FILE.bin")
                       ->type_name("DIR|FILE.bin");
    auto* new_advert =
        app.add_option("--new-advert", o.new_advert,
                       "write the built-in advert's sources and a README into DIR, a new or "
                       "empty folder, as the start of your own")
            ->type_name("DIR");
    auto* check_advert = app.add_option("--check-advert", o.check_advert,
                                        "only check an advert (folder or FILE.bin) and say what "
                                        "it holds")
                             ->type_name("DIR|FILE.bin");
    auto* export_block = app.add_option("--export-block", o.export_block,
                                        "write the compiled asset block of --advert (or of the "
                                        "built-in advert) to FILE.bin, and play nothing")
                             ->type_name("FILE.bin");
    for (CLI::Option* other : {record, render, log, advert, export_block, check_advert}) {
        new_advert->excludes(other);
    }
    for (CLI::Option* other : {record, render, log, advert, export_block}) {
        check_advert->excludes(other);
    }
    for (CLI::Option* other : {record, render, log}) export_block->excludes(other);
    for (CLI::Option* other : {record, render, log, new_advert, check_advert, export_block}) {
        door->excludes(other);
    }
    record->excludes(render)->excludes(log);
    render->excludes(log);
    rate->needs(render);

    try {
        app.parse(argc, argv);
        if ((o.new_advert || o.check_advert || o.export_block) && o.no_sound) {
            throw CLI::ValidationError("--no-sound", "applies only when the show is played");
        }
        if (!o.record && !o.render_audio && !o.opl_log && o.seconds) {
            throw CLI::ValidationError("--seconds",
                                       "applies to --record, --render-audio and --opl-log only");
        }
        if (!rate_text.empty()) {
            if (rate_text == "native") {
                o.rate = AudioFileWriter::native_rate;
            } else {
                size_t used = 0;
                long value = 0;
                try {
                    value = std::stol(rate_text, &used);
                } catch (...) {
                    used = 0;
                }
                if (used != rate_text.size() || value < 8'000 || value > 384'000) {
                    throw CLI::ValidationError("--rate", "'" + rate_text +
                                                             "' is not 'native' or a rate in Hz "
                                                             "from 8000 to 384000");
                }
                o.rate = int(value);
            }
        }
    } catch (const CLI::CallForHelp&) {
        std::fputs(app.help().c_str(), stdout);
        parsed.exit_code = 0;
    } catch (const CLI::CallForVersion&) {
        std::printf("%s\n", version_text.c_str());
        parsed.exit_code = 0;
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "bbsad: %s (see bbsad --help)\n", e.what());
        parsed.exit_code = 2;
    }
    return parsed;
}

}  // namespace bbsad
