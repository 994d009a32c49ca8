// Assembles the asset block: the song's module image first, then each screen
// asset at its fixed offset, spare bytes zero and page_counter 0. Every source
// is compiled on its own, so one run reports a fault of each broken file.
#include <algorithm>
#include <cstring>
#include <functional>

#include "advert.h"
#include "assets/asset_block.h"
#include "screen_assets.h"
#include "song_compiler.h"

namespace bbsad::asset_tools {

namespace {

// Turns seven text sources into one block of fixed layout, or into a list of faults. A table pairs
// each file with its offset, its exact size and its compiler; the loop reads, compiles and copies
// one region at a time, and a failure in one becomes faults while the others still run. The folder
// overload only supplies a reader to the general one, and build_asset_block turns a list of faults
// back into a single exception.
std::vector<uint8_t> compile_song_source(const AdvertSource& source) {
    Result<std::vector<uint8_t>> module = compile_song(source.text, source.name);
    if (!module) throw AssetError(module.error().message);
    return std::move(*module);
}

// One row of the layout table: `compile` must give exactly `size` bytes, which land at `offset` in
// the block.
struct Region {
    const char* file;
    uint16_t offset;
    size_t size;
    std::function<std::vector<uint8_t>(const AdvertSource&)> compile;
};

}  // namespace

AdvertBuild compile_advert(const std::function<AdvertSource(const char* file)>& read) {
    AdvertBuild build;
    // Adapts a compiler that takes a SourceFile to the AdvertSource signature the table needs.
    const auto screen = [](auto compiler) {
        return [compiler](const AdvertSource& source) {
            return compiler(SourceFile(source.name, source.text));
        };
    };
    const Region regions[] = {
        {"song.txt", module_image_offset, module_image_size, compile_song_source},
        {"figure.txt", figure_sheet_offset, figure_sheet_size, screen(compile_figure_sheet)},
        {"credit.txt", credit_line_offset, credit_line_size, screen(compile_credit_line)},
        {"closing.txt", closing_screen_offset, closing_screen_size, screen(compile_closing_screen)},
        {"pages.txt", text_pages_offset, text_page_size * text_page_count,
         screen(compile_text_pages)},
        {"bubble_a.txt", bubble_image_a_offset, bubble_image_a_size,
         screen([](const SourceFile& s) { return compile_bubble_image(s, BubbleSide::a); })},
        {"bubble_b.txt", bubble_image_b_offset, bubble_image_b_size,
         screen([](const SourceFile& s) { return compile_bubble_image(s, BubbleSide::b); })},
    };
    std::vector<uint8_t> block(asset_block_size, 0);
    for (const Region& region : regions) {
        try {
            // Reading happens inside the try, so a file that cannot be read counts as a fault of
            // that file alone.
            const AdvertSource source = read(region.file);
            const std::vector<uint8_t> bytes = region.compile(source);
            // Checked before the copy: a longer result would be cut and a shorter one read past
            // its end.
            if (bytes.size() != region.size) {
                throw AssetError(source.name + ": compiled to " + std::to_string(bytes.size()) +
                                 " bytes instead of " + std::to_string(region.size));
            }
            std::memcpy(block.data() + region.offset, bytes.data(), region.size);
        } catch (const AssetError& e) {
            // One fault a line: a source may report several.
            const std::string faults = e.what();
            // "a\nb" gives "a" from 0 to 1, then "b" from 2 to 3; `at` becomes 4 and the loop
            // ends. With <=, even an empty message adds one entry.
            for (size_t at = 0; at <= faults.size();) {
                const size_t end = std::min(faults.find('\n', at), faults.size());
                build.faults.push_back(faults.substr(at, end - at));
                at = end + 1;
            }
        }
    }
    if (build.faults.empty()) build.block = std::move(block);  // page_counter is 0
    return build;
}

AdvertBuild compile_advert(const std::filesystem::path& dir) {
    // Without this a wrong path would be told once for each source instead of once.
    if (!std::filesystem::is_directory(dir)) {
        return {{}, {dir.string() + ": not a folder of advert sources"}};
    }
    return compile_advert([&dir](const char* file) {
        const std::filesystem::path path = dir / file;
        return AdvertSource{path.string(), read_source_text(path)};
    });
}

std::vector<uint8_t> build_asset_block(const std::filesystem::path& dir) {
    AdvertBuild build = compile_advert(dir);
    if (!build.faults.empty()) {
        std::string message;
        for (const std::string& fault : build.faults) {
            message += (message.empty() ? "" : "\n") + fault;
        }
        throw AssetError(message);
    }
    // A member of a local is not moved by a plain return, so the move saves copying the block.
    return std::move(build.block);
}

}  // namespace bbsad::asset_tools
