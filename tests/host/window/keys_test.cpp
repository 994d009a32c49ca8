// Key presses and releases as SDL delivers them, through the window's key
// handling into the keyboard latch: what the data port holds after each.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/window/key_map.h"
#include "platform/keyboard_latch.h"

namespace bbsad {
namespace {

// One key event to inject. The scan code names a physical key, so the expected bytes do not depend
// on a keyboard layout.
struct Key {
    SDL_Scancode key;
    bool pressed;
    // Modifiers must be given on the event itself: a pushed event does not update SDL's own
    // keyboard state, so the Left Alt event alone would not make the following Enter an Alt+Enter.
    uint16_t mod = KMOD_NONE;
};

struct Sequence {
    const char* name;
    std::vector<Key> keys;
    // One value per entry of keys, in the same order. A release is the press code with bit 7 set:
    // Esc gives 0x01, then 0x01 | 0x80 = 0x81.
    std::vector<int> latch;       // the latch after each event
    std::vector<bool> toggles{};  // which events switch fullscreen (none if empty)
};

class WindowKeys : public testing::Test {
protected:
    // The event queue is all these tests need, so no video driver or window is started.
    void SetUp() override { ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError(); }
    void TearDown() override { SDL_Quit(); }
};

TEST_F(WindowKeys, PressesAndReleasesReachTheLatchAsSetOneScanCodes) {
    const std::vector<Sequence> sequences = {
        {"Esc held, then let go",
         {{SDL_SCANCODE_ESCAPE, true}, {SDL_SCANCODE_ESCAPE, false}},
         {0x01, 0x81}},
        {"q is Esc", {{SDL_SCANCODE_Q, true}, {SDL_SCANCODE_Q, false}}, {0x01, 0x81}},
        {"letters, digits and space",
         {{SDL_SCANCODE_A, true},
          {SDL_SCANCODE_A, false},
          {SDL_SCANCODE_1, true},
          {SDL_SCANCODE_SPACE, true},
          {SDL_SCANCODE_SPACE, false},
          {SDL_SCANCODE_1, false}},
         {0x1E, 0x9E, 0x02, 0x39, 0xB9, 0x82}},
        {"Esc pressed while another key is down: the latest event counts",
         {{SDL_SCANCODE_Z, true},
          {SDL_SCANCODE_ESCAPE, true},
          {SDL_SCANCODE_Z, false},
          {SDL_SCANCODE_ESCAPE, false}},
         {0x2C, 0x01, 0xAC, 0x81}},
        {"arrows and the editing keys leave the byte after their E0h",
         {{SDL_SCANCODE_UP, true},
          {SDL_SCANCODE_UP, false},
          {SDL_SCANCODE_DELETE, true},
          {SDL_SCANCODE_RCTRL, true}},
         {0x48, 0xC8, 0x53, 0x1D}},
        {"function keys and the keypad",
         {{SDL_SCANCODE_F1, true},
          {SDL_SCANCODE_F10, true},
          {SDL_SCANCODE_F12, false},
          {SDL_SCANCODE_KP_5, true},
          {SDL_SCANCODE_KP_ENTER, true}},
         {0x3B, 0x44, 0xD8, 0x4C, 0x1C}},
        {"a key the PC lacks changes nothing",
         {{SDL_SCANCODE_B, true}, {SDL_SCANCODE_AUDIOPLAY, true}, {SDL_SCANCODE_AUDIOPLAY, false}},
         {0x30, 0x30, 0x30}},
        {"F11 and Alt+Enter switch fullscreen and are not the show's",
         {{SDL_SCANCODE_LALT, true, KMOD_LALT},
          {SDL_SCANCODE_RETURN, true, KMOD_LALT},
          {SDL_SCANCODE_RETURN, false, KMOD_LALT},
          {SDL_SCANCODE_LALT, false},
          {SDL_SCANCODE_F11, true},
          {SDL_SCANCODE_F11, false},
          {SDL_SCANCODE_RETURN, true}},
         {0x38, 0x38, 0x9C, 0xB8, 0xB8, 0xD7, 0x1C},
         {false, true, false, false, true, false, false}},
    };
    for (const Sequence& sequence : sequences) {
        SCOPED_TRACE(sequence.name);
        // A new latch for each sequence, so no byte left by the one before can satisfy an
        // expectation.
        KeyboardLatch latch;
        // The whole sequence is queued before any of it is handled; the queue hands events back in
        // the order they were pushed.
        for (const Key& key : sequence.keys) {
            SDL_Event event{};
            event.type = key.pressed ? SDL_KEYDOWN : SDL_KEYUP;
            event.key.state = key.pressed ? SDL_PRESSED : SDL_RELEASED;
            event.key.keysym.scancode = key.key;
            event.key.keysym.mod = key.mod;
            // 1 means queued; 0 would mean an event filter dropped it, and a negative value an
            // error.
            ASSERT_EQ(SDL_PushEvent(&event), 1);
        }
        std::vector<int> seen;
        std::vector<bool> toggles;
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
            // Skips any other event in the queue, which would otherwise add an entry and shift the
            // results against the expected lists.
            if (event.type != SDL_KEYDOWN && event.type != SDL_KEYUP) continue;
            toggles.push_back(deliver_key(event.key, latch));
            // Read after every key event, even one that leaves the latch alone, so an ignored key
            // shows as a repeat: B and then the unmapped key's press and release give 0x30 three
            // times. Alt+Enter's press likewise repeats 0x38, while its release does arrive, as
            // 0x9C.
            seen.push_back(latch.read());
        }
        EXPECT_EQ(seen, sequence.latch);
        // An empty toggles list expects false for each event seen; a lost event still fails,
        // because the latch comparison above also compares lengths.
        EXPECT_EQ(toggles, sequence.toggles.empty() ? std::vector<bool>(seen.size(), false)
                                                    : sequence.toggles);
    }
}

}  // namespace
}  // namespace bbsad
