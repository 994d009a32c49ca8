// The door through a real telnet server and client from Debian: a listener of
// the test's own hands each connection to inetutils' telnetd, as inetd would,
// and telnetd runs `bbsad --door` on its pseudo-terminal; inetutils' telnet
// client, in character mode, runs in a tmux pane. The pane must show the
// closing screen at the end, q must end the show, and the caller's hang-up
// must end the door within a second.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "cp437/cp437.h"
#include "host/ansi/presenter.h"
#include "host/offline.h"
#include "support/tmux_pane.h"

namespace bbsad::e2e {
namespace {

using Clock = std::chrono::steady_clock;

const std::string bbsad_path = std::string(BBSAD_BUILD_DIR) + "/bbsad";
constexpr const char* telnetd_path = "/usr/sbin/telnetd";

// A listener on 127.0.0.1 (a free port) whose child hands the one connection
// it accepts to telnetd on standard input, output and error, as inetd does.
class TelnetServer {
public:
    // `login`: what telnetd runs on its terminal instead of login.
    explicit TelnetServer(const std::string& login) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) ||
            ::listen(listener_, 1) ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length)) {
            return;
        }
        port_ = ntohs(address.sin_port);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::alarm(60);  // never outlives a stuck test
            const int connection = ::accept(listener_, nullptr, nullptr);
            if (connection < 0) ::_exit(1);
            for (int fd = 0; fd < 3; ++fd) ::dup2(connection, fd);
            ::close(connection);
            ::close(listener_);
            ::alarm(0);
            ::execl(telnetd_path, "telnetd", "-h", "-E", login.c_str(), nullptr);
            ::_exit(127);
        }
    }
    ~TelnetServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (listener_ >= 0) ::close(listener_);
    }
    int port() const { return port_; }

private:
    int listener_ = -1;
    int port_ = 0;
    pid_t pid_ = -1;
};

// The telnet client in a pane of 80x25.
class TelnetPane : public TmuxServer {
public:
    TelnetPane() : TmuxServer("telnet") {}
    void connect(int port) {
        // luit decodes what the caller gets as ISO 8859-1, one column a byte.
        start("LC_ALL=C.UTF-8 luit -encoding ISO8859-1 telnet 127.0.0.1 " + std::to_string(port) +
                  "; sleep 60",
              80, 25);
    }
    // Waits up to `ms` until some row of the pane holds `text`.
    bool wait_for_text(const std::string& text, int ms) const {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < end) {
            for (const std::string& row : capture()) {
                if (row.find(text) != std::string::npos) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // Waits up to `ms` for a file in the pane's directory.
    bool wait_for_file(const std::string& name, int ms) const {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (!std::filesystem::exists(file_path(name)) && Clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::filesystem::exists(file_path(name));
    }
    std::string file_path(const std::string& name) const { return directory() + "/" + name; }
    void kill() { tmux("kill-server"); }

    // What telnetd runs: the door, its exit code recorded when it ends (the
    // shell survives the terminal's hang-up to write it).
    std::string door_login() const {
        const std::string script = file_path("door.sh");
        // A trapped (not ignored) SIGHUP: the shell lives on, bbsad gets the default.
        std::ofstream(script) << "trap 'echo hup >> " << shell_quoted(file_path("hup")) << "' HUP\n"
                              << "BBSAD_STATS=1 " << shell_quoted(bbsad_path) << " --door 2> "
                              << shell_quoted(file_path("stats")) << "\n"
                              << "echo $? > " << shell_quoted(file_path("rc.tmp")) << "\n"
                              << "mv " << shell_quoted(file_path("rc.tmp")) << " "
                              << shell_quoted(file_path("rc")) << "\n";
        return "/bin/sh " + script;
    }
};

bool tools_available() {
    return tmux_available() && std::filesystem::exists(telnetd_path) &&
           run_command("command -v luit >/dev/null 2>&1").status == 0 &&
           run_command(
               "command -v inetutils-telnet >/dev/null 2>&1 || command -v telnet "
               ">/dev/null 2>&1")
                   .status == 0;
}

// The pane's row as code points, 80 of them (trailing spaces put back).
std::u32string code_points(const std::string& utf8_row) {
    std::u32string out;
    for (size_t i = 0; i < utf8_row.size();) {
        const auto b = uint8_t(utf8_row[i]);
        const int length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        char32_t c = length == 1 ? b : b & (0x7F >> length);
        for (int k = 1; k < length && i + size_t(k) < utf8_row.size(); ++k) {
            c = (c << 6) | (uint8_t(utf8_row[i + size_t(k)]) & 0x3F);
        }
        out += c;
        i += size_t(length);
    }
    if (out.size() < 80) out.append(80 - out.size(), U' ');
    return out;
}

// Whether pane row `shown` draws closing-screen row `row` cell for cell, as
// the door sends it to a terminal that does not draw the control range, read
// through luit as ISO 8859-1: one column a byte, so every Cell must be at its
// column. A blank or block Cell may go out as any of the block forms (the
// presenter picks the cheapest for its colours).
::testing::AssertionResult draws_row(const uint8_t* screen, int row, const std::string& shown) {
    const std::u32string pane = code_points(shown);
    if (pane.size() != 80) return ::testing::AssertionFailure() << "row " << row << ": " << shown;
    for (int column = 0; column < 80; ++column) {
        const uint8_t code = screen[row * 160 + column * 2];
        const char32_t got = pane[size_t(column)];
        const bool block = cp437_is_blank(code) || (code >= 0xDB && code <= 0xDF);
        const bool ok = block ? (got == U' ' || (got >= 0xDB && got <= 0xDF))
                              : got == char32_t(cp437_printable_byte(code));
        if (!ok) {
            return ::testing::AssertionFailure()
                   << "row " << row << " column " << column << ": U+" << std::hex << uint32_t(got)
                   << " for code " << int(code) << "\n"
                   << shown;
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(TelnetDoor, QEndsTheShowAndThePaneShowsTheClosingScreen) {
    if (!tools_available())
        GTEST_SKIP() << "tmux, telnetd, telnet or luit missing (tools/setup.sh)";
    TelnetPane pane;
    TelnetServer server(pane.door_login());
    ASSERT_GT(server.port(), 0);
    pane.connect(server.port());
    ASSERT_TRUE(pane.wait_for_text("Byte Meadow BBS", 10'000)) << "the show did not start";
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    pane.send_keys("q");
    ASSERT_TRUE(pane.wait_for_file("rc", 10000)) << "q did not end the door";
    EXPECT_EQ(pane.file("rc"), "0");
    ASSERT_TRUE(pane.wait_for_text("Connection closed", 10000));
    const std::vector<std::string> shown = pane.capture();
    ASSERT_GE(shown.size(), 24u);
    OfflineRun run;
    run.run();
    const uint8_t* closing = run.machine().display.memory();
    for (int row = 0; row < 23; ++row) {
        for (int column = 0; column < 80; ++column) {
            // C1 bytes would not be one column each in ISO 8859-1.
            ASSERT_FALSE(closing[row * 160 + column * 2] >= 0x80 &&
                         closing[row * 160 + column * 2] < 0xA0);
        }
        EXPECT_TRUE(draws_row(closing, row, shown[size_t(row)]));
    }
    EXPECT_EQ(code_points(shown[21])[72], U'*');  // the heart
    // The cursor was left on the row below the closing screen: the client's
    // last words stand there.
    EXPECT_EQ(shown[23].rfind("Connection closed", 0), 0u) << shown[23];
    // The terminal answered the door's questions through telnet.
    EXPECT_NE(pane.file("stats").find("answered"), std::string::npos) << pane.file("stats");
}

TEST(TelnetDoor, TheCallersHangUpEndsTheDoorWithinASecond) {
    if (!tools_available())
        GTEST_SKIP() << "tmux, telnetd, telnet or luit missing (tools/setup.sh)";
    TelnetPane pane;
    TelnetServer server(pane.door_login());
    ASSERT_GT(server.port(), 0);
    pane.connect(server.port());
    ASSERT_TRUE(pane.wait_for_text("Byte Meadow BBS", 10'000)) << "the show did not start";
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    pane.kill();  // the client goes, and its connection with it
    const auto hung_up = Clock::now();
    ASSERT_TRUE(pane.wait_for_file("rc", 3000)) << "the door went on after the hang-up";
    EXPECT_LT(Clock::now() - hung_up, std::chrono::milliseconds(1000));
    EXPECT_EQ(pane.file("rc"), "0");
}

}  // namespace
}  // namespace bbsad::e2e
