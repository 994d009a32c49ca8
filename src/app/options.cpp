// The command line, through CLI11. A bad command line gets one line on
// stderr and exit code 2.
#include "app/options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/version.h"
#include "host/recorders/art_files.h"
#include "host/recorders/audio_file.h"

namespace bbsad {

namespace {
// Printed after the version line.
constexpr const char* font_notice =
    "VGA font: Px_IBM_VGA8 of The Ultimate Oldschool PC Font Pack,\n"
    "(c) 2015-2016 VileR, https://int10h.org/oldschool-pc-fonts/, CC BY-SA 4.0\n"
    "(see NOTICE).";

// Written for a person, within 80 columns; the options below must match it.
constexpr std::string_view help_text = R"(Usage: bbsad [OPTION]...
A bulletin-board advertisement for your terminal: a 68-second text-mode show
on an emulated PC, its FM song played on an emulated Yamaha YM3812 (OPL2).
With no options it plays the show, leaves the closing screen and exits.

Options:
  --no-sound           play the show with the music player running silently
  --window             play the show in a window, drawn dot for dot as a VGA
                       drew it
  --door               play the show for a bulletin board's caller on standard
                       input and output (a door): code page 437, ANSI colours,
                       80x24 or more (the terminal is asked), no sound; they
                       need not be a terminal
  --dropfile FILE      with --door: the board's DOOR32.SYS; comm type 2 plays
                       to the socket it names, 0 to standard input and output
  --door-baud N        with --door: send at most N bits a second (300 to
                       115200), as a modem link would; with --export-show:
                       the line the ANSImation is recorded at (default 33600)
  --record FILE        write the whole show as an asciicast v2 recording
  --render-audio FILE  write the song as the show plays it: FILE.wav or
                       FILE.flac (16-bit mono); '-' writes FLAC to stdout
  --audio-format wav|flac
                       the format of --render-audio where the name says
                       none or is '-' (/dev/null, a FIFO, a redirection)
  --rate HZ            sample rate of --render-audio: 8000 to 384000
                       (default 48000), or 'native' for the chip's own 49716
  --opl-log FILE       write every OPL2 register write as a register script
  --render-video FILE  write the show as a video with its song: FILE.mp4
                       (H.264, AAC), FILE.webm (VP9, Opus), FILE.mkv
                       (lossless: FFV1 RGB, FLAC) or FILE.gif (the 16
                       colours, no sound, looping); the picture at 4:3 as
                       the window shows it (a GIF: the VGA's dots), a width
                       made even with a column of black where the codec
                       needs it; a frame where the picture changes, at the
                       display's own times
  --seconds S          length of --record, --render-audio, --opl-log or
                       --render-video: 0.001 to 3600 (default: the show,
                       68.2 s). Past the show's end --record stops with the
                       show; the audio and the video go on in silence, the
                       log to S seconds
  --screenshot FILE.png
                       write the VGA picture at a moment as a PNG (by default
                       the closing screen); '-' writes it to stdout
  --export-screen FILE write the screen at a moment as an art file with a
                       SAUCE record: FILE.ans (ANSI), FILE.bin (the text
                       memory) or FILE.xb (XBin, with the VGA font and
                       palette); by default the closing screen
  --at SECONDS         the moment of --screenshot or --export-screen, or where
                       --render-video starts, in seconds of the show (0 to
                       3600; past the show's end, the closing screen)
  --export-show FILE.ans
                       write the whole show as an ANSImation: the bytes the
                       door sends a caller at 33600 bits a second (or
                       --door-baud), with a SAUCE record; '-' writes it to
                       stdout
  --scale N            write --screenshot at 4:3 as the window shows it,
                       N times 400 lines high (1 to 8); --render-video's
                       picture likewise (default 2), a GIF's dots N by N
                       pixels (default 1)
  --advert DIR|FILE.bin
                       play a board's own advert instead of the built-in one:
                       a folder of its sources, or a compiled block
  --new-advert DIR     write the built-in advert's sources and a README into
                       DIR, a new or empty folder, as the start of your own
  --board-name NAME    with --new-advert: NAME in the closing screen's logo,
                       its text and the credit line
  --check-advert DIR|FILE.bin
                       only check an advert and say what it holds
  --export-block FILE.bin
                       write the compiled block of --advert (or of the
                       built-in advert), and play nothing
  --export-page FILE.html
                       write the show as one web page that plays with nothing
                       else to fetch (from disk or any web site), with the
                       advert of --advert (or the built-in one) inside
  -h, --help           print this help and exit
  --version            print the version and exit

--record, --render-audio, --opl-log, --screenshot and --render-video run
offline, on a virtual clock, as fast as the machine allows; only one at a
time. FILE may be '-' for standard
output; a device or a FIFO is written in place, and an existing file is
replaced only when the output is complete.

Keys during the show:
  Esc (held), q, Q     end the show at once, with the closing screen
  Ctrl-C               stop (exit 130)
  Ctrl-Z               suspend; fg resumes and redraws
  (a caller of --door has only Esc, q and Q; the show ends when the caller
  hangs up, with exit status 0)

Environment:
  BBSAD_COLOR          16, 256 or truecolor (or 24bit): the colours to use,
                       in place of what COLORTERM and TERM suggest
  BBSAD_STATS          set: print the run's figures at exit (frames, length,
                       audio underruns, the door's bytes); BBSAD_AUDIO_STATS
                       is its older name

Exit status:
  0    the show ended, or the file was written
  1    an output could not be written, or something else failed
  2    a bad command line, a terminal the show cannot use, an advert with
       faults, or no display for --window
  129, 130, 143  ended by SIGHUP, SIGINT (Ctrl-C) or SIGTERM; an offline run
       so ended leaves no file behind
)";

// The shortest offline run: a millisecond, some samples of audio at every
// rate (8 at 8000 Hz) where a shorter one could hold none at all.
constexpr double min_offline_seconds = 0.001;

// A number of seconds, refused in plain words when it is not a number, not
// finite, below the least allowed (a millisecond for a length, 0 for a
// moment) or above the bound: the virtual clock's arithmetic stays far from
// any wrap, and a WAV file at the highest rate under 4 GiB.
double parse_seconds(const char* option, const std::string& text, bool zero_allowed) {
    // from_chars takes no leading space or plus sign and ignores the locale, so the decimal mark
    // is a point wherever the program runs. It stops at the first character it cannot use: for
    // "5s" it reads 5 and leaves `stop` at the "s", short of `end`, which the test below refuses.
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, problem] = std::from_chars(text.data(), end, value);
    // A length of 0 would make an empty file, while a moment of 0 is the show's first instant. So
    // "0" passes for --at and fails for --seconds, as does "0.0005", which lies under the
    // millisecond.
    const bool low_enough = zero_allowed ? value >= 0 : value >= min_offline_seconds;
    // Text that is no number leaves `value` at its initial 0, which would pass as a moment, so
    // `problem` has to be tested along with the range. from_chars also accepts "nan" and "inf" as
    // numbers; isfinite turns both away.
    if (problem != std::errc() || stop != end || !std::isfinite(value) || !low_enough ||
        value > max_offline_seconds) {
        // ValidationError puts the option's name and a colon before these words, and the handler
        // in parse_command_line prints them. The bound goes through int because to_string of a
        // double would add six decimals; a bound that is not whole, or not an hour, would need
        // other words here.
        throw CLI::ValidationError(
            option, std::string("wants a number of seconds ") +
                        (zero_allowed ? "of 0 or more and " : "of 0.001 or more and ") +
                        "at most " + std::to_string(int(max_offline_seconds)) +
                        " (one hour), not '" + text + "'");
    }
    return value;
}

// A whole number from low to high written as digits and nothing else, or none.
std::optional<int> whole_number(const std::string& text, int low, int high) {
    // "1.5" stops the read at the point and "8x" at the x, so both give none. A minus sign is read
    // by from_chars, and it is `low` that refuses the result: the callers here pass 1, 300 and
    // 8000. Leading zeros are harmless: "08" gives 8.
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, problem] = std::from_chars(text.data(), end, value);
    // A number too big for int sets `problem` and leaves `value` at 0, so overflow ends as none
    // and never as a wrapped number within the range.
    if (problem != std::errc() || stop != end || value < low || value > high) return std::nullopt;
    return value;
}

// The parser's words for an option without its value ("--record: 1 required
// FILE.cast missing") or given more than once ("--seconds: At Most 1 required
// but received 2"), in plain ones; any other mismatch as the parser says it.
std::string plain_mismatch(const std::string& what) {
    // The first ": " parts the option's name from the complaint. Without one there is no name to
    // build a sentence on, and the text goes back unchanged.
    const size_t colon = what.find(": ");
    if (colon == std::string::npos) return what;
    const std::string option = what.substr(0, colon);
    const std::string rest = what.substr(colon + 2);
    // "1 required " is 11 characters and " missing" is 8, together the 19 that frame the value's
    // type name. More than 19 means that at least one character stands between them, so the two
    // matches cannot overlap and the length taken below is above zero.
    if (rest.rfind("1 required ", 0) == 0 && rest.size() > 19 &&
        rest.compare(rest.size() - 8, 8, " missing") == 0) {
        // For "1 required FILE.cast missing", 28 characters long, this takes 28 - 19 = 9 from
        // position 11 and gives "--record needs a value: FILE.cast". The words come from the
        // type_name set on each option.
        return option + " needs a value: " + rest.substr(11, rest.size() - 19);
    }
    // Only the start is compared, since the number received at the end varies.
    if (rest.rfind("At Most 1 required", 0) == 0) return option + " is given more than once";
    return what;
}

// An argument nothing asked for, in plain words: an unknown option, or a word
// that is no option's value.
std::string plain_extra(const std::string& argument) {
    // A lone "-" stands for standard input or output by custom and is not an option, so the size
    // test sends it to the second message.
    if (argument.size() > 1 && argument[0] == '-') return "unknown option '" + argument + "'";
    return "unexpected argument '" + argument + "': bbsad takes only options";
}

// A name that names nothing a file could be: empty, or only spaces.
bool blank_name(const std::string& name) {
    // all_of is true for an empty range, which is how the empty name counts as blank. The unsigned
    // char parameter matters: isspace is undefined for negative values, and the bytes of a UTF-8
    // name can be negative as plain char.
    return std::all_of(name.begin(), name.end(),
                       [](unsigned char c) { return std::isspace(c) != 0; });
}

}  // namespace

// Works in three stages: declare the options and which of them may meet, let CLI11 fill the
// fields, then check by hand what the parser cannot express. A fault at any stage is thrown as a
// CLI::ParseError of some kind and turned into one line and an exit code at the end. With
// exit_code set, main returns at once and does not read the options, which may then be only partly
// filled.
ParsedCommandLine parse_command_line(int argc, char** argv) {
    ParsedCommandLine parsed;
    // CLI11 keeps references to the variables it is given and writes to them during parse().
    // `parsed` and the local strings below must therefore stay where they are until parse() has
    // returned.
    Options& o = parsed.options;

    // This text and the descriptions below are the parser's own help, which is not what --help
    // prints: the handler for CallForHelp writes help_text. An option added or changed here has to
    // be changed there too.
    CLI::App app{
        "bbsad: a bulletin-board advertisement in your terminal, with its FM song on an "
        "emulated OPL2.\nWith no options it plays the show; Esc (held) ends it early.",
        "bbsad"};
    const std::string version_text = std::string("bbsad ") + version_number + "\n" + font_notice;
    app.set_version_flag("--version", version_text);
    app.add_flag("--no-sound", o.no_sound, "play the show with the music player running silently");
    auto* door = app.add_flag("--door", o.door,
                              "play the show for a bulletin board's caller on standard input "
                              "and output (a door): code page 437, ANSI colours, no sound");
    // Numbers are taken as text and converted after the parse by whole_number or parse_seconds, so
    // that the range and the wording of a refusal are settled here and not by the parser's
    // conversion.
    std::string door_baud_text;
    // No needs() here: the option serves either --door or --export-show, and needs() could only
    // demand one of them or both. The check after the parse says "either".
    app.add_option("--door-baud", door_baud_text,
                   "with --door or --export-show: pace the output to N bits a second "
                   "(300 to 115200)")
        ->type_name("N");
    auto* dropfile = app.add_option("--dropfile", o.dropfile,
                                    "with --door: the board's DOOR32.SYS (comm type 2: its socket)")
                         ->type_name("FILE");
    // The type name is seen by the user after all: it is what plain_mismatch quotes when the value
    // is left out.
    auto* record = app.add_option("--record", o.record,
                                  "offline: write the whole show as an asciicast v2 recording")
                       ->type_name("FILE.cast");
    auto* render = app.add_option("--render-audio", o.render_audio,
                                  "offline: write the song as the show plays it (.wav or .flac)")
                       ->type_name("FILE");
    auto* log = app.add_option("--opl-log", o.opl_log,
                               "offline: write every OPL2 register write as a register script")
                    ->type_name("FILE");
    auto* window = app.add_flag("--window", o.window,
                                "play the show in a window, drawn dot for dot as a VGA drew it");
    auto* screenshot =
        app.add_option("--screenshot", o.screenshot,
                       "offline: write the VGA picture (by default the closing screen) as a PNG")
            ->type_name("FILE.png");
    auto* video = app.add_option("--render-video", o.render_video,
                                 "offline: write the show as a video with its song (.mp4, .webm, "
                                 ".mkv or .gif)")
                      ->type_name("FILE");
    auto* export_screen =
        app.add_option("--export-screen", o.export_screen,
                       "offline: write the screen at a moment as FILE.ans, FILE.bin or FILE.xb "
                       "with a SAUCE record")
            ->type_name("FILE");
    auto* export_show = app.add_option("--export-show", o.export_show,
                                       "offline: write the whole show as an ANSImation (the "
                                       "door's bytes) with a SAUCE record")
                            ->type_name("FILE.ans");
    std::string at_text;
    app.add_option("--at", at_text,
                   "the moment of --screenshot or --export-screen, or the start of "
                   "--render-video, in seconds of the show")
        ->type_name("SECONDS");
    std::string scale_text;
    app.add_option("--scale", scale_text,
                   "write --screenshot or --render-video at 4:3 as the window shows it, N times "
                   "400 lines high")
        ->type_name("N");
    std::string seconds_text;
    app.add_option("--seconds", seconds_text, "length of an offline run")->type_name("S");
    // Text for a second reason besides the range: the word "native" is allowed where a number
    // would be.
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
    auto* export_page = app.add_option("--export-page", o.export_page,
                                       "write the show as one self-contained web page with the "
                                       "advert of --advert (or the built-in one) inside")
                            ->type_name("FILE.html");
    // excludes() works in both directions, so each pair needs declaring once. These loops together
    // make the modes that main's run() picks from exclude one another, so the order of its tests
    // does not decide between two modes. A new mode must join the lists here, or run() would
    // quietly take whichever it tests first.
    for (CLI::Option* other : {record, render, log, advert, export_block, export_page, check_advert,
                               screenshot, window, export_screen, export_show, video}) {
        new_advert->excludes(other);
    }
    // new_advert is absent because the loop above has already paired it with check_advert.
    // --advert is in both lists: one mode writes the built-in advert and the other is given its
    // advert as its own value.
    for (CLI::Option* other : {record, render, log, advert, export_block, export_page, screenshot,
                               window, export_screen, export_show, video}) {
        check_advert->excludes(other);
    }
    // --advert is left out on purpose: it names the advert that the block or the page is made
    // from.
    for (CLI::Option* other :
         {record, render, log, screenshot, window, export_screen, export_show, video}) {
        export_block->excludes(other);
        export_page->excludes(other);
    }
    export_block->excludes(export_page);
    // The outputs of a run: one at a time.
    const std::vector<CLI::Option*> outputs = {record, render,        log,         screenshot,
                                               window, export_screen, export_show, video};
    // Starting j at i + 1 visits each pair once and never sets an option against itself, which
    // CLI11 rejects as a construction error. The 8 outputs make 8 * 7 / 2 = 28 pairs.
    for (size_t i = 0; i < outputs.size(); ++i) {
        for (size_t j = i + 1; j < outputs.size(); ++j) outputs[i]->excludes(outputs[j]);
    }
    // --door is itself a way to run, so it is set against the other modes as well as the outputs.
    // --advert is again free to go with it.
    for (CLI::Option* other :
         {record, render, log, new_advert, check_advert, export_block, export_page, screenshot,
          window, export_screen, export_show, video}) {
        door->excludes(other);
    }
    // needs() works in one direction: --dropfile demands --door, while --door goes without a drop
    // file. Since --door excludes the other modes, --dropfile cannot be combined with them either.
    dropfile->needs(door);
    rate->needs(render);

    auto* board_name =
        app.add_option("--board-name", o.board_name,
                       "with --new-advert: the board's name in the logo, the closing screen's "
                       "text and the credit line")
            ->type_name("NAME");
    board_name->needs(new_advert);
    auto* audio_format =
        app.add_option("--audio-format", o.audio_format,
                       "the format of --render-audio where its name says none: wav or flac")
            ->type_name("wav|flac");
    // The format check after the parse reads *o.render_audio without testing it, and relies on
    // this line for there being a value.
    audio_format->needs(render);

    // The checks after the parse throw the parser's own exception types, so they have to stay
    // inside this try to reach the handlers that print the line and set the exit code.
    try {
        // A flag takes no value: the parser would take "--help=x" as --help.
        for (int i = 1; i < argc; ++i) {
            const std::string_view argument(argv[i]);
            // After "--" the words are no longer options, so they are left to the parser.
            if (argument == "--") break;
            for (const char* flag : {"--help", "--version", "--no-sound", "--window", "--door"}) {
                // The "=" must follow the flag's name directly. "--door=1" is refused, while
                // "--door-baud=9600", which also starts with "--door", has "-" in that place and
                // goes on to the parser. The size test comes before the index, so a bare "--door"
                // is not read past its end.
                if (argument.starts_with(flag) && argument.size() > std::strlen(flag) &&
                    argument[std::strlen(flag)] == '=') {
                    throw CLI::ValidationError(flag, "takes no value");
                }
            }
        }
        // Help, version and every fault of the parser's leave here as exceptions. The lines below
        // run only when the options have been read and the rules of excludes() and needs() hold.
        app.parse(argc, argv);
        // An empty name is no file at all; say so rather than fail to open "".
        for (const auto& [name, value] : {std::pair{"--record", &o.record},
                                          {"--render-audio", &o.render_audio},
                                          {"--opl-log", &o.opl_log},
                                          {"--screenshot", &o.screenshot},
                                          {"--render-video", &o.render_video},
                                          {"--advert", &o.advert},
                                          {"--new-advert", &o.new_advert},
                                          {"--check-advert", &o.check_advert},
                                          {"--export-block", &o.export_block},
                                          {"--export-screen", &o.export_screen},
                                          {"--export-page", &o.export_page},
                                          {"--export-show", &o.export_show},
                                          {"--dropfile", &o.dropfile}}) {
            // `value` points to an optional: *value asks whether the option was given, and
            // (*value)->empty() looks at its text. This test must precede the next, because
            // blank_name is true for the empty name too and would describe it as spaces.
            if (*value && (*value)->empty()) {
                throw CLI::ValidationError(name, "needs a name, not an empty one");
            }
            if (*value && blank_name(**value)) {
                throw CLI::ValidationError(name, "needs a name, not one of only spaces");
            }
        }
        // A picture is always a PNG: a name that says otherwise is a slip, not a wish.
        if (o.screenshot) {
            // "SHOT.PNG" gives ".png" and passes, while "shot.png.bak" gives ".bak" and is
            // refused. A name with no extension, such as "-" or /dev/null, claims no format and is
            // accepted.
            std::string extension = std::filesystem::path(*o.screenshot).extension().string();
            // tolower is undefined for negative values, so each byte goes in as unsigned char; a
            // plain char holding part of a UTF-8 letter may be negative.
            for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
            if (!extension.empty() && extension != ".png") {
                throw CLI::ValidationError(
                    "--screenshot", "writes a PNG: name it FILE.png, not '" + *o.screenshot + "'");
            }
        }
        // The board's name is text and not a file, so it stands outside the list above. Empty and
        // all spaces share one message.
        if (o.board_name && blank_name(*o.board_name)) {
            throw CLI::ValidationError("--board-name", "needs a name, not an empty one");
        }
        if (o.audio_format) {
            if (*o.audio_format != "wav" && *o.audio_format != "flac") {
                throw CLI::ValidationError("--audio-format",
                                           "is wav or flac, not '" + *o.audio_format + "'");
            }
            // Only a name that claims the other format is a conflict. "song.WAV" with flac
            // compares ".wav" to ".flac" and is refused; "song.flac" with flac agrees; "-" or
            // "song.raw" claims neither, and there --audio-format decides.
            std::string extension = std::filesystem::path(*o.render_audio).extension().string();
            for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
            if ((extension == ".wav" || extension == ".flac") &&
                extension != "." + *o.audio_format) {
                // substr(1) drops the point, so the line reads: flac for 'song.WAV', a name that
                // says wav.
                throw CLI::ValidationError("--audio-format",
                                           *o.audio_format + " for '" + *o.render_audio +
                                               "', a name that says " + extension.substr(1));
            }
        }
        // The page is HTML, whatever a browser would make of another name.
        if (o.export_page) {
            // Both spellings of the extension are accepted, in either case of letters, and so is a
            // name without one.
            std::string extension = std::filesystem::path(*o.export_page).extension().string();
            for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
            if (!extension.empty() && extension != ".html" && extension != ".htm") {
                throw CLI::ValidationError(
                    "--export-page",
                    "writes a web page: name it FILE.html, not '" + *o.export_page + "'");
            }
        }
        // An art file's name says its format.
        if (o.export_screen && !art_format_of(*o.export_screen)) {
            throw CLI::ValidationError(
                "--export-screen",
                "writes FILE.ans, FILE.bin or FILE.xb, not '" + *o.export_screen + "'");
        }
        // "-" is let through by name, having no extension to show a format. The formats that
        // --export-screen also takes are refused here, since the comparison admits ans alone.
        if (o.export_show && *o.export_show != "-" &&
            art_format_of(*o.export_show) != ArtFormat::ans) {
            throw CLI::ValidationError(
                "--export-show",
                "writes an ANSImation: name it FILE.ans (or '-'), not '" + *o.export_show + "'");
        }
        // count() tells whether the option was given, whatever its text, so an option in the wrong
        // company is refused before its number is looked at.
        if (app.count("--door-baud") > 0 && !o.door && !o.export_show) {
            throw CLI::ValidationError("--door-baud", "applies to --door and --export-show only");
        }
        if (app.count("--at") > 0 && !o.screenshot && !o.export_screen && !o.render_video) {
            throw CLI::ValidationError(
                "--at", "applies to --screenshot, --export-screen and --render-video only");
        }
        // o.seconds is set only when the option was given; left unset, the run has the show's own
        // length. The check further down that --seconds suits the mode reads this field, so it has
        // to come after this line.
        if (app.count("--seconds") > 0) o.seconds = parse_seconds("--seconds", seconds_text, false);
        if (app.count("--scale") > 0) {
            // The field is assigned only for a number from 1 to 8. Without the option it stays as
            // Options left it, which allows a picture and a video to have defaults of their own.
            const std::optional<int> value = whole_number(scale_text, 1, 8);
            if (!value) {
                throw CLI::ValidationError(
                    "--scale", "wants a whole number from 1 to 8, not '" + scale_text + "'");
            }
            o.scale = *value;
        }
        // The size of a picture: a screenshot's, or a video's.
        if (app.count("--scale") > 0 && !o.screenshot && !o.render_video) {
            throw CLI::ValidationError("--scale",
                                       "applies to --screenshot and --render-video only");
        }
        // `true` admits 0, the start of the show, which a length may not be.
        if (app.count("--at") > 0) o.at = parse_seconds("--at", at_text, true);
        if (app.count("--door-baud") > 0) {
            // whole_number's result goes straight into the field, and none means a refusal because
            // this block runs only when the option was given. "299" and "115201" fall just
            // outside; "9600 " fails on its trailing space.
            o.door_baud = whole_number(door_baud_text, 300, 115'200);
            if (!o.door_baud) {
                throw CLI::ValidationError(
                    "--door-baud",
                    "wants bits a second from 300 to 115200, not '" + door_baud_text + "'");
            }
        }
        // These four modes write or check an advert, a block or a page and return without playing
        // anything, so there would be no music player to silence.
        if ((o.new_advert || o.check_advert || o.export_block || o.export_page) && o.no_sound) {
            throw CLI::ValidationError("--no-sound", "applies only when the show is played");
        }
        // The four modes named are those with a length to set. A screenshot or an exported screen
        // is a single moment, for which --at is the option.
        if (!o.record && !o.render_audio && !o.opl_log && !o.render_video && o.seconds) {
            throw CLI::ValidationError(
                "--seconds",
                "applies to --record, --render-audio, --opl-log and --render-video only");
        }
        if (!rate_text.empty()) {
            // The comparison is exact: "Native" falls through to whole_number and is refused there
            // as no number.
            if (rate_text == "native") {
                o.rate = AudioFileWriter::native_rate;
            } else {
                // "44100" passes; "44.1k" stops the read at the point and gives none. The bounds
                // are the ones that help_text states, and the two must change together.
                const std::optional<int> value = whole_number(rate_text, 8'000, 384'000);
                if (!value) {
                    throw CLI::ValidationError("--rate", "'" + rate_text +
                                                             "' is not 'native' or a rate in Hz "
                                                             "from 8000 to 384000");
                }
                o.rate = *value;
            }
        }
    } catch (const CLI::CallForHelp&) {
        // Asked for, the help is a success: it goes to stdout with exit code 0, so it can be
        // piped, while faults go to stderr with 2. The handlers run from the particular to the
        // general, since all these types derive from CLI::ParseError and the last one would catch
        // them if it stood first.
        std::fwrite(help_text.data(), 1, help_text.size(), stdout);
        parsed.exit_code = 0;
    } catch (const CLI::CallForVersion&) {
        // version_text is passed as an argument and not as the format, so a percent sign in it
        // would print as itself.
        std::printf("%s\n", version_text.c_str());
        parsed.exit_code = 0;
    } catch (const CLI::ExtrasError& e) {
        // The parser collects all the words it could not place, and only the first is named, to
        // keep the message to one line. For "--recrod show.cast" that is: unknown option
        // '--recrod'. The parser's own text serves if the list is empty.
        const std::vector<std::string> extras = app.remaining();
        const std::string said = extras.empty() ? e.what() : plain_extra(extras.front());
        std::fprintf(stderr, "bbsad: %s (see bbsad --help)\n", said.c_str());
        parsed.exit_code = 2;
    } catch (const CLI::ArgumentMismatch& e) {
        // This handler covers an option without its value and one given twice, both of which
        // plain_mismatch rewords.
        std::fprintf(stderr, "bbsad: %s (see bbsad --help)\n", plain_mismatch(e.what()).c_str());
        parsed.exit_code = 2;
    } catch (const CLI::ParseError& e) {
        // Takes what remains: the ValidationErrors thrown above, whose text already starts with
        // the option's name, and the parser's complaints about options that exclude or need one
        // another.
        std::fprintf(stderr, "bbsad: %s (see bbsad --help)\n", e.what());
        parsed.exit_code = 2;
    }
    // After a good command line exit_code is still unset, which is main's sign to run the show
    // with these options.
    return parsed;
}

}  // namespace bbsad
