// --door: the show for a board's caller, on standard input and output as the
// board hands them over, or on the socket its DOOR32.SYS names. No sound: the
// player runs silently on the real clock. The caller's terminal is asked its
// size and kind first. A hang-up ends the show at once with exit code 0 and
// nothing more sent.
#include <cstdio>
#include <memory>
#include <optional>

#include "app/exit_codes.h"
#include "app/modes.h"
#include "host/audio/audio_output.h"
#include "host/clocks.h"
#include "host/door/door_host.h"
#include "host/door/door_link.h"
#include "host/door/drop_file.h"
#include "host/door/line_pacer.h"
#include "host/live_run.h"
#include "host/posix/signals.h"
#include "host/run_stats.h"
#include "platform/machine.h"
#include "show/program_load.h"

namespace bbsad {

namespace {

// All a caller whose board says the terminal has no ANSI gets.
constexpr std::string_view door_needs_ansi = "Sorry, this advert needs an ANSI terminal.\r\n";

}  // namespace

int run_door(const Options& options) {
    std::optional<DropFile> drop_file;
    if (options.dropfile) {
        Result<DropFile> read = read_door32_sys(*options.dropfile);
        if (!read) return report(read.error());
        if (const Status socket = check_door32_socket(*read, *options.dropfile); !socket) {
            return report(socket.error());
        }
        drop_file = *read;
    }
    const bool on_socket = drop_file && drop_file->comm == DropFile::Comm::telnet;

    load_program_image();
    LiveClock clock;
    Machine machine(clock);
    InstalledMachine installed(machine);
    SignalWatch signals;  // SIGPIPE ignored: a closed output is an EPIPE, a hang-up
    std::unique_ptr<DoorLink> connection;
    if (on_socket) {
        connection = std::make_unique<SocketDoorLink>(drop_file->handle);
    } else {
        connection = std::make_unique<StdioDoorLink>(0, 1);
    }
    std::optional<PacedDoorLink> paced;
    if (options.door_baud) paced.emplace(*connection, *options.door_baud, clock);
    DoorLink& link = paced ? static_cast<DoorLink&>(*paced) : *connection;
    std::unique_ptr<AudioOutput> audio = open_null_output(machine, clock);

    DoorHost host(link, machine.keyboard, /*telnet=*/on_socket);
    const int64_t connected = clock.now_ns();
    int64_t show_start = connected;
    uint64_t frames_before = 0;
    // The figures, on every way out once the caller is connected.
    auto print_stats = [&] {
        const CallerTerminal& terminal = host.terminal();
        char caller[96];
        std::snprintf(caller, sizeof caller, "; terminal %dx%d%s, %s in %.1f ms", terminal.columns,
                      terminal.rows, terminal.cterm ? " CTerm" : "",
                      terminal.kind_answered ? "answered" : "no answer",
                      double(show_start - connected) / 1e6);
        print_run_stats(
            machine.display.retraces_ended() - frames_before, clock.now_ns() - show_start,
            {{"door", std::to_string(host.bytes_sent()) + " bytes in " +
                          std::to_string(host.frames_sent()) + " frames, " +
                          std::to_string(host.frames_merged()) + " frames merged" + caller}});
    };
    if (drop_file && drop_file->emulation == 0) {
        host.say(door_needs_ansi);
        print_stats();
        return 0;
    }
    try {
        const bool fits = host.ask_terminal(clock).fits_the_show();
        show_start = clock.now_ns();
        if (!fits) {
            host.say(door_too_small);
            print_stats();
            return 0;
        }
    } catch (const FrontEndExit& early) {
        show_start = clock.now_ns();
        print_stats();
        return early.code;  // hung up or stopped while asking: nothing to give back
    }
    frames_before = machine.display.retraces_ended();
    const int code = play_live_show(machine, host, *audio);
    print_stats();
    return code;
}

}  // namespace bbsad
