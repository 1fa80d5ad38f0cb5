// Where the display puts the 640 × 400 picture: the mode it asks SDL for and the picture's place
// and size on it, for the screens people have, full screen and in a window, at each scale.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "moire/sdl/layout_internal.h"
#include "moire/sdl/sdldpy.h"

namespace {

using moire::sdl_internal::Layout;
using moire::sdl_internal::LayOut;
using moire::sdl_internal::ScreenFacts;
using moire::sdl_internal::Size;
using moire::sdl_internal::SmallMode;

// The wanted sizes in the table are worked out from this 8:5 shape, and the shape checks of the
// second test write 640 and 400 out, so a change here has to be carried to both.
constexpr Size kPicture{640, 400};

// The modes classic SDL lists on an X server that has one (Xvfb), and on a monitor that still
// offers the picture's own size.
const std::vector<Size> kOnlyFullHd = {{1920, 1080}};
// The last entry is the one that counts: on a centred 1920 × 1080 full screen at the largest scale
// it turns the answer from a doubled picture into a switch to 640 × 400.
const std::vector<Size> kWithOwn = {{1920, 1080}, {1280, 1024}, {800, 600}, {640, 480}, {640, 400}};

// Puts a layout into words for failure messages, with the picture's size before its place, unlike
// the order in Layout: {{1920, 1080}, 320, 140, {1280, 800}} reads "1920x1080 picture 1280x800 at
// (320, 140)".
std::string shown(const Layout& l) {
    return std::to_string(l.mode.w) + "x" + std::to_string(l.mode.h) + " picture " +
           std::to_string(l.picture.w) + "x" + std::to_string(l.picture.h) + " at (" +
           std::to_string(l.x) + ", " + std::to_string(l.y) + ")";
}

// Each row describes a screen by hand and compares LayOut's whole answer, so displays that the
// machine running the test does not have can be tried too.
TEST(Layout, ThePictureOnTheScreensPeopleHave) {
    struct Case {
        const char* name;
        // {0, 0} is a display of unknown size. The wanted mode is then the picture itself at the
        // asked factor: 640 × 400 for largest and fit, 1280 × 800 for 2.
        Size display;
        // A pointer, so that rows share a list instead of each holding one; the vectors have to
        // outlive the table.
        const std::vector<Size>* modes;
        // With smooth, full screen stays on the display's mode even where 640 × 400 is listed, and
        // the largest scale then fills the screen as fit does. With page, the scale is
        // disregarded: 3 still gives 640 × 400.
        SmallMode small;
        // For largest and fit, a window gets nine tenths of the space in each direction. On 1920 ×
        // 1080 that is 1728 × 972, room for twice the picture; on 1280 × 800 it is 1152 × 720,
        // room for it only once. A factor given as a number is not held to this: 3 gives 1920 ×
        // 1200 on the same 1080 lines.
        bool windowed;
        // Largest, fit or the factor itself. Fit takes the tighter direction: at 1920 wide the
        // picture would need 1200 lines, so 1080 lines decide, the width is 1080 * 640 / 400 =
        // 1728, and (1920 - 1728) / 2 = 96 stays free at the left. Fractions are cut: the 972
        // lines of a window give 1555.2, wanted as 1555.
        std::int32_t scale;
        Layout want;
        // Left at zero, the window is measured against the display. The row that sets it shows the
        // difference: nine tenths of 1300 lines is 1170, room for twice 400, while nine tenths of
        // 1440 is 1296, room for three times.
        Size workArea = {};
        // When false, a listed 640 × 400 is not relied on and the picture is scaled on the
        // display's own mode instead.
        bool takesListed = true;
        // When true, the picture's own mode is chosen although no list names it. As the last
        // member with a default, it can only be set in a row that spells out the two before it.
        bool anyMode = false;
    };
    // Declared ahead of the table, whose rows take its address.
    const std::vector<Size> none;
    // The largest whole factor is the smaller of the two quotients: 1920 / 640 = 3 but 1080 / 400
    // = 2, so the picture is 1280 × 800, and half of what is left over, 640 and 280, puts it at
    // (320, 140).
    const Case cases[] = {
        // Full screen, the largest whole factor, centred.
        {"1920x1080",
         {1920, 1080},
         &kOnlyFullHd,
         SmallMode::centred,
         false,
         SDLDPYScaleLargest,
         {{1920, 1080}, 320, 140, {1280, 800}}},
        {"2560x1440",
         {2560, 1440},
         &none,
         SmallMode::centred,
         false,
         SDLDPYScaleLargest,
         {{2560, 1440}, 320, 120, {1920, 1200}}},
        {"3840x2160",
         {3840, 2160},
         &none,
         SmallMode::centred,
         false,
         SDLDPYScaleLargest,
         {{3840, 2160}, 320, 80, {3200, 2000}}},
        {"1366x768: once, centred",
         {1366, 768},
         &none,
         SmallMode::centred,
         false,
         SDLDPYScaleLargest,
         {{1366, 768}, 363, 184, {640, 400}}},
        {"a display smaller than the picture: its own mode",
         {320, 200},
         &none,
         SmallMode::centred,
         false,
         SDLDPYScaleLargest,
         {{640, 400}, 0, 0, {640, 400}}},
        {"640x400 listed: switched to",
         {1920, 1080},
         &kWithOwn,
         SmallMode::centred,
         false,
         SDLDPYScaleLargest,
         {{640, 400}, 0, 0, {640, 400}}},
        {"any size taken: the picture's own",
         {1920, 1080},
         &none,
         SmallMode::centred,
         false,
         SDLDPYScaleLargest,
         {{640, 400}, 0, 0, {640, 400}},
         {},
         true,
         true},
        {"listed, where lists are no promise (Windows)",
         {1920, 1080},
         &kWithOwn,
         SmallMode::centred,
         false,
         SDLDPYScaleLargest,
         {{1920, 1080}, 320, 140, {1280, 800}},
         {},
         false},
        {"an unknown display: the picture's own mode",
         {0, 0},
         &none,
         SmallMode::centred,
         false,
         SDLDPYScaleLargest,
         {{640, 400}, 0, 0, {640, 400}}},
        // sdl12-compat would blur a small mode: the sharp fill of the same size instead.
        {"sdl12-compat, 1920x1080",
         {1920, 1080},
         &kWithOwn,
         SmallMode::smooth,
         false,
         SDLDPYScaleLargest,
         {{1920, 1080}, 96, 0, {1728, 1080}}},
        {"sdl12-compat, --scale 1: unstretched in the middle",
         {1920, 1080},
         &kOnlyFullHd,
         SmallMode::smooth,
         false,
         1,
         {{1920, 1080}, 640, 340, {640, 400}}},
        {"the browser: always the picture's own",
         {1920, 1080},
         &none,
         SmallMode::page,
         false,
         3,
         {{640, 400}, 0, 0, {640, 400}}},
        // --scale fit fills the height of a wide display, the width of a tall one.
        {"fit, 1920x1080",
         {1920, 1080},
         &kOnlyFullHd,
         SmallMode::centred,
         false,
         SDLDPYScaleFit,
         {{1920, 1080}, 96, 0, {1728, 1080}}},
        {"fit, 1920x1200: exactly 3x",
         {1920, 1200},
         &none,
         SmallMode::centred,
         false,
         SDLDPYScaleFit,
         {{1920, 1200}, 0, 0, {1920, 1200}}},
        {"fit, 1280x1024",
         {1280, 1024},
         &none,
         SmallMode::centred,
         false,
         SDLDPYScaleFit,
         {{1280, 1024}, 0, 112, {1280, 800}}},
        {"fit, an unknown display",
         {0, 0},
         &none,
         SmallMode::centred,
         false,
         SDLDPYScaleFit,
         {{640, 400}, 0, 0, {640, 400}}},
        // --scale N.
        {"--scale 1: the picture's own mode",
         {1920, 1080},
         &kOnlyFullHd,
         SmallMode::centred,
         false,
         1,
         {{640, 400}, 0, 0, {640, 400}}},
        {"--scale 2 on 3840x2160",
         {3840, 2160},
         &none,
         SmallMode::centred,
         false,
         2,
         {{3840, 2160}, 1280, 680, {1280, 800}}},
        {"--scale 3 beyond 1920x1080: its own size as the mode",
         {1920, 1080},
         &none,
         SmallMode::centred,
         false,
         3,
         {{1920, 1200}, 0, 0, {1920, 1200}}},
        {"--scale 2, an unknown display",
         {0, 0},
         &none,
         SmallMode::centred,
         false,
         2,
         {{1280, 800}, 0, 0, {1280, 800}}},
        // A window is the picture, leaving a tenth of the work area free.
        {"window on 1920x1080",
         {1920, 1080},
         &none,
         SmallMode::centred,
         true,
         SDLDPYScaleLargest,
         {{1280, 800}, 0, 0, {1280, 800}}},
        {"window on 2560x1440",
         {2560, 1440},
         &none,
         SmallMode::centred,
         true,
         SDLDPYScaleLargest,
         {{1920, 1200}, 0, 0, {1920, 1200}}},
        {"window on 3840x2160",
         {3840, 2160},
         &none,
         SmallMode::centred,
         true,
         SDLDPYScaleLargest,
         {{2560, 1600}, 0, 0, {2560, 1600}}},
        {"window on 1280x800: no room for twice",
         {1280, 800},
         &none,
         SmallMode::centred,
         true,
         SDLDPYScaleLargest,
         {{640, 400}, 0, 0, {640, 400}}},
        {"window on 1366x768",
         {1366, 768},
         &none,
         SmallMode::centred,
         true,
         SDLDPYScaleLargest,
         {{640, 400}, 0, 0, {640, 400}}},
        {"window: the work area, not the display",
         {2560, 1440},
         &none,
         SmallMode::centred,
         true,
         SDLDPYScaleLargest,
         {{1280, 800}, 0, 0, {1280, 800}},
         {2560, 1300}},
        {"window on sdl12-compat scales too",
         {1920, 1080},
         &none,
         SmallMode::smooth,
         true,
         SDLDPYScaleLargest,
         {{1280, 800}, 0, 0, {1280, 800}}},
        {"window, an unknown display",
         {0, 0},
         &none,
         SmallMode::centred,
         true,
         SDLDPYScaleLargest,
         {{640, 400}, 0, 0, {640, 400}}},
        {"window --scale 1",
         {1920, 1080},
         &none,
         SmallMode::centred,
         true,
         1,
         {{640, 400}, 0, 0, {640, 400}}},
        {"window --scale 3",
         {1920, 1080},
         &none,
         SmallMode::centred,
         true,
         3,
         {{1920, 1200}, 0, 0, {1920, 1200}}},
        {"window fit on 1920x1080",
         {1920, 1080},
         &none,
         SmallMode::centred,
         true,
         SDLDPYScaleFit,
         {{1555, 972}, 0, 0, {1555, 972}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenFacts facts;
        facts.display = c.display;
        facts.workArea = c.workArea;
        facts.modes = *c.modes;
        facts.anyMode = c.anyMode;
        facts.takesListed = c.takesListed;
        facts.smallMode = c.small;
        facts.windowed = c.windowed;
        const Layout got = LayOut(facts, kPicture, c.scale);
        // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it.
        EXPECT_EQ(got, c.want) << shown(got) << ", not " << shown(c.want);
    }
}

// Every layout keeps the picture on its mode and, but for fit, in the picture's shape.
TEST(Layout, ThePictureStaysOnTheModeInItsShape) {
    const std::vector<Size> none;
    // Besides the wide screens there is a tall one, 1080 × 1920, where the width limits the
    // factor, and 800 × 480, where the picture fits only once.
    for (const Size display : {Size{1920, 1080}, Size{3840, 2160}, Size{1024, 768}, Size{800, 480},
                               Size{7680, 4320}, Size{1080, 1920}}) {
        // Page is left out; its row in the table above covers it.
        for (const SmallMode small : {SmallMode::centred, SmallMode::smooth}) {
            // Counting up from fit passes through the largest scale, 0, and then each whole factor
            // up to the maximum, including factors too big for the display.
            for (std::int32_t scale = SDLDPYScaleFit; scale <= SDLDPYMaxScale; ++scale) {
                for (const bool windowed : {false, true}) {
                    ScreenFacts facts;
                    facts.display = display;
                    facts.modes = none;
                    facts.smallMode = small;
                    facts.windowed = windowed;
                    const Layout l = LayOut(facts, kPicture, scale);
                    SCOPED_TRACE(std::to_string(display.w) + "x" + std::to_string(display.h) +
                                 " scale " + std::to_string(scale) + ": " + shown(l));
                    EXPECT_GE(l.x, 0);
                    EXPECT_GE(l.y, 0);
                    // This holds for oversized factors too, because the mode grows with the
                    // picture: 3 on 1920 × 1080 gives a 1920 × 1200 mode.
                    EXPECT_LE(l.x + l.picture.w, l.mode.w);
                    EXPECT_LE(l.y + l.picture.h, l.mode.h);
                    // A picture of no width would pass the bounds above and the shape checks
                    // below, since 0 is a multiple of 640.
                    EXPECT_GT(l.picture.w, 0);
                    // Smooth at scale 0 is let off because full screen it fills like fit, and 1728
                    // is no multiple of 640.
                    if (scale != SDLDPYScaleFit && !(small == SmallMode::smooth && scale == 0)) {
                        EXPECT_EQ(l.picture.w % 640, 0);
                        EXPECT_EQ(l.picture.w / 640 * 400, l.picture.h);
                    }
                }
            }
        }
    }
}

}  // namespace
