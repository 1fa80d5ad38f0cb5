/*
 * Drives the keyboard record through SDL's event queue: a test pushes events, calls SDLKBDGetKey
 * once, then reads byte 0 of keyBuffer and looks at what is left in the queue. The order of setup
 * matters, because SDLKBDNew gives null while there is no display. The record is a singleton, so
 * further calls of SDLKBDNew return the pointer the fixture already owns. The quit request is
 * state outside the record that outlasts a poll, so the test that makes it also withdraws it.
 */
#include "moire/sdl/sdlkbd.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "moire/sdl/sdldpy.h"
#include "tests/sdl/sdl_session.h"
#include "tests/support/owners.h"

namespace {

using sdltest::keyEvent;
using sdltest::pendingEvents;
using sdltest::push;
using sdltest::pushDown;
using sdltest::SdlSession;

using Keyboard = std::unique_ptr<SDLKBD, moire::FreeAt<SDLKBDFree>>;

class KeyboardTest : public testing::Test {
  protected:
    // A fatal failure here makes GoogleTest skip the test body, so the tests can use keyboard_
    // without checking it again.
    void SetUp() override {
        ASSERT_TRUE(session_.ok()) << SDL_GetError();
        display_ = SDLDPYNew();
        ASSERT_NE(display_, nullptr);
        keyboard_.reset(SDLKBDNew());
        ASSERT_NE(keyboard_, nullptr);
    }
    std::uint8_t key() const { return keyboard_->keyBuffer[0]; }

    // Members are destroyed in reverse order, so keyboard_ is released while the session still
    // stands.
    SdlSession session_;
    SDLDPY* display_ = nullptr;
    Keyboard keyboard_;
};

// Uses no fixture, since that would make a display; the session is open, so the null comes from
// the missing display alone.
TEST(KeyboardWithoutDisplay, NewMakesNothing) {
    SdlSession session;
    EXPECT_EQ(SDLKBDNew(), nullptr);
}

TEST_F(KeyboardTest, NewHandsBackTheSameRecordWithAZeroBuffer) {
    // The result is compared as a bare pointer: a second Keyboard around it would free the same
    // record twice.
    EXPECT_EQ(SDLKBDNew(), keyboard_.get());
    EXPECT_EQ(SDLKBDNew(), keyboard_.get());
    ASSERT_NE(keyboard_->keyBuffer, nullptr);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(keyboard_->keyBuffer[i], 0) << i;
}

struct PollCase {
    const char* name;
    std::vector<SDL_Event> events;
    std::uint8_t key;
};

// The modifier travels inside the event, which is what tells Alt+F4 (27) from a plain F4 (29) in
// the cases below.
SDL_Event down(SDLKey sym, SDLMod mod = KMOD_NONE) {
    return keyEvent(SDL_KEYDOWN, sym, mod);
}
SDL_Event up(SDLKey sym) {
    return keyEvent(SDL_KEYUP, sym);
}
SDL_Event other(std::uint8_t type) {
    SDL_Event event{};
    event.type = type;
    return event;
}

// Each case starts from key code 99; the events go into one poll.
TEST_F(KeyboardTest, OnePollLeavesTheLowByteOfTheLastPressOrZeroAfterARelease) {
    // The expected codes are SDL symbols cut to their low byte: F2 is 283, and 283 - 256 = 27;
    // left Shift is 304, which leaves 48. A release writes 0 even while another key is still down,
    // as in the case with a and b.
    const std::vector<PollCase> cases = {
        {"no events keep the code", {}, 99},
        {"a press", {down(SDLK_a)}, 97},
        {"press and release in one poll", {down(SDLK_ESCAPE), up(SDLK_ESCAPE)}, 0},
        {"release of another key", {down(SDLK_a), down(SDLK_b), up(SDLK_a)}, 0},
        {"the last press decides", {down(SDLK_a), down(SDLK_q)}, 113},
        {"a lone release", {up(SDLK_z)}, 0},
        {"F2 gives Escape's code", {down(SDLK_F2)}, 27},
        {"F7 gives the space bar's code", {down(SDLK_F7)}, 32},
        {"left Shift", {down(SDLK_LSHIFT)}, 48},
        {"right Ctrl", {down(SDLK_RCTRL)}, 49},
        {"left Ctrl", {down(SDLK_LCTRL)}, 50},
        {"right Alt", {down(SDLK_RALT)}, 51},
        {"Shift does not change a letter", {down(SDLK_q, KMOD_LSHIFT)}, 113},
        {"a symbol above 127", {down(SDLK_WORLD_40)}, 200},
        // The window's close request reads as Escape, whatever comes after it in the poll.
        {"the close request gives Escape's code", {other(SDL_QUIT)}, 27},
        {"a release after the close request", {other(SDL_QUIT), up(SDLK_a)}, 27},
        {"a press after the close request", {other(SDL_QUIT), down(SDLK_SPACE)}, 27},
        {"Alt+F4 is the close request", {down(SDLK_F4, KMOD_LALT)}, 27},
        {"right Alt+F4 too", {down(SDLK_F4, KMOD_RALT), up(SDLK_F4)}, 27},
        {"F4 alone is a key like others", {down(SDLK_F4)}, 29},
        {"Ctrl+F4 too", {down(SDLK_F4, KMOD_LCTRL)}, 29},
        {"mouse and window events are dropped",
         {other(SDL_MOUSEMOTION), other(SDL_ACTIVEEVENT), other(SDL_VIDEOEXPOSE)},
         99},
        {"a press before a dropped event", {down(SDLK_SPACE), other(SDL_ACTIVEEVENT)}, 32},
    };
    for (const PollCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Set anew for each case, because the last one left its own result. As 99 is no case's
        // pressed key, it tells an untouched byte from one that was written.
        keyboard_->keyBuffer[0] = 99;
        for (const SDL_Event& event : c.events) push(event);
        SDLKBDGetKey(keyboard_.get());
        EXPECT_EQ(key(), c.key);
        // Dropped events must be consumed too, or they would leak into the next case's poll.
        EXPECT_EQ(pendingEvents(), 0) << "the queue is drained";
        // The upper part of a symbol must not spill over: F2 is 0x011B, yet only 0x1B is stored.
        for (int i = 1; i < 8; ++i) EXPECT_EQ(keyboard_->keyBuffer[i], 0);
    }
}

TEST_F(KeyboardTest, AHeldKeyIsOnePress) {
    pushDown(SDLK_SPACE);
    SDLKBDGetKey(keyboard_.get());
    EXPECT_EQ(key(), 32);
    keyboard_->keyBuffer[0] = 0;  // as the demo does after each frame
    // No release was pushed, so the key still counts as held, but the queue is empty and the
    // cleared byte must stay 0.
    for (int poll = 0; poll < 3; ++poll) {
        SDLKBDGetKey(keyboard_.get());
        EXPECT_EQ(key(), 0) << poll;
    }
}

TEST_F(KeyboardTest, NullKeyboardLeavesTheQueueAlone) {
    pushDown(SDLK_a);
    SDLKBDGetKey(nullptr);
    EXPECT_EQ(pendingEvents(), 1);
}

// A keyboard that outlives the display behaves as with no display: no poll, no new keyboard.
TEST_F(KeyboardTest, WithoutTheDisplayNothingIsPolledOrMade) {
    pushDown(SDLK_a);
    // Only the display goes; the session stays open, so the queue can still be counted. The byte
    // is 0 from the start, so reading the press would show as 97.
    SDLDPYFree(&display_);
    SDLKBDGetKey(keyboard_.get());
    EXPECT_EQ(key(), 0);
    EXPECT_EQ(pendingEvents(), 1);
    EXPECT_EQ(SDLKBDNew(), nullptr);
}

// A released singleton is never handed out again (ASan would see the freed record in use).
TEST_F(KeyboardTest, FreeOfTheSingletonLetsTheNextNewMakeAFreshOne) {
    keyboard_->keyBuffer[0] = 65;
    // Ownership is given up first, otherwise keyboard_ would free the record a second time.
    // SDLKBDFree also nulls the pointer whose address it gets.
    SDLKBD* released = keyboard_.release();
    SDLKBDFree(&released);
    EXPECT_EQ(released, nullptr);
    keyboard_.reset(SDLKBDNew());
    ASSERT_NE(keyboard_, nullptr);
    // The old buffer held 65, so a 0 here shows that the new record starts with a cleared one.
    EXPECT_EQ(key(), 0);
    pushDown(SDLK_b);
    SDLKBDGetKey(keyboard_.get());
    EXPECT_EQ(key(), 98);
    EXPECT_EQ(SDLKBDNew(), keyboard_.get());
}

TEST_F(KeyboardTest, FreeOfNothingChangesNothing) {
    SDLKBD* none = nullptr;
    SDLKBDFree(nullptr);
    SDLKBDFree(&none);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(SDLKBDNew(), keyboard_.get());
}

TEST_F(KeyboardTest, DegenerateFamily) {
    // A second, zeroed record on the stack, needed because SDLKBDNew cannot supply two at once.
    SDLKBD other{};
    EXPECT_STREQ(SDLKBDToASCII(keyboard_.get()), "");
    EXPECT_STREQ(SDLKBDToASCII(&other), "");
    EXPECT_EQ(SDLKBDToASCII(nullptr), nullptr);

    // The cast gives the list a single element type; with a bare nullptr its type could not be
    // deduced.
    for (const char* text : {"", "keyboard", static_cast<const char*>(nullptr)})
        EXPECT_EQ(SDLKBDFromASCII(text), nullptr);
    for (const SDLKBD* k :
         {static_cast<const SDLKBD*>(keyboard_.get()), static_cast<const SDLKBD*>(&other),
          static_cast<const SDLKBD*>(nullptr)})
        EXPECT_EQ(SDLKBDCopy(k), nullptr);

    // A record equals itself, but null equals nothing, not even another null.
    struct EqualCase {
        const SDLKBD* a;
        const SDLKBD* b;
        std::int32_t equal;
    };
    const EqualCase cases[] = {
        {keyboard_.get(), keyboard_.get(), 1}, {&other, &other, 1},
        {keyboard_.get(), &other, 0},          {keyboard_.get(), nullptr, 0},
        {nullptr, keyboard_.get(), 0},         {nullptr, nullptr, 0},
    };
    for (const EqualCase& c : cases) EXPECT_EQ(SDLKBDEqual(c.a, c.b), c.equal);
}

}  // namespace

namespace {

// A quit request (what the program's SIGINT and SIGTERM handlers make) reads as Escape after
// the queue is drained, whatever keys were pending, and lasts until it is withdrawn.
TEST_F(KeyboardTest, QuitRequestLeavesEscapeAfterEveryPollUntilWithdrawn) {
    EXPECT_FALSE(SDLKBDQuitRequested());
    SDLKBDRequestQuit();
    EXPECT_TRUE(SDLKBDQuitRequested());
    pushDown(SDLK_a);
    // The pending press would give 97; the request overrides it, though the event is still taken
    // from the queue.
    SDLKBDGetKey(keyboard_.get());
    EXPECT_EQ(key(), 27);
    EXPECT_EQ(pendingEvents(), 0);
    // With the byte cleared and the queue empty, a second 27 can only come from the standing
    // request.
    keyboard_->keyBuffer[0] = 0;
    SDLKBDGetKey(keyboard_.get());
    EXPECT_EQ(key(), 27) << "the request stays";

    SDLKBDCancelQuit();
    EXPECT_FALSE(SDLKBDQuitRequested());
    keyboard_->keyBuffer[0] = 0;
    SDLKBDGetKey(keyboard_.get());
    EXPECT_EQ(key(), 0);
}

}  // namespace
