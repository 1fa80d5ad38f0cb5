/*
 * Drives the demo with SDL events pushed into the queue and checks what it leaves behind: frames
 * shown, passes counted, the quit flag and the display, keyboard and frame image pointers. The
 * table-driven test runs DemoMain whole, with a frame hook feeding each frame's events just before
 * the demo polls. The fixture tests instead call DemoInit, single frames or steps, and DemoDone.
 * The demo's state is global, so a test that sets the frame hook clears it again before the object
 * the hook points to goes out of scope.
 */
#include "moire/demo/demo.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "moire/demo/demo_internal.h"
#include "moire/sdl/sdldpy.h"
#include "tests/sdl/sdl_session.h"
#include "tests/support/capture.h"

namespace {

using sdltest::keyEvent;
using sdltest::push;
using sdltest::rawPixel;
using sdltest::SdlSession;

SDL_Event down(SDLKey sym, SDLMod mod = KMOD_NONE) {
    return keyEvent(SDL_KEYDOWN, sym, mod);
}
SDL_Event up(SDLKey sym) {
    return keyEvent(SDL_KEYUP, sym);
}
SDL_Event quitEvent() {
    SDL_Event event{};
    event.type = SDL_QUIT;
    return event;
}

// Key events fed to the real frame loop: frames[i] is pushed at the start of frame i, before
// that frame's poll. A loop still running well after the script ends is stopped with Escape
// and marked as overrun.
struct Script {
    // An empty inner vector is a frame without new events. A key pressed earlier and given no
    // release event stays held through it.
    std::vector<std::vector<SDL_Event>> frames;
    // Index of the next entry to push; once the loop has ended it equals the number of frames
    // begun.
    int frame = 0;
    std::vector<std::int32_t> passAtFrame;
    // Sampled before the frame's events are pushed, so it shows what the previous frame left in
    // the flag.
    std::vector<std::int8_t> flagAtFrame;
    bool overran = false;

    // Static because the hook takes a plain function pointer; the Script arrives through the
    // context pointer.
    static void onFrame(void* context) {
        auto* script = static_cast<Script*>(context);
        script->passAtFrame.push_back(DemoTestPassCount());
        script->flagAtFrame.push_back(DemoTestQuitFlag());
        const auto frame = static_cast<std::size_t>(script->frame++);
        if (frame < script->frames.size()) {
            for (const SDL_Event& event : script->frames[frame]) push(event);
        } else if (frame >= script->frames.size() + 20) {
            // With a one-entry script, frames 1 to 20 pass without input and frame 21 is the first
            // to come here. Without this Escape a loop that missed its quit key would hang the
            // test program.
            script->overran = true;
            push(down(SDLK_ESCAPE));
        }
    }
};

// framesShown is compared with the number of hook calls, passes with the pass count left after
// DemoMain returns.
struct RunCase {
    const char* name;
    std::vector<std::vector<SDL_Event>> frames;
    int framesShown;
    std::int32_t passes;
};

// SDL 1.2 has no key constant for capital letters; 81 is the ASCII code of Q.
const SDLKey kUpperQ = static_cast<SDLKey>(81);

TEST(Spine, QuitAndPassProtocolThroughTheRealLoop) {
    // A pass ends with the frame that read the space. For space, nothing, Escape, frame 0 is the
    // first pass and frames 1 and 2 are the second, which makes 3 frames and 2 passes. Where press
    // and release share a poll, the first Escape has no effect and the loop runs on to the second
    // one in frame 2, still in pass 1.
    const std::vector<RunCase> cases = {
        {"Escape quits after its frame", {{down(SDLK_ESCAPE)}}, 1, 1},
        {"Q quits", {{down(kUpperQ)}}, 1, 1},
        {"q quits", {{down(SDLK_q)}}, 1, 1},
        {"q with Shift quits", {{down(SDLK_q, KMOD_LSHIFT)}}, 1, 1},
        {"F2 reads as Escape", {{down(SDLK_F2)}}, 1, 1},
        {"space ends the pass and a new one starts",
         {{down(SDLK_SPACE)}, {}, {down(SDLK_ESCAPE)}},
         3,
         2},
        {"each space ends one pass",
         {{down(SDLK_SPACE)}, {down(SDLK_SPACE)}, {}, {down(SDLK_ESCAPE)}},
         4,
         3},
        {"F7 reads as space", {{down(SDLK_F7)}, {down(SDLK_ESCAPE)}}, 2, 2},
        {"a held space acts once", {{down(SDLK_SPACE)}, {}, {}, {}, {down(SDLK_ESCAPE)}}, 5, 2},
        {"press and release within one poll is not seen",
         {{down(SDLK_ESCAPE), up(SDLK_ESCAPE)}, {}, {down(SDLK_ESCAPE)}},
         3,
         1},
        {"other keys do nothing",
         {{down(SDLK_a)}, {down(SDLK_b)}, {up(SDLK_a)}, {down(SDLK_RETURN)}, {down(SDLK_ESCAPE)}},
         5,
         1},
        {"the window's close request quits", {{quitEvent()}}, 1, 1},
        {"the close request quits also after a space in its poll",
         {{down(SDLK_SPACE), quitEvent()}},
         1,
         1},
        {"the last press of a poll decides", {{down(SDLK_SPACE), down(SDLK_ESCAPE)}}, 1, 1},
        {"space after Escape in one poll ends only the pass",
         {{down(SDLK_ESCAPE), down(SDLK_SPACE)}, {down(SDLK_ESCAPE)}},
         2,
         2},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        SdlSession session;
        // A fatal assertion returns from the whole test, so the remaining cases are not run
        // either.
        ASSERT_TRUE(session.ok());
        Script script;
        script.frames = c.frames;
        DemoTestSetFrameHook(&Script::onFrame, &script);
        EXPECT_EQ(DemoMain(0, nullptr), 0);
        // The hook holds the address of this iteration's script, which dies at the end of the loop
        // body.
        DemoTestSetFrameHook(nullptr, nullptr);

        EXPECT_FALSE(script.overran);
        EXPECT_EQ(script.frame, c.framesShown);
        EXPECT_EQ(DemoTestPassCount(), c.passes);
        // A space sets the flag to 2 during its frame, so finding 0 at the start of the next one
        // shows that it was cleared between passes.
        for (std::int8_t flag : script.flagAtFrame) EXPECT_EQ(flag, 0) << "a frame began";
        // Only the quit bit is required, which leaves room for the pass bit when a space and the
        // close request come in one poll.
        EXPECT_EQ(DemoTestQuitFlag() & 1, 1);
        EXPECT_EQ(DemoTestDisplay(), nullptr);
        EXPECT_EQ(DemoTestKeyboard(), nullptr);
        EXPECT_EQ(DemoTestFrameImage(), nullptr);
        EXPECT_EQ(SDLDPYCurrent(), nullptr);
    }
}

TEST(Spine, HandleKeySetsTheFlagOnlyForItsFourCodes) {
    // Counted as int, since an 8-bit counter could never exceed 127 and end the loop.
    for (int code = -128; code <= 127; ++code) {
        // Codes without a meaning leave the flag alone, so a value from the previous code would
        // otherwise carry over.
        DemoTestSetQuitFlag(0);
        DemoHandleKey(static_cast<std::int8_t>(code));
        const int want = code == 27 || code == 81 || code == 113 ? 1 : code == 32 ? 2 : 0;
        EXPECT_EQ(DemoTestQuitFlag(), want) << code;
    }
    // Starting from 2 tells leaving the flag alone apart from clearing it, which a start from 0
    // could not.
    DemoTestSetQuitFlag(2);
    DemoHandleKey(97);
    EXPECT_EQ(DemoTestQuitFlag(), 2) << "another key leaves the flag as it is";
    DemoTestSetQuitFlag(0);
}

// The session member is built before SetUp and destroyed after TearDown, so DemoInit and DemoDone
// both run inside it. GoogleTest calls TearDown even when SetUp fails an assertion, so DemoDone
// can follow a DemoInit that did not finish or never ran.
class SetUpDemo : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(session_.ok());
        DemoInit();
        ASSERT_NE(DemoTestDisplay(), nullptr);
        ASSERT_NE(DemoTestKeyboard(), nullptr);
    }
    void TearDown() override { DemoDone(); }

    SdlSession session_;
};

TEST_F(SetUpDemo, InitMakesTheModeAndAFrameImageOfItsSize) {
    const SDLDPY* display = DemoTestDisplay();
    const sdltest::ScreenSize expected = sdltest::pictureScreenOnDummy();
    EXPECT_EQ(display->width, expected.width);
    EXPECT_EQ(display->height, expected.height);
    SDL_Surface* screen = SDL_GetVideoSurface();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->w, expected.width);
    EXPECT_EQ(screen->h, expected.height);
    const IMG* frame = DemoTestFrameImage();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->width, 640);
    EXPECT_EQ(frame->height, 400);
    ASSERT_NE(frame->pixels, nullptr);
    EXPECT_EQ(DemoTestKeyboard()->keyBuffer[0], 0);
    EXPECT_EQ(DemoTestQuitFlag(), 0);
}

TEST_F(SetUpDemo, ShowFramePresentsAClearedFrame) {
    IMG* frame = DemoTestFrameImage();
    // Image and screen both start white, so black pixels afterwards can only come from
    // DemoShowFrame.
    for (std::int32_t i = 0; i < 640 * 400; ++i) frame->pixels[i] = 0xFFFFFF;
    SDL_Surface* screen = SDL_GetVideoSurface();
    SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 255, 255, 255));
    DemoShowFrame();
    const std::uint32_t black = SDL_MapRGB(screen->format, 0, 0, 0);
    for (std::int32_t i = 0; i < 640 * 400; ++i) {
        ASSERT_EQ(frame->pixels[i], 0u) << i;
        // Pixels are stored row by row: i = 641 is column 1 of row 1. The assertions are fatal so
        // that one mismatch does not become up to 256000 messages.
        ASSERT_EQ(rawPixel(screen, i % 640, i / 640), black) << i;
    }
}

TEST_F(SetUpDemo, ShowFrameHandsTheKeyOverAndClearsIt) {
    push(down(SDLK_a));
    DemoShowFrame();
    EXPECT_EQ(DemoTestKeyboard()->keyBuffer[0], 0);
    EXPECT_EQ(DemoTestQuitFlag(), 0);

    push(down(SDLK_SPACE));
    DemoShowFrame();
    EXPECT_EQ(DemoTestKeyboard()->keyBuffer[0], 0);
    EXPECT_EQ(DemoTestQuitFlag(), 2);

    // The flag still holds 2 from the space; the quit key replaces that value instead of adding to
    // it.
    push(down(SDLK_q));
    DemoShowFrame();
    EXPECT_EQ(DemoTestQuitFlag(), 1);
    DemoTestSetQuitFlag(0);
}

// The step a page calls once per animation frame: the same protocol as the loop, told frame by
// frame. Each call shows one frame; a space ends the pass after its frame and the next call
// begins the next pass; a quit key ends the program.
TEST_F(SetUpDemo, StepsShowOneFrameEachAndFollowThePassProtocol) {
    EXPECT_TRUE(DemoReady());
    std::int32_t frames = 0;
    DemoTestSetFrameHook([](void* count) { ++*static_cast<std::int32_t*>(count); }, &frames);
    EXPECT_TRUE(DemoStep());
    EXPECT_EQ(frames, 1);
    EXPECT_EQ(DemoTestPassCount(), 1);

    // The step that reads the space still belongs to pass 1. The flag is cleared within that step,
    // but the count moves to 2 only when the next step begins.
    push(down(SDLK_SPACE));
    EXPECT_TRUE(DemoStep()) << "space ends only the pass";
    EXPECT_EQ(DemoTestQuitFlag(), 0) << "cleared for the next pass";
    EXPECT_EQ(DemoTestPassCount(), 1);
    EXPECT_TRUE(DemoStep());
    EXPECT_EQ(DemoTestPassCount(), 2) << "the frame after the space begins a new pass";

    push(down(SDLK_a));
    EXPECT_TRUE(DemoStep());
    push(down(SDLK_ESCAPE));
    EXPECT_FALSE(DemoStep());
    // One frame for each step: no key, space, no key, a, Escape. The step that returns false has
    // shown its frame too.
    EXPECT_EQ(frames, 5);
    EXPECT_EQ(DemoTestQuitFlag(), 1);
    EXPECT_EQ(DemoTestPassCount(), 2);
    DemoTestSetFrameHook(nullptr, nullptr);
    DemoDone();
    EXPECT_FALSE(DemoReady());
    DemoInit();  // for the fixture's DemoDone
}

// When no video driver can be had, the program says so once and ends instead of running on
// as a loop that nothing can show and no key can stop.
TEST(Spine, MissingVideoEndsSetUpWithOneLine) {
    SdlSession session("nonexistent");
    ASSERT_TRUE(session.ok());
    // Neither of DemoMain's expected results, so a call that never assigned it would be noticed.
    int status = -1;
    const std::string err = StderrOf([&] { status = DemoMain(0, nullptr); });
    EXPECT_EQ(status, 1);
    // Needed before the next check: for an empty string find gives npos and size() - 1 wraps round
    // to the same value, so the comparison would pass.
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    EXPECT_NE(err.find("640x400 video mode"), std::string::npos) << err;
    // Read after DemoMain has returned, so its clean-up must leave SDL's last error text in place.
    EXPECT_NE(err.find(SDL_GetError()), std::string::npos) << err;
    EXPECT_EQ(DemoTestDisplay(), nullptr);
    EXPECT_EQ(DemoTestKeyboard(), nullptr);
    EXPECT_EQ(DemoTestFrameImage(), nullptr);
    EXPECT_EQ(SDLDPYCurrent(), nullptr);
}

TEST(Spine, ShowFrameWithoutSetUpOnlyReportsTheMissingImage) {
    SdlSession session;
    ASSERT_TRUE(session.ok());
    ASSERT_EQ(DemoTestKeyboard(), nullptr);
    // This message goes to standard output, while the failed set-up above reports on standard
    // error.
    EXPECT_EQ(StdoutOf([&] { DemoShowFrame(); }), "IMG error\n");
    EXPECT_EQ(DemoTestQuitFlag(), 0);
}

}  // namespace
