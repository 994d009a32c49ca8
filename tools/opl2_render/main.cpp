// opl2-render: renders an OPL2 register script to raw samples. The output
// appears whole or not at all (or, for "-", a device or a FIFO, is written as
// it goes); the usage text below is its manual.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/version.h"
#include "files/output_file.h"
#include "platform/opl2/opl2.h"
#include "platform/opl2/register_script.h"

namespace {

constexpr int exit_io_error = 1;
constexpr int exit_usage = 2;

// One hour at the chip's rate: 358 MB of output.
constexpr uint64_t max_total_samples = 3'600ull * 49'716;

constexpr std::string_view usage =
    "usage: opl2-render SCRIPT OUT.raw\n"
    "       opl2-render --help | --version\n"
    "Renders an OPL2 register script on the emulated YM3812, from power-on.\n"
    "\n"
    "SCRIPT holds one command a line: 'w RR VV' writes register RR with value VV\n"
    "(both hex), 's N' renders N samples (decimal); '#' lines and blank lines are\n"
    "skipped. In all, a script may render at most 178,977,600 samples (one hour,\n"
    "358 MB of output); a longer one is refused before anything is written.\n"
    "\n"
    "OUT.raw gets the samples with no header: signed 16-bit little-endian mono\n"
    "PCM at the chip's own rate, 3,579,545 / 72 = 49,715.9 Hz (49,716 Hz to a\n"
    "player). '-' writes them to standard output; an existing file is replaced\n"
    "only once the output is whole, and an interrupted run leaves nothing.\n"
    "\n"
    "Exit status: 0 written; 1 unreadable script or unwritable output; 2 bad\n"
    "usage, a malformed script or one that renders too much; 129, 130, 143\n"
    "interrupted by SIGHUP, SIGINT or SIGTERM.\n";

bool write_little_endian(std::FILE* out, std::span<const int16_t> samples) {
    std::vector<unsigned char> bytes(samples.size() * 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        auto word = static_cast<uint16_t>(samples[i]);
        bytes[2 * i] = static_cast<unsigned char>(word & 0xFF);
        bytes[2 * i + 1] = static_cast<unsigned char>(word >> 8);
    }
    return std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
}

int render(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::cout << usage;
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::cout << "opl2-render " << bbsad::version_number << "\n";
        return 0;
    }
    if (argc != 3) {
        std::cerr << usage;
        return exit_usage;
    }
    const std::string script_path = argv[1];
    const std::string out_path = argv[2];

    // A file is read twice, a line at a time, so that memory stays flat whatever its length:
    // once to check every line and count the samples before anything is written, once to
    // play it. Anything else (a pipe, a FIFO) is read once and held.
    std::ifstream script_file(script_path, std::ios::binary);
    if (!script_file) {
        std::cerr << "opl2-render: cannot read " << script_path << ": " << std::strerror(errno)
                  << "\n";
        return exit_io_error;
    }
    std::error_code kind_error;
    if (std::filesystem::is_directory(script_path, kind_error)) {
        std::cerr << "opl2-render: cannot read " << script_path << ": not a readable file\n";
        return exit_io_error;
    }
    std::istringstream held;
    std::istream* script = &script_file;
    if (!std::filesystem::is_regular_file(script_path, kind_error)) {
        std::stringstream text;
        text << script_file.rdbuf();
        held.str(text.str());
        script = &held;
    }
    auto unreadable = [&] {
        std::cerr << "opl2-render: cannot read " << script_path << ": not a readable file\n";
        return exit_io_error;
    };
    auto malformed = [&](const bbsad::Error& error) {
        std::cerr << "opl2-render: " << script_path << ": " << error.message << "\n";
        return exit_usage;
    };
    uint64_t total = 0;  // at most 2^32 a line: no wrap in 64 bits for any file we can read
    {
        bbsad::RegisterScriptReader reader(*script);
        while (true) {
            auto command = reader.next();
            if (!command) return malformed(command.error());
            if (!command->has_value()) break;
            if ((*command)->kind == bbsad::ScriptCommand::Kind::samples) total += (*command)->count;
        }
    }
    if (script->bad()) return unreadable();
    if (total > max_total_samples) {
        std::cerr << "opl2-render: " << script_path << ": renders " << total
                  << " samples, more than the 178,977,600 (one hour) it will write\n";
        return exit_usage;
    }
    script->clear();
    script->seekg(0);
    if (!*script) return unreadable();

    bbsad::OutputFile out;
    if (const bbsad::Status opened = out.open(out_path); !opened || out.stream() == nullptr) {
        std::cerr << "opl2-render: "
                  << (opened ? "cannot write " + out_path : opened.error().message) << "\n";
        return exit_io_error;
    }
    bool ok = true;
    auto write = [&](std::span<const int16_t> samples) {
        if (ok) ok = write_little_endian(out.stream(), samples);
    };
    bbsad::Opl2 chip;
    bbsad::RegisterScriptReader reader(*script);
    uint64_t played = 0;
    while (ok) {
        auto command = reader.next();
        // The file changed between the two readings: what it says now is what counts.
        if (!command) return malformed(command.error());
        if (!command->has_value()) break;
        if ((*command)->kind == bbsad::ScriptCommand::Kind::samples) {
            played += (*command)->count;
            if (played > total) break;  // grew since it was checked: the checked length
        }
        bbsad::play_register_command(chip, **command, write);
    }
    if (script->bad()) return unreadable();
    if (!ok) {
        std::cerr << "opl2-render: cannot write '" << out_path << "': " << std::strerror(errno)
                  << "\n";
        return exit_io_error;  // the temporary file goes with `out`
    }
    if (const bbsad::Status committed = out.commit(); !committed) {
        std::cerr << "opl2-render: " << committed.error().message << "\n";
        return exit_io_error;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return render(argc, argv);
    } catch (const std::exception& e) {
        // Out of memory for a huge script, or a stream that failed unexpectedly.
        std::cerr << "opl2-render: " << e.what() << "\n";
        return exit_io_error;
    }
}
