// The caller's bytes: the telnet layer first (on a telnet connection), then a
// small state machine of ground bytes, ESC and the two sequences a terminal
// sends (CSI, SS3). A caller in line mode sends a whole line in one read
// ("q\r\n"), so the quit keys are noted as they pass, not left in a latch for
// the next byte to replace.
#include "host/door/caller_input.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace bbsad {
namespace {

constexpr uint8_t byte_escape = 0x1B;

// Telnet (RFC 854).
constexpr uint8_t telnet_iac = 0xFF;
constexpr uint8_t telnet_se = 0xF0;
constexpr uint8_t telnet_sb = 0xFA;
constexpr uint8_t telnet_will = 0xFB;  // WILL, WONT, DO, DONT: FBh-FEh, each with an option

bool is_quit_byte(uint8_t byte) {
    return byte == 'q' || byte == 'Q';
}

// The numbers of a parameter string "1;22;333" (a field left empty is 0);
// false when something else is in it.
bool numbers(std::string_view text, std::vector<int>& out) {
    out.clear();
    int value = 0;
    for (const char c : text) {
        if (c == ';') {
            out.push_back(value);
            value = 0;
        } else if (c >= '0' && c <= '9') {
            if (value < 100'000) value = value * 10 + (c - '0');
        } else {
            return false;
        }
    }
    out.push_back(value);
    return true;
}

}  // namespace

void TelnetFilter::filter(std::string_view bytes, std::string& data) {
    for (const char c : bytes) {
        const auto byte = uint8_t(c);
        switch (state_) {
            case State::data:
                if (byte == telnet_iac) {
                    state_ = State::command;
                } else {
                    data += c;
                }
                break;
            case State::command:
                if (byte == telnet_iac) {
                    data += c;  // IAC IAC: the data byte FFh
                    state_ = State::data;
                } else if (byte == telnet_sb) {
                    state_ = State::subnegotiation;
                } else if (byte >= telnet_will) {
                    state_ = State::option;
                } else {
                    state_ = State::data;  // NOP, GA, AYT, ... and anything unknown
                }
                break;
            case State::option:
                state_ = State::data;
                break;
            case State::subnegotiation:
                if (byte == telnet_iac) state_ = State::subnegotiation_command;
                break;
            case State::subnegotiation_command:
                if (byte == telnet_se) {
                    state_ = State::data;
                } else if (byte == telnet_iac) {
                    state_ = State::subnegotiation;  // an FFh inside the subnegotiation
                } else {
                    // Another command where IAC SE belonged: the subnegotiation
                    // was cut short; the command counts as itself, so that a
                    // faulty client cannot swallow what follows.
                    state_ = State::command;
                    filter(std::string_view(&c, 1), data);
                }
                break;
        }
    }
}

void CallerInput::feed(std::string_view bytes) {
    for (const char c : bytes) {
        const auto byte = uint8_t(c);
        switch (state_) {
            case State::ground:
                ground_byte(byte);
                break;
            case State::escape:
                if (byte == '[') {
                    state_ = State::csi;
                    sequence_length_ = 0;
                    overflow_ = false;
                } else if (byte == 'O') {
                    state_ = State::ss3;
                } else {
                    // ESC with anything but a sequence's second byte after it
                    // (a line's CR or LF, another ESC, a letter): the Esc key.
                    quit_ = true;
                    state_ = State::ground;
                    ground_byte(byte);
                }
                break;
            case State::csi:
                if (byte >= 0x40 && byte <= 0x7E) {
                    state_ = State::ground;
                    if (!overflow_) dispatch_csi(byte);
                } else if (byte >= 0x20 && byte <= 0x3F) {
                    if (sequence_length_ < max_sequence) {
                        sequence_[size_t(sequence_length_++)] = c;
                    } else {
                        overflow_ = true;
                    }
                } else {
                    // No sequence has this byte: the sequence is dropped, the byte kept.
                    state_ = State::ground;
                    ground_byte(byte);
                }
                break;
            case State::ss3:
                state_ = State::ground;
                if (byte < 0x40 || byte > 0x7E) ground_byte(byte);
                break;
        }
    }
}

void CallerInput::idle() {
    if (state_ == State::escape) {
        quit_ = true;
        state_ = State::ground;
    }
}

void CallerInput::ground_byte(uint8_t byte) {
    if (byte == byte_escape) {
        state_ = State::escape;
    } else if (is_quit_byte(byte)) {
        quit_ = true;
    }
}

void CallerInput::dispatch_csi(uint8_t final_byte) {
    std::string_view body(sequence_.data(), size_t(sequence_length_));
    char marker = 0;
    if (!body.empty() && body.front() >= '<' && body.front() <= '?') {
        marker = body.front();
        body.remove_prefix(1);
    }
    std::vector<int> values;
    if (!numbers(body, values)) return;
    if (final_byte == 'R' && marker == 0 && listening_ && answers_.rows == 0 &&
        values.size() == 2 && values[0] > 0 && values[1] > 0) {
        answers_.rows = values[0];
        answers_.columns = values[1];
    } else if (final_byte == 'c' && (marker == '?' || marker == '=' || marker == 0)) {
        answers_.attributes = true;
        // "CTerm" in its letters' codes, then the version.
        static constexpr int cterm[] = {67, 84, 101, 114, 109};
        if (marker == '=' && values.size() >= 5 &&
            std::equal(std::begin(cterm), std::end(cterm), values.begin())) {
            answers_.cterm = true;
        }
    }
}

}  // namespace bbsad
