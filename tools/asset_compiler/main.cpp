// asset-compiler: builds the asset block from the readable sources in a
// folder and writes it as a binary file and as a C++ source that embeds it.
// Any fault in a source stops the build with a message naming file and line.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "advert.h"
#include "files/output_file.h"
#include "screen_assets.h"

namespace {

void write_file(const std::filesystem::path& path, const std::string& contents) {
    if (const bbsad::Status written = bbsad::write_whole_file(path.string(), contents); !written) {
        throw bbsad::asset_tools::AssetError(written.error().message);
    }
}

std::string embedding_source(const std::vector<uint8_t>& block) {
    std::string out =
        "// The asset block as built by asset-compiler from src/assets/. Generated: edit the\n"
        "// sources, not this file. Two copies: the writable block and the pristine one.\n"
        "#include \"assets/asset_block.h\"\n\n"
        "#define BBSAD_ASSET_BYTES \\\n";
    char hex[8];
    for (size_t i = 0; i < block.size(); ++i) {
        if (i % 16 == 0) out += "    ";
        std::snprintf(hex, sizeof hex, "0x%02X,", block[i]);
        out += hex;
        out += (i % 16 == 15 || i + 1 == block.size()) ? " \\\n" : " ";
    }
    out +=
        "\n\nnamespace bbsad {\n\n"
        "extern const uint8_t built_asset_bytes[asset_block_size];\n"
        "const uint8_t built_asset_bytes[asset_block_size] = {BBSAD_ASSET_BYTES};\n"
        "uint8_t asset_block[asset_block_size] = {BBSAD_ASSET_BYTES};\n\n"
        "}  // namespace bbsad\n";
    return out;
}

// The sources of the built-in advert, each as a byte array, and the table
// that names them.
std::string sources_embedding(const std::filesystem::path& source_dir) {
    std::vector<std::string> names(bbsad::asset_tools::advert_source_files.begin(),
                                   bbsad::asset_tools::advert_source_files.end());
    names.push_back(bbsad::asset_tools::advert_readme_file);
    std::string out =
        "// The built-in advert's sources as asset-compiler found them in src/assets/.\n"
        "// Generated: edit the sources, not this file.\n"
        "#include \"assets/advert_sources.h\"\n\n"
        "namespace bbsad {\n\nnamespace {\n\n";
    char hex[8];
    for (size_t f = 0; f < names.size(); ++f) {
        const std::filesystem::path path = source_dir / names[f];
        std::ifstream in(path, std::ios::binary);
        if (!in) throw bbsad::asset_tools::AssetError(path.string() + ": cannot be read");
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        out += "constexpr char source_" + std::to_string(f) + "[] = {";
        for (size_t i = 0; i < text.size(); ++i) {
            if (i % 16 == 0) out += "\n    ";
            std::snprintf(hex, sizeof hex, "'\\x%02X',", static_cast<unsigned char>(text[i]));
            out += hex;
        }
        out += "\n    '\\0'};\n\n";
    }
    out += "constexpr AdvertSourceFile sources[] = {\n";
    for (size_t f = 0; f < names.size(); ++f) {
        const std::string id = "source_" + std::to_string(f);
        out += "    {\"" + names[f] + "\", {" + id + ", sizeof " + id + " - 1}},\n";
    }
    out +=
        "};\n\n}  // namespace\n\n"
        "std::span<const AdvertSourceFile> built_advert_sources() {\n"
        "    return sources;\n}\n\n"
        "std::string_view built_advert_date() {\n"
        "    return \"" +
        bbsad::asset_tools::advert_sources_date(source_dir) + "\";\n}\n\n}  // namespace bbsad\n";
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: asset-compiler SOURCE_DIR OUTPUT_DIR\n"
                     "  writes OUTPUT_DIR/asset_block.bin, OUTPUT_DIR/asset_block_data.cpp and\n"
                     "  OUTPUT_DIR/advert_sources_data.cpp (the sources themselves)\n";
        return 2;
    }
    try {
        const std::filesystem::path out_dir = argv[2];
        const std::vector<uint8_t> block = bbsad::asset_tools::build_asset_block(argv[1]);
        std::error_code error;
        std::filesystem::create_directories(out_dir, error);
        if (error) throw bbsad::asset_tools::AssetError(out_dir.string() + ": " + error.message());
        write_file(out_dir / "asset_block.bin", std::string(block.begin(), block.end()));
        write_file(out_dir / "asset_block_data.cpp", embedding_source(block));
        write_file(out_dir / "advert_sources_data.cpp", sources_embedding(argv[1]));
    } catch (const bbsad::asset_tools::AssetError& e) {
        std::cerr << "asset-compiler: " << e.what() << '\n';
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "asset-compiler: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
