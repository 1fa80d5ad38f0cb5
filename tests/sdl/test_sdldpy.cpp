#include "moire/sdl/sdldpy.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "moire/img/img.h"
#include "moire/img/img_owner.h"
#include "moire/sdl/present_internal.h"
#include "moire/sdl/sdl_internal.h"
#include "moire/util/alloc_internal.h"
#include "tests/sdl/sdl_session.h"

namespace {

using sdltest::at;
using sdltest::fillScreen;
using sdltest::rawPixel;
using sdltest::SdlSession;
using Image = moire::IMGOwner;

// Its blue byte 0x56 is below 0x80, while pattern() sets bit 0x80 in every blue byte, so a
// leftover backdrop pixel cannot pass for an image pixel.
constexpr std::uint32_t kBackdrop = 0x123456;  // never produced by pattern()

// A colour that tells position apart, with a blue byte the backdrop never has.
std::uint32_t pattern(std::int32_t x, std::int32_t y) {
    // Red and green hold the low bytes of x and y, and blue tells the 256-pixel blocks apart: (44,
    // 5) gives 0x2C0580 and (300, 5) gives 0x2C0581, so a picture shifted by 256 columns is
    // noticed.
    return (static_cast<std::uint32_t>(x & 0xFF) << 16) |
           (static_cast<std::uint32_t>(y & 0xFF) << 8) |
           (0x80u | static_cast<std::uint32_t>((x / 256 + 2 * (y / 256)) & 0x7F));
}

// Gives each pixel the colour of its own position, with a zero top byte. A 0 × 0 image is allowed:
// the loops then write nothing.
Image patterned(std::int32_t w, std::int32_t h) {
    Image image(IMGNew());
    IMGSetSize(image.get(), w, h);
    // Rows follow each other without padding, so pixel (x, y) is at y * w + x; the whole-image
    // memcmp checks rely on this layout too.
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) image->pixels[y * w + x] = pattern(x, y);
    return image;
}

// Writes no pixels itself: the zeros that the tests expect on the screen have to come from
// IMGSetSize.
Image black(std::int32_t w, std::int32_t h) {
    Image image(IMGNew());
    IMGSetSize(image.get(), w, h);
    return image;
}

// The screen's colours as 0x00RRGGBB, row-major.
std::vector<std::uint32_t> screenColours() {
    // There is no null check here, so callers need a mode that is set. The surface is fetched anew
    // because a mode change can replace it.
    SDL_Surface* screen = SDL_GetVideoSurface();
    std::vector<std::uint32_t> colours;
    for (int y = 0; y < screen->h; ++y) {
        for (int x = 0; x < screen->w; ++x) {
            Uint8 r, g, b;
            // Going through the screen's format turns palette indices and shortened channels into
            // full RGB, so one comparison works at every depth. Below 24 bits the result is the
            // rounded colour, not the one that was drawn.
            SDL_GetRGB(rawPixel(screen, x, y), screen->format, &r, &g, &b);
            colours.push_back((static_cast<std::uint32_t>(r) << 16) |
                              (static_cast<std::uint32_t>(g) << 8) | b);
        }
    }
    return colours;
}

// Takes a snapshot of the surface memory for "nothing changed" checks. Like screenColours(), it
// needs a screen.
std::vector<std::uint8_t> screenBytes() {
    SDL_Surface* screen = SDL_GetVideoSurface();
    const auto* bytes = static_cast<const std::uint8_t*>(screen->pixels);
    // The length is pitch times height, so padding at the end of rows is compared as well. Two
    // pointers in the braces select the vector's range constructor.
    return {bytes, bytes + screen->pitch * screen->h};
}

// gtest builds a new fixture for each test, so every test starts from a fresh display in its first
// mode, whatever the one before did to the video.
class Display : public testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so the bodies use display_
        // without checking it.
        ASSERT_TRUE(session_.ok()) << SDL_GetError();
        display_ = SDLDPYNew();
        ASSERT_NE(display_, nullptr);
    }
    // A 640 × 400 mode whose raw pixels have the image layout, for the raw presentations and
    // for exact colour comparisons.
    void trueColourMode() {
        SDLDPYSetModeDepth(display_, 640, 400, 32);
        SDL_Surface* screen = SDL_GetVideoSurface();
        // An ASSERT in a helper returns from the helper only. The calling test goes on, but is
        // already marked as failed.
        ASSERT_NE(screen, nullptr);
        ASSERT_EQ(screen->format->BitsPerPixel, 32);
        ASSERT_EQ(screen->format->Rmask, 0x00FF0000u);
        ASSERT_EQ(screen->format->Gmask, 0x0000FF00u);
        ASSERT_EQ(screen->format->Bmask, 0x000000FFu);
        // Without row padding the surface and a 640 × 400 image have the same layout, which lets
        // the tests compare all 640 * 400 * 4 bytes in one memcmp.
        ASSERT_EQ(screen->pitch, 640 * 4);
    }

    // Its destructor frees the current display before SDL_Quit, so tests need no cleanup of their
    // own, even after an early return.
    SdlSession session_;
    SDLDPY* display_ = nullptr;
};

TEST_F(Display, NewSetsTheFirstModeAndLaterNewsHandBackTheSameRecord) {
    SDL_Surface* screen = SDL_GetVideoSurface();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(display_->width, 256);
    EXPECT_EQ(display_->height, 256);
    EXPECT_EQ(display_->bitsPerPixel, screen->format->BitsPerPixel);
    EXPECT_EQ(screen->w, 256);
    EXPECT_EQ(SDLDPYCurrent(), display_);

    // The mode is moved away from 256 × 256 first; otherwise a second New that set the first mode
    // again would go unnoticed.
    SDLDPYSetMode(display_, 640, 400);
    EXPECT_EQ(SDLDPYNew(), display_);
    EXPECT_EQ(SDL_GetVideoSurface()->w, 640) << "a second New sets no mode";
    EXPECT_EQ(display_->width, 640);
}

TEST_F(Display, SetModeRecordsTheModeAndCaptionsTheWindow) {
    SDLDPYSetModeDepth(display_, 640, 400, 16);
    SDL_Surface* screen = SDL_GetVideoSurface();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->w, 640);
    EXPECT_EQ(screen->h, 400);
    EXPECT_EQ(display_->width, 640);
    EXPECT_EQ(display_->height, 400);
    EXPECT_EQ(display_->bitsPerPixel, 16);
    // The test passes no flag for this, so full screen is the choice of SetModeDepth itself.
    EXPECT_EQ(screen->flags & SDL_FULLSCREEN, SDL_FULLSCREEN);
    char* title = nullptr;
    char* icon = nullptr;
    SDL_WM_GetCaption(&title, &icon);
    EXPECT_STREQ(title, "ORVA4018");
    EXPECT_STREQ(icon, "ORVA4018");
    EXPECT_TRUE(SDLDPYHasScreen(display_));
}

TEST_F(Display, RefusedModeArgumentsChangeNothing) {
    SDLDPYSetMode(display_, 640, 400);
    SDL_Surface* screen = SDL_GetVideoSurface();
    // A successful mode change writes its own caption, so this marker shows whether a refused call
    // got as far as the window.
    SDL_WM_SetCaption("before", "before");
    const SDLDPY before = *display_;
    struct Case {
        const char* name;
        SDLDPY* display;
        std::int32_t width, height, depth;
    };
    const Case cases[] = {
        {"null display", nullptr, 320, 200, 0},     {"negative width", display_, -1, 200, 0},
        {"negative height", display_, 320, -1, 0},  {"both negative", display_, INT32_MIN, -5, 0},
        {"negative depth", display_, 320, 200, -8},
    };
    // EXPECT rather than ASSERT lets the remaining cases run after a failure, and the trace names
    // the case that failed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SDLDPYSetModeDepth(c.display, c.width, c.height, c.depth);
        EXPECT_EQ(SDL_GetVideoSurface(), screen);
        EXPECT_EQ(screen->w, 640);
        EXPECT_EQ(screen->h, 400);
        EXPECT_EQ(std::memcmp(display_, &before, sizeof before), 0);
        char* title = nullptr;
        SDL_WM_GetCaption(&title, nullptr);
        EXPECT_STREQ(title, "before");
    }
}

TEST_F(Display, ZeroSizeGoesToSdlUnchanged) {
    // The record keeps the zeros while SDL picks the real size, so the two differ here. What
    // ShowIMG draws must be limited by the record, or the 16 × 16 image would appear on SDL's
    // larger surface.
    SDLDPYSetMode(display_, 0, 0);
    EXPECT_EQ(display_->width, 0);
    EXPECT_EQ(display_->height, 0);
    ASSERT_TRUE(SDLDPYHasScreen(display_)) << "the dummy driver takes the current size";
    Image image = patterned(16, 16);
    const std::vector<std::uint8_t> before = screenBytes();
    SDLDPYShowIMG(display_, image.get());
    EXPECT_EQ(screenBytes(), before) << "a 0 × 0 mode shows no part of the image";
}

// After a mode change that SDL refuses, no presentation draws until a mode is set again.
TEST_F(Display, FailedModeChangeLeavesNoScreenUntilTheNextMode) {
    SDLDPYSetMode(display_, 640, 400);
    const SDLDPY before = *display_;
    // SDL reads SDL_VIDEODRIVER when the video subsystem starts, so video has to go down before
    // another driver name can take effect.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SetEnvironment("SDL_VIDEODRIVER", "nonexistent");
    SDLDPYSetMode(display_, 320, 200);
    EXPECT_FALSE(SDLDPYHasScreen(display_));
    EXPECT_EQ(std::memcmp(display_, &before, sizeof before), 0) << "the record keeps its mode";
    // The size matches the mode still in the record, so the size checks of Swap and Copy cannot be
    // what stops them; only the lack of a screen can.
    Image image = black(640, 400);
    SDLDPYShowIMG(display_, image.get());
    SDLDPYSwapIMG(display_, image.get());
    SDLDPYCopyIMG(display_, image.get());
    EXPECT_EQ(SDL_GetVideoSurface(), nullptr);

    SetEnvironment("SDL_VIDEODRIVER", "dummy");
    trueColourMode();
    EXPECT_TRUE(SDLDPYHasScreen(display_));
    // The image is black, so the screen must first be something else: a zero read back at (0, 0)
    // then comes from the image and not from a freshly cleared surface.
    fillScreen(SDL_GetVideoSurface(), kBackdrop);
    SDLDPYShowIMG(display_, image.get());
    EXPECT_EQ(rawPixel(SDL_GetVideoSurface(), 0, 0), 0u);
}

// The display outlives the video it was shown on: its old screen is gone with the video and
// must be neither used nor handed back to SDL.
TEST_F(Display, VideoShutDownUnderTheDisplayLeavesNoScreen) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    EXPECT_FALSE(SDLDPYHasScreen(display_));
    // It has the size of the first mode, so Copy is stopped by the lost screen and not by a size
    // mismatch.
    Image image = black(256, 256);
    SDLDPYShowIMG(display_, image.get());
    SDLDPYCopyIMG(display_, image.get());
    // Nothing here starts video again by hand: setting a mode has to bring it back.
    SDLDPYSetMode(display_, 320, 200);
    EXPECT_TRUE(SDLDPYHasScreen(display_));
    EXPECT_EQ(display_->width, 320);
}

// The name becomes part of the gtest name, so it must be unique and hold only letters, digits and
// underscores.
struct ShowCase {
    const char* name;
    std::int32_t width, height;
};

class ShowImage : public Display, public testing::WithParamInterface<ShowCase> {};

// The image's top-left part that fits the 640 × 400 mode lands at the screen's top-left,
// row for row; the rest of the screen keeps its content.
TEST_P(ShowImage, ShowsTheTopLeftPartRowForRowAndLeavesTheRest) {
    trueColourMode();
    const ShowCase& c = GetParam();
    Image image = patterned(c.width, c.height);
    fillScreen(SDL_GetVideoSurface(), kBackdrop);
    SDLDPYShowIMG(display_, image.get());
    const std::vector<std::uint32_t> shown = screenColours();
    // Stops after five wrong pixels; a misplaced picture could otherwise report up to 256,000 of
    // them.
    int wrong = 0;
    for (int y = 0; y < 400 && wrong < 5; ++y) {
        for (int x = 0; x < 640 && wrong < 5; ++x) {
            // For the 100 × 500 image, (99, 399) must show the pattern and (100, 0) the backdrop;
            // rows 400 to 499 are never looked at. An image of 0 × 0 covers nothing, so the whole
            // screen must stay backdrop.
            const bool covered = x < c.width && y < c.height;
            const std::uint32_t want = covered ? pattern(x, y) : kBackdrop;
            if (shown[y * 640 + x] != want) {
                ++wrong;
                ADD_FAILURE() << at(x, y) << " shows " << std::hex << shown[y * 640 + x]
                              << ", expected " << want;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ShowImage,
    testing::Values(ShowCase{"small", 16, 16}, ShowCase{"larger_than_the_mode", 800, 600},
                    ShowCase{"exactly_the_mode", 640, 400}, ShowCase{"narrow_and_tall", 100, 500},
                    ShowCase{"wide_and_flat", 700, 3},
                    ShowCase{"widest_row_sdl_describes", 16383, 2}, ShowCase{"empty", 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ShowIMG keeps its overlay between calls and blits straight into the screen's format; the
// plain reference converts through SDL_DisplayFormat each call. On every screen depth both
// must leave the same picture (the screen's bits that hold no colour aside), and only inside
// the image's part of the screen. Read back in the
// screen's own format, so this holds on an 8-bit screen (classic SDL's dummy driver) and a
// 32-bit one (sdl12-compat's) alike.
class ShowOnDepth : public Display, public testing::WithParamInterface<int> {};

TEST_P(ShowOnDepth, ShowsWhatTheConvertedReferenceShows) {
    SDLDPYSetModeDepth(display_, 640, 400, GetParam());
    SDL_Surface* screen = SDL_GetVideoSurface();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->format->BitsPerPixel, GetParam());
    // The shift keeps the low eight bits of i, so the top bytes run through 0 to 255 again and
    // again while the colour below them stays the same.
    Image withTopBytes = patterned(640, 400);
    for (int i = 0; i < 640 * 400; ++i)
        withTopBytes->pixels[i] |= static_cast<std::uint32_t>(i) << 24;
    // Each case owns its image. withTopBytes is moved into the last one and must not be used
    // afterwards.
    const struct {
        const char* name;
        Image image;
    } cases[] = {
        {"small", patterned(16, 16)},
        {"exactly the mode", patterned(640, 400)},
        {"larger", patterned(800, 600)},
        {"narrow and tall", patterned(100, 500)},
        {"top bytes set", std::move(withTopBytes)},
    };
    // Kept as a raw screen value because low depths cannot hold the colour exactly: in a 5-6-5
    // layout 0x12, 0x34 and 0x56 shorten to 2, 13 and 10, which makes 0x11AA.
    const std::uint32_t backdrop = sdltest::screenValue(screen, kBackdrop);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SDL_FillRect(screen, nullptr, backdrop);
        SDLDPYShowIMGConverted(display_, c.image.get());
        const std::vector<std::uint32_t> reference = screenColours();
        // Wipes the reference picture; if it stayed, a ShowIMG that drew nothing would still match
        // it.
        SDL_FillRect(screen, nullptr, backdrop);
        // Twice: the second call reuses what the first one kept.
        SDLDPYShowIMG(display_, c.image.get());
        SDLDPYShowIMG(display_, c.image.get());
        const std::vector<std::uint32_t> shown = screenColours();
        int wrong = 0;
        for (std::size_t i = 0; i < shown.size() && wrong < 3; ++i) {
            if (shown[i] == reference[i]) continue;
            ++wrong;
            ADD_FAILURE() << at(i % 640, i / 640) << " shows " << std::hex << shown[i]
                          << ", the reference " << reference[i];
        }
        // The comparison above would miss both presentations spilling over in the same way, so the
        // area outside the image is checked against the backdrop itself. The wrong count is shared
        // with that loop, which caps the messages of a case at three.
        for (int y = 0; y < 400 && wrong < 3; ++y) {
            for (int x = 0; x < 640 && wrong < 3; ++x) {
                if (x < c.image->width && y < c.image->height) continue;
                if (rawPixel(screen, x, y) != backdrop) {
                    ++wrong;
                    ADD_FAILURE() << at(x, y) << " outside the image changed";
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, ShowOnDepth, testing::Values(8, 16, 24, 32),
                         [](const auto& info) { return std::to_string(info.param) + "_bits"; });

// A scaled view: the picture stretched by nearest neighbour into its place, black around it.
// The fast presentation writes each distinct row once, copies its repeats, blackens around the
// view only on the mode's first frame and presents only the view after it; the plain one scales
// the whole image with IMGScale onto a black image of the screen's size each time. On every
// depth both must leave the same screen, frame after frame.
struct ScaledCase {
    const char* name;
    std::int32_t modeW, modeH;
    SDLDPYVIEW view;
    std::int32_t imageW, imageH;
};

class ScaledOnDepth : public Display,
                      public testing::WithParamInterface<std::tuple<int, ScaledCase>> {};

TEST_P(ScaledOnDepth, ShowsWhatThePlainScaleShows) {
    const int depth = std::get<0>(GetParam());
    const ScaledCase& c = std::get<1>(GetParam());
    using moire::sdl_internal::dropScaledState;
    // SDL converts a blit that the screen's edge clips into a palettised screen with other
    // palette entries than the same rows unclipped; SDL's own choice, not the scaling's.
    if (depth == 8 && (c.view.x + c.view.width > c.modeW || c.view.y + c.view.height > c.modeH))
        GTEST_SKIP() << "a clipped view on a palettised screen";
    Image first = patterned(c.imageW, c.imageH);
    Image second = patterned(c.imageW, c.imageH);
    for (std::int32_t i = 0; i < c.imageW * c.imageH; ++i) second->pixels[i] ^= 0x00A5A5A5u;
    const auto setMode = [&] {
        ASSERT_TRUE(SDLDPYSetModeView(display_, c.modeW, c.modeH, depth, c.view));
        ASSERT_EQ(SDL_GetVideoSurface()->format->BitsPerPixel, depth);
        fillScreen(SDL_GetVideoSurface(), kBackdrop);
    };
    setMode();
    SDLDPYShowIMGConverted(display_, first.get());
    const std::vector<std::uint32_t> reference1 = screenColours();
    SDLDPYShowIMGConverted(display_, second.get());
    const std::vector<std::uint32_t> reference2 = screenColours();
    setMode();  // the fast form starts over with the new mode, backdrop and all
    const auto expectSame = [&](const std::vector<std::uint32_t>& reference, const char* frame) {
        const std::vector<std::uint32_t> shown = screenColours();
        int wrong = 0;
        for (std::size_t i = 0; i < shown.size() && wrong < 3; ++i) {
            if (shown[i] == reference[i]) continue;
            ++wrong;
            ADD_FAILURE() << frame << ": " << at(i % c.modeW, i / c.modeW) << " shows " << std::hex
                          << shown[i] << ", the plain scale " << reference[i];
        }
    };
    SDLDPYShowIMG(display_, first.get());
    expectSame(reference1, "first frame");
    SDLDPYShowIMG(display_, second.get());
    expectSame(reference2, "second frame");
    EXPECT_EQ(SDL_GetVideoSurface()->locked, 0u);
    dropScaledState();
}

INSTANTIATE_TEST_SUITE_P(
    Views, ScaledOnDepth,
    testing::Combine(
        testing::Values(8, 16, 24, 32),
        testing::Values(
            ScaledCase{"twice_centred", 1920, 1080, {true, 320, 140, 1280, 800}, 640, 400},
            ScaledCase{"fit", 1920, 1080, {true, 96, 0, 1728, 1080}, 640, 400},
            ScaledCase{"halved", 640, 400, {true, 160, 100, 320, 200}, 640, 400},
            ScaledCase{"past_the_screen_edge", 400, 300, {true, 100, 60, 400, 300}, 160, 100},
            ScaledCase{"odd_sizes", 333, 222, {true, 7, 5, 301, 207}, 37, 23})),
    [](const auto& info) {
        return std::to_string(std::get<0>(info.param)) + "_bits_" + std::get<1>(info.param).name;
    });

// At 2x every source pixel is a 2 × 2 block of its own colour, at the view's place.
TEST_F(Display, TwiceScaledPixelsAreSharpBlocks) {
    ASSERT_TRUE(SDLDPYSetModeView(display_, 1920, 1080, 32, {true, 320, 140, 1280, 800}));
    Image image = patterned(640, 400);
    SDLDPYShowIMG(display_, image.get());
    SDL_Surface* screen = SDL_GetVideoSurface();
    int wrong = 0;
    for (int y = 0; y < 400 && wrong < 3; ++y) {
        for (int x = 0; x < 640 && wrong < 3; ++x) {
            for (int d = 0; d < 4; ++d) {
                const int sx = 320 + 2 * x + d % 2, sy = 140 + 2 * y + d / 2;
                if (rawPixel(screen, sx, sy) == pattern(x, y)) continue;
                ++wrong;
                ADD_FAILURE() << at(sx, sy) << " is not source pixel " << at(x, y);
            }
        }
    }
    EXPECT_EQ(rawPixel(screen, 319, 140), 0u);
    EXPECT_EQ(rawPixel(screen, 1600, 939), 0u);
    EXPECT_EQ(rawPixel(screen, 320, 139), 0u);
    EXPECT_EQ(rawPixel(screen, 320, 940), 0u);
}

// Once a mode's first frame is shown, later frames allocate nothing, on every kind of screen.
TEST_F(Display, ScaledFramesAfterTheFirstAllocateNothing) {
    for (const int depth : {8, 16, 32}) {
        SCOPED_TRACE(depth);
        ASSERT_TRUE(SDLDPYSetModeView(display_, 1280, 800, depth, {true, 0, 0, 1280, 800}));
        Image image = patterned(640, 400);
        SDLDPYShowIMG(display_, image.get());
        ALLOCFailAt(0);
        for (int frame = 0; frame < 3; ++frame) SDLDPYShowIMG(display_, image.get());
        EXPECT_EQ(ALLOCCalls(), 0);
    }
}

// SDLDPYSetPictureMode with what the dummy driver tells (no display size, any mode): the
// picture's own mode, unscaled, at every scale that a window or the screen would take.
TEST_F(Display, PictureModeOnAnUnknownDisplayIsThePicturesOwn) {
    std::int32_t w = -1, h = -1;
    SDLDPYDisplaySize(&w, &h);
    if (w != 0 || h != 0) {
        // sdl12-compat's dummy driver tells SDL 2's display size; the layout table holds the
        // cases of a known display.
        GTEST_SKIP() << "this SDL's dummy driver tells a display of " << w << " x " << h;
    }
    for (const std::int32_t scale : {SDLDPYScaleLargest, SDLDPYScaleFit, 1}) {
        SDLDPYSetPictureMode(display_, 640, 400, scale);
        EXPECT_EQ(display_->width, 640);
        EXPECT_EQ(display_->height, 400);
        EXPECT_FALSE(SDLDPYView().scaled);
    }
    SDLDPYSetPictureMode(display_, 640, 400, 2);
    EXPECT_EQ(display_->width, 1280);
    EXPECT_EQ(SDL_GetVideoSurface()->w, 1280);
    EXPECT_TRUE(SDLDPYView().scaled);
    EXPECT_EQ(SDLDPYView().width, 1280);
    SDLDPYSetMode(display_, 640, 400);
    EXPECT_FALSE(SDLDPYView().scaled) << "a plain mode is unscaled";
}

TEST_F(Display, PictureModeRefusesBadArguments) {
    SDLDPYSetMode(display_, 320, 200);
    const SDLDPY before = *display_;
    const struct {
        const char* name;
        SDLDPY* display;
        std::int32_t w, h, scale;
    } cases[] = {
        {"null display", nullptr, 640, 400, 0},
        {"zero width", display_, 0, 400, 0},
        {"negative height", display_, 640, -4, 0},
        {"scale below fit", display_, 640, 400, -2},
        {"scale above the largest", display_, 640, 400, SDLDPYMaxScale + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SDLDPYSetPictureMode(c.display, c.w, c.h, c.scale);
        EXPECT_EQ(std::memcmp(display_, &before, sizeof before), 0);
        EXPECT_EQ(SDL_GetVideoSurface()->w, 320);
    }
}

// The screen lent for drawing shows what SDLDPYShowIMG shows of the same picture; it is lent
// only where it holds the picture as it is, and once at a time.
TEST_F(Display, ALentScreenShowsWhatShowIMGShows) {
    trueColourMode();
    Image image = patterned(640, 400);
    SDLDPYShowIMG(display_, image.get());
    const std::vector<std::uint8_t> shown = screenBytes();
    fillScreen(SDL_GetVideoSurface(), kBackdrop);
    IMG lent{};
    ASSERT_TRUE(SDLDPYLendPicture(display_, 640, 400, &lent));
    EXPECT_EQ(lent.width, 640);
    EXPECT_EQ(lent.height, 400);
    EXPECT_EQ(static_cast<void*>(lent.pixels), SDL_GetVideoSurface()->pixels);
    IMG other{};
    EXPECT_FALSE(SDLDPYLendPicture(display_, 640, 400, &other)) << "lent already";
    std::memcpy(lent.pixels, image->pixels, 640 * 400 * 4);
    SDLDPYPresentPicture(display_);
    EXPECT_EQ(SDL_GetVideoSurface()->locked, 0u);
    EXPECT_TRUE(screenBytes() == shown);
    SDLDPYPresentPicture(display_);  // nothing lent: reported, nothing done
    EXPECT_EQ(SDL_GetVideoSurface()->locked, 0u);

    const struct {
        const char* name;
        std::int32_t w, h;
        int depth;
        SDLDPYVIEW view;
    } refused[] = {
        {"rows of another width", 320, 200, 32, {}},
        {"larger than the screen", 640, 401, 32, {}},
        {"a palettised screen", 640, 400, 8, {}},
        {"a 16-bit screen", 640, 400, 16, {}},
        {"a scaled view", 640, 400, 32, {true, 0, 0, 640, 400}},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(SDLDPYSetModeView(display_, 640, 400, c.depth, c.view));
        IMG untouched{};
        EXPECT_FALSE(SDLDPYLendPicture(display_, c.w, c.h, &untouched));
        EXPECT_EQ(untouched.pixels, nullptr);
        EXPECT_EQ(SDL_GetVideoSurface()->locked, 0u);
    }
}

// The kept overlay follows the image: a new pixel array, a new size, or a new mode is shown
// as such, never through what an earlier call kept.
TEST_F(Display, ShowFollowsANewImageAndANewMode) {
    trueColourMode();
    // This first call makes ShowIMG keep an overlay over the first image's array, which the steps
    // below then make out of date one by one.
    Image first = patterned(640, 400);
    SDLDPYShowIMG(display_, first.get());
    // Allocated while the first image is still alive, so its array cannot have the same address.
    Image second = black(640, 400);
    for (int i = 0; i < 640 * 400; ++i) second->pixels[i] = 0x00FF00;
    first = Image();  // the array the overlay was laid over is gone
    SDLDPYShowIMG(display_, second.get());
    // Index 640 * 399 + 639 is the bottom right pixel, so the new picture has to reach the last
    // row.
    EXPECT_EQ(screenColours()[640 * 399 + 639], 0x00FF00u);

    IMGSetSize(second.get(), 32, 8);  // new array, new size
    for (int i = 0; i < 32 * 8; ++i) second->pixels[i] = 0x0000FF;
    SDLDPYShowIMG(display_, second.get());
    std::vector<std::uint32_t> shown = screenColours();
    EXPECT_EQ(shown[0], 0x0000FFu);
    // This is pixel (31, 7), the last one of the 32 × 8 image; index 640 * 8 below it is (0, 8),
    // the first row the image does not reach.
    EXPECT_EQ(shown[640 * 7 + 31], 0x0000FFu);
    EXPECT_EQ(shown[640 * 8], 0x00FF00u) << "below the image: the earlier picture";

    SDLDPYSetModeDepth(display_, 320, 200, 16);
    SDLDPYShowIMG(display_, second.get());
    SDL_Surface* screen = SDL_GetVideoSurface();
    // At 16 bits the colour is compared as the raw value SDL maps it to, since the exact RGB may
    // not survive the conversion.
    EXPECT_EQ(rawPixel(screen, 31, 7), sdltest::screenValue(screen, 0x0000FF));
}

TEST_F(Display, TopByteOfAPixelDoesNotMakeItTranslucent) {
    trueColourMode();
    // The size stays as IMGNew makes it, so the loop below needs a new image to hold at least 256
    // pixels.
    Image image(IMGNew());
    const std::uint32_t tops[] = {0x00, 0x01, 0x80, 0xFF};
    // Pixels 0 to 3 get the four top bytes in turn over the same colour. Were the top byte taken
    // as alpha, 0x00 would let the backdrop through and 0x80 would mix with it.
    for (int i = 0; i < 256; ++i) image->pixels[i] = (tops[i % 4] << 24) | 0xC0FFEE;
    fillScreen(SDL_GetVideoSurface(), kBackdrop);
    SDLDPYShowIMG(display_, image.get());
    const std::vector<std::uint32_t> shown = screenColours();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(shown[i], 0xC0FFEEu) << "top byte " << tops[i];
}

TEST_F(Display, RefusedPresentationsLeaveTheScreenAlone) {
    trueColourMode();
    Image good = patterned(640, 400);
    // A row of 16384 pixels at four bytes each is 65536 bytes, one more than the 16-bit pitch of
    // an SDL 1.2 surface can hold. The widest row in ShowImage, 16383 pixels, takes 65532.
    Image tooWide = patterned(16384, 1);
    Image noPixels = black(640, 400);
    // The pointer is set aside because the field is cleared for the test while the image still
    // owns the array.
    std::uint32_t* kept = noPixels->pixels;
    noPixels->pixels = nullptr;
    Image negative = black(640, 400);
    negative->width = -640;
    Image shortImage = patterned(640, 399);
    Image tallImage = patterned(640, 401);
    // Same contents at another address: only a check by identity can refuse it.
    SDLDPY stranger = *display_;
    fillScreen(SDL_GetVideoSurface(), kBackdrop);
    const std::vector<std::uint8_t> before = screenBytes();

    struct Case {
        const char* name;
        SDLDPY* display;
        IMG* image;
        bool showToo;  // the size checks of the raw presentations do not apply to ShowIMG
    };
    const Case cases[] = {
        {"null display", nullptr, good.get(), true},
        {"not the display", &stranger, good.get(), true},
        {"null image", display_, nullptr, true},
        {"image without pixels", display_, noPixels.get(), true},
        {"negative width", display_, negative.get(), true},
        {"row too wide for SDL", display_, tooWide.get(), true},
        {"one row short", display_, shortImage.get(), false},
        {"one row long", display_, tallImage.get(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An image one row short or long is valid for ShowIMG, which clips it and would draw over
        // the backdrop, so those two cases skip it.
        if (c.showToo) SDLDPYShowIMG(c.display, c.image);
        SDLDPYSwapIMG(c.display, c.image);
        SDLDPYCopyIMG(c.display, c.image);
        EXPECT_TRUE(screenBytes() == before);
        // Whatever point a refusal happens at, a lock taken on the way must have been released.
        EXPECT_EQ(SDL_GetVideoSurface()->locked, 0u);
    }
    // Both images get their true fields back before their owners release them. An ASSERT in the
    // loop would return early and skip this, so the loop uses EXPECT.
    noPixels->pixels = kept;
    negative->width = 640;
}

TEST_F(Display, CopyWritesTheImageValueForValue) {
    trueColourMode();
    Image image = patterned(640, 400);
    fillScreen(SDL_GetVideoSurface(), kBackdrop);
    SDLDPYCopyIMG(display_, image.get());
    SDL_Surface* screen = SDL_GetVideoSurface();
    // Holds for the whole block only because trueColourMode() has checked the channel masks and
    // the pitch.
    EXPECT_EQ(std::memcmp(screen->pixels, image->pixels, 640 * 400 * 4), 0);
    EXPECT_EQ(screen->locked, 0u);
}

// On a palettised 640 × 400 screen the memory holds a quarter of the image's bytes: copying
// the image there would run past the screen's end, so it is refused.
TEST_F(Display, CopyRefusesAScreenTooSmallForTheImage) {
    SDLDPYSetModeDepth(display_, 640, 400, 8);
    SDL_Surface* screen = SDL_GetVideoSurface();
    ASSERT_EQ(screen->format->BytesPerPixel, 1);
    // Width and height match the mode, so only the depth can cause the refusal: the screen has
    // 256,000 bytes and the image 1,024,000.
    Image image = patterned(640, 400);
    fillScreen(screen, 0xFFFFFF);
    const std::vector<std::uint8_t> before = screenBytes();
    SDLDPYCopyIMG(display_, image.get());
    EXPECT_TRUE(screenBytes() == before);
}

// Where the update reads the surface's memory, the image's pixels are lent for the update and
// nothing is copied; elsewhere (sdl12-compat) lent memory would never be seen, so the image is
// copied into the screen instead.
TEST_F(Display, SwapLendsThePixelsOnlyForThePresentationOrCopiesWhereLendingShowsNothing) {
    trueColourMode();
    SDL_Surface* screen = SDL_GetVideoSurface();
    // Remembers the screen's own memory, so that the check after the swap can tell whether it was
    // put back.
    void* own = screen->pixels;
    Image image = patterned(640, 400);
    fillScreen(screen, kBackdrop);
    const std::vector<std::uint8_t> before = screenBytes();
    SDLDPYSwapIMG(display_, image.get());
    // If the lent pointer stayed, later drawing would land in the image's array, and the screen
    // would point at freed memory once the image is gone.
    EXPECT_EQ(screen->pixels, own);
    EXPECT_EQ(screen->locked, 0u);
    if (SDLDPYSwapLends()) {
        EXPECT_TRUE(screenBytes() == before) << "nothing is copied on this side";
    } else {
        EXPECT_EQ(std::memcmp(screen->pixels, image->pixels, 640 * 400 * 4), 0);
    }
    // Checks that the presentation did not write into the image. The step of 997 shares no factor
    // with 640, so the samples move across the columns instead of staying in one.
    for (int i = 0; i < 640 * 400; i += 997) ASSERT_EQ(image->pixels[i], pattern(i % 640, i / 640));
}

TEST_F(Display, FreeReleasesTheRecordAndTheNextNewMakesAFreshOne) {
    SDLDPYSetMode(display_, 640, 400);
    // Free takes the address of the pointer so that it can clear the caller's copy as well.
    SDLDPYFree(&display_);
    EXPECT_EQ(display_, nullptr);
    EXPECT_EQ(SDLDPYCurrent(), nullptr);
    EXPECT_FALSE(SDLDPYHasScreen(nullptr));

    // The new record goes back into display_, and the session's destructor finds it through
    // SDLDPYCurrent().
    display_ = SDLDPYNew();
    ASSERT_NE(display_, nullptr);
    EXPECT_EQ(display_->width, 256) << "a fresh display with its own first mode";
    EXPECT_EQ(SDL_GetVideoSurface()->w, 256);
    EXPECT_TRUE(SDLDPYHasScreen(display_));
}

TEST_F(Display, FreeRefusesWhatIsNotTheDisplay) {
    // A copy on the stack: handing it to the allocator as if it were the display would be an
    // error, so Free has to compare addresses before it releases anything.
    SDLDPY stranger = *display_;
    SDLDPY* strangerPointer = &stranger;
    SDLDPY* none = nullptr;
    // A null argument and a valid pointer to a null display are separate cases, and both must do
    // nothing.
    SDLDPYFree(nullptr);
    SDLDPYFree(&none);
    SDLDPYFree(&strangerPointer);
    EXPECT_EQ(strangerPointer, &stranger);
    EXPECT_EQ(SDLDPYCurrent(), display_);
    EXPECT_TRUE(SDLDPYHasScreen(display_));
}

TEST_F(Display, DegenerateFamilyAcceptsOnlyTheDisplay) {
    SDLDPY stranger = *display_;
    EXPECT_STREQ(SDLDPYToASCII(display_), "");
    EXPECT_EQ(SDLDPYToASCII(nullptr), nullptr);
    EXPECT_EQ(SDLDPYToASCII(&stranger), nullptr);

    // Copy hands back the same record and makes no second one, which keeps the display unique.
    EXPECT_EQ(SDLDPYCopy(display_), display_);
    EXPECT_EQ(SDLDPYCopy(nullptr), nullptr);
    EXPECT_EQ(SDLDPYCopy(&stranger), nullptr);

    // Text gives no display back even while one exists; the case without a display is in
    // DisplayWithoutSdl.
    EXPECT_EQ(SDLDPYFromASCII(""), nullptr);
    EXPECT_EQ(SDLDPYFromASCII(nullptr), nullptr);

    struct EqualCase {
        const SDLDPY* a;
        const SDLDPY* b;
        bool equal;
    };
    const EqualCase cases[] = {
        {display_, display_, true},   {display_, nullptr, false},    {nullptr, display_, false},
        {nullptr, nullptr, false},    {&stranger, &stranger, false}, {display_, &stranger, false},
        {&stranger, display_, false},
    };
    // Equality asks for the display on both sides, not just for equal pointers: the stranger is
    // not equal even to itself, nor null to null.
    for (const EqualCase& c : cases) EXPECT_EQ(SDLDPYEqual(c.a, c.b), c.equal);
}

TEST(DisplayWithoutSdl, DriversThatShowNothing) {
    // The two flags are the expected answers with and without a terminal. They differ only for
    // aalib and caca, which draw with text and so show something only on a terminal.
    const struct {
        const char* driver;
        bool onTerminal, offTerminal;
    } cases[] = {
        {"x11", false, false}, {"wayland", false, false}, {"fbcon", false, false},
        {"dummy", true, true}, {"offscreen", true, true}, {"aalib", false, true},
        {"caca", false, true}, {nullptr, false, false},   {"", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.driver == nullptr ? "null" : c.driver);
        EXPECT_EQ(SDLDPYDriverShowsNothing(c.driver, true), c.onTerminal);
        EXPECT_EQ(SDLDPYDriverShowsNothing(c.driver, false), c.offTerminal);
    }
}

TEST(DisplayWithoutSdl, FromTextIsNullAlsoWithoutADisplay) {
    // No fixture and no SDL_Init here. The check holds after Display tests in the same process
    // only because their sessions free the display.
    ASSERT_EQ(SDLDPYCurrent(), nullptr);
    EXPECT_EQ(SDLDPYFromASCII("anything"), nullptr);
    EXPECT_FALSE(SDLDPYHasScreen(nullptr));
}

}  // namespace
