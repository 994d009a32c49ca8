// Adverts: a folder of sources goes through the asset compiler (the same
// library the build uses), a compiled block through every check of its
// regions; either way the show gets a block it can play as it plays its own.
#include "app/advert.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "app/exit_codes.h"
#include "asset_compiler/advert.h"
#include "asset_compiler/board_name.h"
#include "assets/advert_sources.h"
#include "assets/asset_block.h"
#include "files/output_file.h"
#include "platform/clock.h"
#include "platform/machine.h"
#include "player/module_format.h"
#include "player/module_layout.h"
#include "player/player.h"
#include "player/player_state.h"
#include "player/sequencer.h"

namespace bbsad {

namespace {

namespace fs = std::filesystem;

// Works from the right, so the places still to be cut keep their indexes: 1234567 becomes 1234,567
// at index 4, then 1,234,567 at index 1. A number of three digits starts at index 0 and gets no
// comma.
std::string with_commas(uint64_t value) {
    std::string digits = std::to_string(value);
    for (int at = int(digits.size()) - 3; at > 0; at -= 3) digits.insert(size_t(at), ",");
    return digits;
}

// Gives either a block or faults: the bytes move into the result only after the checks find
// nothing, so a caller need only test whether the faults are empty.
LoadedAdvert load_block_file(const std::string& path) {
    LoadedAdvert loaded;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        loaded.faults.push_back(path + ": cannot be read: " + std::strerror(errno));
        return loaded;
    }
    // One byte more than a block is enough to tell that a file is too long.
    std::vector<uint8_t> bytes(asset_block_size + 1);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    // A file shorter than the buffer sets the stream's eof and fail bits but not its bad bit, so
    // this test catches a failed read and lets a short file go on to the size check.
    if (in.bad()) {
        loaded.faults.push_back(path + ": cannot be read");
        return loaded;
    }
    // Cut to what was read. A file that is too long keeps asset_block_size + 1 bytes, so the size
    // given to the checks is then the size of the buffer, not of the file.
    bytes.resize(size_t(in.gcount()));
    loaded.faults = asset_tools::block_file_faults(path, bytes, bytes.size());
    if (loaded.faults.empty()) loaded.block = std::move(bytes);
    return loaded;
}

// The song as the player plays it, on a machine of its own: the ticks until
// its place (position, row, tick and speed) comes round to one it has had.
struct SongLength {
    uint64_t ticks = 0;
    bool repeats = false;
};

// Ends the count for a song whose place has not come round by then; the result then says that it
// does not repeat.
constexpr uint64_t longest_song_ticks = 1'000'000;  // about four hours at 70 ticks a second

// What one run of song_length collects: the ticks so far, and the places the song has been in.
struct TickWatch {
    uint64_t ticks = 0;
    bool repeated = false;
    std::unordered_set<uint32_t> seen;
};
// An interrupt handler takes no arguments, so the watch reaches watched_tick through this pointer.
// It must be set before the handler is installed and stay set until the handler is taken out.
TickWatch* tick_watch = nullptr;

// Stands in for player_tick on the timer interrupt and calls it first, so the place noted is the
// one the tick leaves behind.
void watched_tick() {
    player_tick();
    TickWatch& w = *tick_watch;
    ++w.ticks;
    const PlayerState& s = player_state;
    // One byte for each part, which holds as long as each part fits in eight bits: position 2, row
    // 5, tick 1 and speed 6 make 0x02050106.
    const uint32_t place =
        uint32_t(s.position) << 24 | uint32_t(s.row) << 16 | uint32_t(s.tick) << 8 | s.speed;
    // insert gives false in second when the place was already in the set. The flag is never
    // cleared, so the loop in song_length sees it after its current step.
    if (!w.seen.insert(place).second) w.repeated = true;
}

// Plays the song on the player's global state and resets that state before and after, so it must
// not run while a show is playing.
SongLength song_length(std::span<const uint8_t> block) {
    StillClock clock;
    Machine machine(clock);
    InstalledMachine installed(machine);
    TickWatch watch;
    tick_watch = &watch;
    reset_player_state();
    load_module_header(ModuleImage{block.data() + module_image_offset, module_image_size});
    player_start();
    // Goes in after player_start, so that the watch is the handler in place when the machine
    // begins to run.
    set_interrupt_vector(8, &watched_tick);
    // A divisor of 0 means 65536 to the PC's timer, the longest period it has.
    const PitTime period = player_state.timer_divisor == 0 ? 65536 : player_state.timer_divisor;
    // Runs one timer period at a time, so the flag and the limit are looked at about once a tick.
    while (!watch.repeated && watch.ticks < longest_song_ticks) {
        machine.run_until(machine.now() + period);
    }
    // The player's own handler goes back before player_stop, and the watch pointer is cleared only
    // once nothing can call watched_tick.
    set_interrupt_vector(8, &player_tick);
    player_stop();
    reset_player_state();
    tick_watch = nullptr;
    // The tick that came round again starts the repeat; the ticks before it are the song.
    return {watch.repeated ? watch.ticks - 1 : watch.ticks, watch.repeated};
}

// The length of the text in `cells` glyph bytes `stride` apart: up to its last non-space.
size_t text_length(const uint8_t* bytes, size_t cells, size_t stride) {
    size_t length = 0;
    for (size_t i = 0; i < cells; ++i) {
        // A zero byte counts as blank, like a space. Later cells overwrite the length, so gaps
        // inside the text count and blanks at its end do not: "AB  C  " gives 5, and a blank line
        // gives 0.
        if (bytes[i * stride] != ' ' && bytes[i * stride] != 0) length = i + 1;
    }
    return length;
}

// The error is dropped on purpose: a path that cannot be looked at counts as not a folder, and
// nothing is thrown.
bool is_folder(const std::string& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

}  // namespace

// The one way in for both kinds of advert. exists also gives false when the lookup itself fails,
// so such a path gets the same fault as a missing one; reported_missing tells the two apart.
LoadedAdvert load_advert(const std::string& path) {
    std::error_code error;
    if (!fs::exists(path, error)) return {{}, {path + ": no such folder or file"}};
    if (!is_folder(path)) return load_block_file(path);
    asset_tools::AdvertBuild build = asset_tools::compile_advert(path);
    return {std::move(build.block), std::move(build.faults)};
}

// Needs a whole asset block, as each region is read at its fixed offset. It also plays the song
// through song_length, with that function's effect on the player's state.
std::vector<std::string> advert_summary(std::span<const uint8_t> block) {
    std::vector<std::string> lines;
    const uint8_t* pages = block.data() + text_pages_offset;
    size_t words = 0, longest_line = 0;
    for (int line = 3; line < 3 * text_page_count; ++line) {  // page 0 is never shown
        const uint8_t* text = pages + 24 * line;
        longest_line = std::max(longest_line, text_length(text, 24, 1));
        for (int i = 0; i < 24; ++i) {
            // Counts a word at its first character: one that follows a space or opens the line.
            // "TO BE" counts at 0 and at 3. Each line stands alone, so a word carried over to the
            // next line counts twice.
            if (text[i] != ' ' && (i == 0 || text[i - 1] == ' ')) ++words;
        }
    }
    lines.push_back("pages: " + std::to_string(text_page_count - 1) + ", " + with_commas(words) +
                    " words, the longest line " + std::to_string(longest_line) +
                    " of 24 characters");

    const uint8_t* module = block.data() + module_image_offset;
    const auto field = [&](HeaderField f) { return parse_hex_field(module + f.offset, f.digits); };
    // The header holds one less than the number of channels, so 3 means 4. The mask keeps the sum
    // to a byte.
    const unsigned channels = (field(header_channels_field) + 1) & 0xFF;
    // Two more than the header's value, kept to a byte: 0x1E gives 32 positions, and 0xFE wraps to
    // 0, which is printed as 256.
    const unsigned positions = (field(header_last_position_field) + 2) & 0xFF;
    const unsigned instruments = field(header_instruments_field) & 0xFF;
    const unsigned restart = field(header_restart_position_field) & 0xFF;
    const unsigned divisor = field(header_timer_divisor_field) & 0xFFFF;
    // 1,193,182 Hz is the input clock of the PC's timer. A divisor of 0 gives about 18.21 ticks a
    // second.
    const double ticks_a_second = 1'193'182.0 / (divisor == 0 ? 65536 : divisor);
    const size_t pattern_data =
        order_table_offset + order_table_size + instrument_size * instruments;
    const size_t pattern_bytes = pattern_rows * pattern_cell_size * channels;
    size_t module_end = pattern_data;
    // Finds where the furthest pattern ends. Every entry of the order table counts, also those
    // past the last position played. A pattern starts at a multiple of 256 bytes, taken from the
    // low byte of its number times the channels: with 4 channels, pattern 3 starts 12 * 256 = 3072
    // bytes into the pattern data.
    for (size_t p = 0; p < order_table_size; ++p) {
        const size_t number = module[order_table_offset + p];
        module_end =
            std::max(module_end, pattern_data + (number * channels & 0xFF) * 256 + pattern_bytes);
    }
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.2f", ticks_a_second);
    lines.push_back("song: " + std::to_string(channels) + " channels, " +
                    std::to_string(positions == 0 ? 256 : positions) +
                    " positions (then from position " + std::to_string(restart) + "), " +
                    std::to_string(instruments) + " instrument records");
    const SongLength length = song_length(block);
    char seconds[32];
    // Ticks over ticks a second: 7,000 ticks at 70 a second are 100.0 s.
    std::snprintf(seconds, sizeof seconds, "%.1f", double(length.ticks) / ticks_a_second);
    lines.push_back(std::string("song length: ") + seconds + " s (" + with_commas(length.ticks) +
                    " ticks at " + rate + " a second)" +
                    (length.repeats ? ", then it repeats" : " and it does not repeat"));

    // Screen cells are a glyph byte and an attribute byte, so a stride of 2 reads the glyphs
    // alone. The 4 bytes skipped are the first two cells, which leaves 76 of the 80.
    const size_t credit = text_length(block.data() + credit_line_offset + 4, 76, 2);
    size_t closing = 0;
    // A row is 160 bytes, so row 10 starts at byte 1600. The last two cells of row 22 are left out
    // of the count.
    for (int row = 10; row <= 22; ++row) {
        const size_t cells = row == 22 ? 78 : 80;
        closing = std::max(closing,
                           text_length(block.data() + closing_screen_offset + 160 * row, cells, 2));
    }
    struct Region {
        const char* name;
        size_t used, limit;
        const char* unit;
    };
    // Regions of a fixed size show that size on both sides; the others show how much of their room
    // the advert fills.
    const Region regions[] = {
        {"module image", module_end, module_image_size, "bytes"},
        {"figure sheet", figure_sheet_size, figure_sheet_size, "bytes, three frames of 21 x 11"},
        {"credit line", credit, 76, "characters"},
        {"closing screen", closing, 80, "Cells in its longest text row"},
        {"text pages", longest_line, 24, "characters in the longest line"},
        {"bubble image A", bubble_image_a_size, bubble_image_a_size, "bytes, a 30 x 8 window"},
        {"bubble image B", bubble_image_b_size, bubble_image_b_size, "bytes, a 30 x 8 window"},
        {"asset block", block.size(), asset_block_size, "bytes"},
    };
    lines.push_back("regions:");
    for (const Region& r : regions) {
        char line[160];
        // The strings from with_commas live until the end of this whole statement, so their c_str
        // pointers hold for the call.
        std::snprintf(line, sizeof line, "  %-15s %6s of %6s %s", r.name,
                      with_commas(r.used).c_str(), with_commas(r.limit).c_str(), r.unit);
        lines.push_back(line);
    }
    return lines;
}

namespace {
// Nothing at the path: its one fault, said once as bbsad's own line.
bool reported_missing(const std::string& path, const LoadedAdvert& advert) {
    // Says nothing and gives false when the path exists or the lookup failed; the caller then
    // prints the faults itself. Call it only with at least one fault, since it prints the first.
    std::error_code error;
    if (fs::exists(path, error) || error) return false;
    std::fprintf(stderr, "bbsad: %s\n", advert.faults.front().c_str());
    return true;
}
}  // namespace

// makes_file changes only the wording of the last line; the exit code is 2 for every fault.
int select_advert(const std::string& path, bool makes_file) {
    const LoadedAdvert advert = load_advert(path);
    if (!advert.faults.empty()) {
        if (reported_missing(path, advert)) return 2;
        for (const std::string& fault : advert.faults) std::fprintf(stderr, "%s\n", fault.c_str());
        std::fprintf(stderr, "bbsad: %s: %s; nothing was %s\n", path.c_str(),
                     is_folder(path) ? "the advert's sources have faults"
                                     : "not an asset block the show can play",
                     makes_file ? "written" : "played");
        return 2;
    }
    uint8_t block[asset_block_size];
    std::memcpy(block, advert.block.data(), asset_block_size);
    select_asset_block(block);
    return 0;
}

// Loads through load_advert as select_advert does, so both judge an advert by the same checks.
// Faults go to standard error and the summary to standard output.
int run_check_advert(const Options& options) {
    const std::string& path = *options.check_advert;
    const LoadedAdvert advert = load_advert(path);
    if (!advert.faults.empty()) {
        if (reported_missing(path, advert)) return 2;
        for (const std::string& fault : advert.faults) std::fprintf(stderr, "%s\n", fault.c_str());
        std::fprintf(stderr, "bbsad: %s: %zu fault%s\n", path.c_str(), advert.faults.size(),
                     advert.faults.size() == 1 ? "" : "s");
        return 2;
    }
    std::printf("%s: a good advert\n", path.c_str());
    for (const std::string& line : advert_summary(advert.block)) std::printf("%s\n", line.c_str());
    return 0;
}

int run_new_advert(const Options& options) {
    const std::string& dir = *options.new_advert;
    // The board's name first: a name that cannot be drawn makes no folder.
    std::optional<asset_tools::NamedSources> named;
    if (options.board_name) {
        // Views into the built-in sources; each stays empty if no source has that file name.
        std::string_view closing, credit;
        for (const AdvertSourceFile& source : built_advert_sources()) {
            if (std::string_view(source.name) == "closing.txt") closing = source.text;
            if (std::string_view(source.name) == "credit.txt") credit = source.text;
        }
        Result<asset_tools::NamedSources> sources =
            asset_tools::name_the_board(*options.board_name, closing, credit);
        if (!sources) return report(sources.error());
        named = std::move(*sources);
    }
    std::error_code error;
    if (fs::exists(dir, error)) {
        if (!is_folder(dir)) {
            std::fprintf(stderr, "bbsad: %s: exists and is not a folder\n", dir.c_str());
            return 2;
        }
        // An empty folder that already exists is accepted. One whose contents cannot be listed is
        // refused like a full one, so no file in it is overwritten.
        if (!fs::is_empty(dir, error) || error) {
            std::fprintf(stderr, "bbsad: %s: exists and is not empty; name a new folder\n",
                         dir.c_str());
            return 2;
        }
    } else {
        // As mkdir makes it: one new folder, in a folder that is there.
        fs::path folder = fs::path(dir).lexically_normal();
        if (!folder.has_filename()) folder = folder.parent_path();  // "a/b/" is "a/b"
        const fs::path parent = folder.parent_path();
        // A bare name such as "ads" has an empty parent, meaning the current folder, and needs no
        // check.
        if (!parent.empty() && !is_folder(parent.string())) {
            std::fprintf(stderr,
                         "bbsad: cannot make the folder '%s': '%s' is not a folder that exists\n",
                         dir.c_str(), parent.c_str());
            return 2;
        }
        // create_directory gives false without an error when the folder is already there, so both
        // results are tested. Failing here gives 1, as work that could not be done; the refusals
        // above give 2.
        if (!fs::create_directory(dir, error) || error) {
            std::fprintf(stderr, "bbsad: cannot make the folder '%s': %s\n", dir.c_str(),
                         error.message().c_str());
            return 1;
        }
    }
    for (const AdvertSourceFile& source : built_advert_sources()) {
        const std::string path = (fs::path(dir) / source.name).string();
        // Only the two files that show the board's name are replaced, and only when a name was
        // given. The views point into named, which outlives the loop.
        std::string_view text = source.text;
        if (named && std::string_view(source.name) == "closing.txt") text = named->closing;
        if (named && std::string_view(source.name) == "credit.txt") text = named->credit;
        if (const Status written = write_whole_file(path, text); !written) {
            return report(written.error());
        }
    }
    std::printf(
        "%s: the built-in advert's sources, to edit (%s says how).\n"
        "Then: bbsad --check-advert %s, and bbsad --advert %s to play it.\n",
        dir.c_str(), asset_tools::advert_readme_file, dir.c_str(), dir.c_str());
    return 0;
}

std::string board_name(std::span<const uint8_t> block) {
    std::string text;
    // Takes the glyph of each cell and steps over its attribute byte.
    for (int cell = 0; cell < credit_line_size / 2; ++cell) {
        text += char(block[credit_line_offset + 2 * size_t(cell)]);
    }
    size_t end = text.size();
    // find gives npos, the largest size, for a separator that is absent, so the minimum is the
    // earliest one present or the whole text. "NIGHT OWL - 2 NODES | X" is cut at 9; a hyphen
    // without spaces around it does not cut.
    for (const std::string_view separator : {"\xF9", "\xFA", "|", " - "}) {
        end = std::min(end, text.find(separator));
    }
    text.resize(end);
    // 0xFF is a blank glyph in the PC's character set. The cast to char makes the comparison work
    // where char is signed.
    const auto blank = [](char c) { return c == ' ' || c == '\0' || c == char(0xFF); };
    while (!text.empty() && blank(text.back())) text.pop_back();
    // Trailing blanks are gone by now, so a line of blanks only is already empty and gives an
    // empty name.
    const auto first = std::find_if_not(text.begin(), text.end(), blank);
    return std::string(first, text.end());
}

// The name comes from the block and the date from the path, so the two must belong to the same
// advert; without a path, the block is taken to be the built-in one.
ArtCredits advert_credits(std::span<const uint8_t> block,
                          const std::optional<std::string>& advert_path) {
    ArtCredits credits;
    credits.title = board_name(block);
    credits.author = credits.title;
    if (!advert_path) {
        credits.date = built_advert_date();
    } else if (is_folder(*advert_path)) {
        credits.date = asset_tools::advert_sources_date(*advert_path);
    } else {
        credits.date = asset_tools::file_date(*advert_path);
    }
    return credits;
}

// Writes whichever block is selected at the time, so an advert from --advert has to be selected
// before this runs.
int run_export_block(const Options& options) {
    const std::string& path = *options.export_block;
    const auto* block = reinterpret_cast<const char*>(selected_asset_block());
    // The length is given outright because a block can hold zero bytes, and a view made from the
    // pointer alone would end at the first.
    if (const Status written = write_whole_file(path, std::string_view(block, asset_block_size));
        !written) {
        return report(written.error());
    }
    return 0;
}

}  // namespace bbsad
