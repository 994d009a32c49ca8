// The command line: options only choose how the PC is provided and where its
// output goes; with none, bbsad is the show.
#pragma once

#include <optional>
#include <string>

namespace bbsad {

// The longest offline run --seconds asks for: one hour.
inline constexpr double max_offline_seconds = 3'600;

struct Options {
    bool no_sound = false;
    bool door = false;                    // the show for a board's caller on standard input/output
    std::optional<int> door_baud;         // the door's output paced to this many bits a second
    std::optional<std::string> dropfile;  // the door's DOOR32.SYS
    std::optional<std::string> record;    // asciicast v2 file
    std::optional<std::string> render_audio;  // .wav or .flac
    std::optional<std::string> opl_log;       // register script
    std::optional<double> seconds;            // length of an offline run
    int rate = 48'000;                        // file rate for --render-audio
    std::optional<std::string> audio_format;  // "wav" or "flac", where the name says none
    std::optional<std::string> advert;        // a folder of sources or a compiled block
    std::optional<std::string> new_advert;    // folder to write the built-in sources to
    std::optional<std::string> check_advert;  // folder or block to check only
    std::optional<std::string> export_block;  // where to write the compiled block
    std::optional<std::string> export_page;   // where to write the page as one file
    bool window = false;                      // the show in an SDL window
    std::optional<std::string> screenshot;    // PNG of the VGA picture
    std::optional<double>
        at;         // the moment of --screenshot or --export-screen; --render-video's start
    int scale = 0;  // --screenshot, --render-video at 4:3 (0: the dots; the video's default)
    std::optional<std::string> export_screen;  // .ans, .bin or .xb of a moment
    std::optional<std::string> export_show;    // the whole show as an ANSImation (.ans)
    std::optional<std::string> render_video;   // .mp4, .webm, .mkv or .gif
    std::optional<std::string> board_name;     // --new-advert with this name in the logo
};

// Parses argv. Returns the options, or an exit code with everything already
// said (0 after --help or --version, 2 after a bad command line).
struct ParsedCommandLine {
    Options options;
    std::optional<int> exit_code;
};
ParsedCommandLine parse_command_line(int argc, char** argv);

}  // namespace bbsad
