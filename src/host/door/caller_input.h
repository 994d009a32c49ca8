// What a board's caller sends the door, read as the door needs it: the keys
// that end the show, the caller's terminal's answers to the door's questions,
// and, on a telnet connection, the telnet commands between them, which are
// never keys. Pure: bytes in, state out, no I/O and no clock. Everything may
// arrive split across reads at any byte and mixed with keys.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace bbsad {

// Telnet's commands taken out of the data (RFC 854, 855): IAC with a
// one-byte command, IAC WILL/WONT/DO/DONT with its option, IAC SB ... IAC SE;
// IAC IAC is a data byte FFh. A command cut off by the end of a read is
// finished by the next.
class TelnetFilter {
public:
    // Appends the data bytes of `bytes` to `data`.
    void filter(std::string_view bytes, std::string& data);

private:
    enum class State { data, command, option, subnegotiation, subnegotiation_command };
    State state_ = State::data;
};

// The answers of the caller's terminal to the door's questions (a cursor
// position report, the device attributes).
struct TerminalAnswers {
    int rows = 0;  // from the cursor position report; 0 until it came
    int columns = 0;
    bool attributes = false;  // the device attributes came (the last answer)
    bool cterm = false;       // they were CTerm's (SyncTERM and its kin)
};

class CallerInput {
public:
    // Takes the data bytes of one read.
    void feed(std::string_view bytes);
    // A poll found nothing: an ESC that ended the last read was the Esc key
    // itself. (While the door waits for its answers it does not call this, so
    // an answer split right after its ESC is still an answer.)
    void idle();

    // True once q, Q or Esc came, wherever in a read: the caller wants out.
    bool quit() const { return quit_; }
    const TerminalAnswers& answers() const { return answers_; }
    // The door is no longer asking: a cursor position report after this is
    // no answer (it could be a key with modifiers, CSI 1;2 R).
    void stop_listening() { listening_ = false; }

    static constexpr int max_sequence = 32;

private:
    enum class State { ground, escape, csi, ss3 };
    void ground_byte(uint8_t byte);
    void dispatch_csi(uint8_t final_byte);

    State state_ = State::ground;
    std::array<char, max_sequence> sequence_{};
    int sequence_length_ = 0;
    bool overflow_ = false;
    bool quit_ = false;
    bool listening_ = true;
    TerminalAnswers answers_;
};

}  // namespace bbsad
