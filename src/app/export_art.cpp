// --export-screen and --export-show: the advert in the art scene's own files,
// recorded from the show on the virtual clock. A screen is the text memory of
// the frame on the display at one moment (by default the closing screen), the
// frame --screenshot draws, as .ans, .bin or .xb; the show is
// the byte stream the door sends a caller, as an ANSImation. Each carries a
// SAUCE record naming the board and the date of the advert's sources.
#include <cstdio>
#include <span>
#include <string>

#include "app/advert.h"
#include "app/exit_codes.h"
#include "app/modes.h"
#include "assets/asset_block.h"
#include "files/output_file.h"
#include "host/recorders/art_files.h"
#include "host/recorders/door_show.h"
#include "host/recorders/screenshot.h"

namespace bbsad {

namespace {

// The line an ANSImation is recorded at, unless --door-baud says: a 33.6k
// modem's, as callers had them when boards traded adverts.
constexpr int ansimation_baud = 33'600;

ArtCredits credits_of(const Options& options) {
    return advert_credits(std::span<const uint8_t>(selected_asset_block(), asset_block_size),
                          options.advert);
}

// Writes `bytes` as the whole of `file` and puts it in place.
int write_art(OutputFile& file, const std::string& bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.stream()) != bytes.size()) {
        return report(file.failed());
    }
    if (const Status committed = file.commit(); !committed) return report(committed.error());
    return exit_success;
}

}  // namespace

int run_export_screen(const Options& options) {
    const std::string& path = *options.export_screen;
    const ArtFormat format = *art_format_of(path);  // the command line checked the name
    OutputFile file;
    if (const Status opened = file.open(path); !opened) return report(opened.error());
    // The frame on the display at the moment, as --screenshot takes it.
    const ShownFrame shown = screenshot_frame(options.at);
    return write_art(file, art_screen_file(format, shown.text, credits_of(options)));
}

int run_export_show(const Options& options) {
    OutputFile file;
    if (const Status opened = file.open(*options.export_show); !opened) {
        return report(opened.error());
    }
    const DoorShowStream stream = record_door_show(options.door_baud.value_or(ansimation_baud));
    return write_art(file, ansimation_file(stream.bytes, credits_of(options)));
}

}  // namespace bbsad
