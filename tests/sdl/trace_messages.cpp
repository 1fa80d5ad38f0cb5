// Built against the platform layer and the bitmap font compiled once more with their trace
// switches on, so the messages that the shipped build leaves out can be read.
#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "moire/img/img.h"
#include "moire/sdl/sdldpy.h"
#include "moire/sdl/sdlkbd.h"
#include "moire/text/font.h"
#include "tests/sdl/sdl_session.h"
#include "tests/support/capture.h"

namespace {

using sdltest::pushDown;
using sdltest::pushUp;
using sdltest::SdlSession;

// The captured output is compared whole, so a case that expects this text fails both on a missing
// report and on a second one.
constexpr const char* kDisplayError = "SDLDPY error\n";

// The cases share one display and run in table order, each building on the state the earlier ones
// left. SetMode makes the screen 8 bits deep, which the CopyIMG refusal depends on, and the cases
// after Free need the display gone.
TEST(DisplayTrace, EveryFailureReportsOnceAndSuccessIsSilent) {
    SdlSession session;
    ASSERT_TRUE(session.ok());
    SDLDPY* display = nullptr;
    EXPECT_EQ(StdoutOf([&] { display = SDLDPYNew(); }), "");
    ASSERT_NE(display, nullptr);
    // A copy of the record's fields at another address. The calls must refuse it although its
    // contents match, so the contents alone cannot be what identifies the display.
    SDLDPY stranger = *display;
    IMG* image = IMGNew();
    IMGSetSize(image, 256, 256);
    // Left at the size IMGNew gives it, which must not match the 256 × 256 screen.
    IMG* wrongSize = IMGNew();
    IMG* tooWide = IMGNew();
    IMGSetSize(tooWide, 16384, 1);

    // The calls capture by reference, so each sees the variables as they are when it runs, not as
    // they were when the table was built.
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* report;
    };
    // ShowIMG is silent on the same palettised screen where CopyIMG reports, so the two cases pin
    // down different rules for one image. FromASCII appears on both sides of Free because a string
    // is refused while a display exists and accepted once it is gone.
    const Case cases[] = {
        {"second New", [&] { SDLDPYNew(); }, kDisplayError},
        {"SetMode", [&] { SDLDPYSetModeDepth(display, 256, 256, 8); }, ""},
        {"SetMode null", [&] { SDLDPYSetMode(nullptr, 256, 256); }, kDisplayError},
        {"SetMode negative", [&] { SDLDPYSetMode(display, 256, -1); }, kDisplayError},
        {"ShowIMG", [&] { SDLDPYShowIMG(display, image); }, ""},
        {"ShowIMG stranger", [&] { SDLDPYShowIMG(&stranger, image); }, kDisplayError},
        {"ShowIMG null image", [&] { SDLDPYShowIMG(display, nullptr); }, kDisplayError},
        {"ShowIMG too wide", [&] { SDLDPYShowIMG(display, tooWide); }, kDisplayError},
        // Where lending shows nothing, SwapIMG copies, which this palettised screen refuses.
        {"SwapIMG", [&] { SDLDPYSwapIMG(display, image); }, SDLDPYSwapLends() ? "" : kDisplayError},
        {"SwapIMG wrong size", [&] { SDLDPYSwapIMG(display, wrongSize); }, kDisplayError},
        {"CopyIMG wrong size", [&] { SDLDPYCopyIMG(display, wrongSize); }, kDisplayError},
        {"CopyIMG on a palettised screen", [&] { SDLDPYCopyIMG(display, image); }, kDisplayError},
        {"ToASCII", [&] { SDLDPYToASCII(display); }, ""},
        {"ToASCII stranger", [&] { SDLDPYToASCII(&stranger); }, kDisplayError},
        {"FromASCII with a display", [&] { SDLDPYFromASCII("x"); }, kDisplayError},
        {"FromASCII null", [&] { SDLDPYFromASCII(nullptr); }, kDisplayError},
        {"Equal", [&] { SDLDPYEqual(display, display); }, ""},
        {"Equal stranger", [&] { SDLDPYEqual(display, &stranger); }, kDisplayError},
        {"Copy", [&] { SDLDPYCopy(display); }, ""},
        {"Copy null", [&] { SDLDPYCopy(nullptr); }, kDisplayError},
        {"Free null", [&] { SDLDPYFree(nullptr); }, kDisplayError},
        {"Error", [&] { SDLDPYError(); }, kDisplayError},
        {"Free", [&] { SDLDPYFree(&display); }, ""},
        {"FromASCII without a display", [&] { SDLDPYFromASCII("x"); }, ""},
        {"SetMode after Free", [&] { SDLDPYSetMode(&stranger, 256, 256); }, kDisplayError},
    };
    for (const Case& c : cases) EXPECT_EQ(StdoutOf(c.call), c.report) << c.name;
    // Only the images are left to release, since the display went in the table's Free case. They
    // must outlive the loop because the calls refer to them.
    IMGFree(&image);
    IMGFree(&wrongSize);
    IMGFree(&tooWide);
}

// An operation prints its name with a trailing underscore on entry and a leading one on exit, with
// any ERR line between. The exit line is expected after errors too, so an early return that skips
// it breaks the trace.
TEST(KeyboardTrace, EveryOperationTracesEntryAndExitAroundItsErrors) {
    SdlSession session;
    ASSERT_TRUE(session.ok());
    SDLKBD* keyboard = nullptr;
    EXPECT_EQ(StdoutOf([&] { keyboard = SDLKBDNew(); }),
              "SDLKBDNew_\nERR SDL not init'ed\n_SDLKBDNew\n");
    // The keyboard is still null here, as New had no display to work with, yet the report is about
    // the display. GetKey therefore has to test for the display before it tests its parameter;
    // with a display open, the null case below gives the other message.
    EXPECT_EQ(StdoutOf([&] { SDLKBDGetKey(keyboard); }),
              "SDLKBDGetKey_\nERR no display\n_SDLKBDGetKey\n");
    SDLDPY* display = SDLDPYNew();
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(StdoutOf([&] { keyboard = SDLKBDNew(); }), "SDLKBDNew_\n_SDLKBDNew\n");
    ASSERT_NE(keyboard, nullptr);

    // The trace is the complete output of the call, so the order of the lines matters as well as
    // their text.
    struct Case {
        const char* name;
        std::function<void()> call;
        std::string trace;
    };
    // Free comes near the end because it sets keyboard to null. The case after it relies on this:
    // the address of a null pointer is freed without an error, whereas a null address is reported.
    const Case cases[] = {
        {"GetKey null", [&] { SDLKBDGetKey(nullptr); },
         "SDLKBDGetKey_\nERR void parameter\n_SDLKBDGetKey\n"},
        {"GetKey with no event", [&] { SDLKBDGetKey(keyboard); }, "SDLKBDGetKey_\n_SDLKBDGetKey\n"},
        {"GetKey with presses",
         [&] {
             // Three events but two pairs of lines, since the release between the presses prints
             // nothing. Both presses are traced although only the last one decides the key code.
             pushDown(SDLK_a);
             pushUp(SDLK_a);
             pushDown(SDLK_ESCAPE);
             SDLKBDGetKey(keyboard);
         },
         "SDLKBDGetKey_\nkeyName=a\nkeySym=a\nkeyName=escape\nkeySym=\x1b\n_SDLKBDGetKey\n"},
        {"GetKey with F2, whose symbol is printed as its low byte",
         [&] {
             // F2 is 283, or 0x11B, so printing it as one character leaves 0x1B, the same byte as
             // Escape. Only the keyName line tells the two apart.
             pushDown(SDLK_F2);
             SDLKBDGetKey(keyboard);
         },
         "SDLKBDGetKey_\nkeyName=f2\nkeySym=\x1b\n_SDLKBDGetKey\n"},
        {"ToASCII", [&] { SDLKBDToASCII(keyboard); }, "SDLKBDToASCII_\n_SDLKBDToASCII\n"},
        {"ToASCII null", [&] { SDLKBDToASCII(nullptr); },
         "SDLKBDToASCII_\nERR void parameter\n_SDLKBDToASCII\n"},
        {"FromASCII", [&] { SDLKBDFromASCII("k"); }, "SDLKBDFromASCII_\n_SDLKBDFromASCII\n"},
        {"FromASCII null", [&] { SDLKBDFromASCII(nullptr); },
         "SDLKBDFromASCII_\nERR void parameter\n_SDLKBDFromASCII\n"},
        {"Equal", [&] { SDLKBDEqual(keyboard, keyboard); }, "SDLKBDEqual_\n_SDLKBDEqual\n"},
        {"Equal null", [&] { SDLKBDEqual(keyboard, nullptr); },
         "SDLKBDEqual_\nERR void parameter\n_SDLKBDEqual\n"},
        {"Copy", [&] { SDLKBDCopy(keyboard); }, "SDLKBDCopy_\n_SDLKBDCopy\n"},
        {"Copy null", [&] { SDLKBDCopy(nullptr); },
         "SDLKBDCopy_\nERR void parameter\n_SDLKBDCopy\n"},
        {"Free null", [&] { SDLKBDFree(nullptr); },
         "SDLKBDFree_\nERR void parameter\n_SDLKBDFree\n"},
        {"Free", [&] { SDLKBDFree(&keyboard); }, "SDLKBDFree_\n_SDLKBDFree\n"},
        {"Free of a null keyboard", [&] { SDLKBDFree(&keyboard); }, "SDLKBDFree_\n_SDLKBDFree\n"},
    };
    // The table must run from top to bottom, as its last cases use up the keyboard.
    for (const Case& c : cases) EXPECT_EQ(StdoutOf(c.call), c.trace) << c.name;
}

// Reports come from the drawing of single characters, so the number of error lines shows how many
// characters a call tried to draw.
TEST(FontTrace, EveryRefusalReportsOnceAndDrawingIsSilent) {
    constexpr const char* kFontError = "FONT Error.\n";
    FONT* font = nullptr;
    EXPECT_EQ(StdoutOf([&] { font = FONTNew(); }), "");
    ASSERT_NE(font, nullptr);
    // Stays without an image for the whole test, which must make drawing fail but not freeing.
    FONT* noImage = FONTNew();
    FONT* none = nullptr;
    // Cells of 8 × 8 in a 128 × 128 image make 16 columns and 16 rows, 256 cells. Code 65 = 4 × 16
    // + 1 is within them, while 4096 lies far past the end and must still be silent.
    font->cellWidth = 8;
    font->cellHeight = 8;
    font->image = IMGNew();
    IMGSetSize(font->image, 128, 128);
    // Given no size, so the silent drawing cases also cover a target as IMGNew leaves it. A null
    // target, by contrast, yields the image module's message instead of the font's.
    IMG* target = IMGNew();

    struct Case {
        const char* name;
        std::function<void()> call;
        std::string report;
    };
    // DrawHex8 draws two digits and each one reports the null font. DrawLine also gets here with
    // "ab\ncd": it stops at the line break after two characters. With "\nab" it draws none, so
    // even a null font goes unreported.
    constexpr const char* twice = "FONT Error.\nFONT Error.\n";
    // One line for each of the eight digits of a 32-bit value, leading zeros included: the value
    // drawn is 1.
    constexpr const char* eightTimes =
        "FONT Error.\nFONT Error.\nFONT Error.\nFONT Error.\n"
        "FONT Error.\nFONT Error.\nFONT Error.\nFONT Error.\n";
    // clang-format off
    const Case cases[] = {
        {"DrawChar",                  [&] { FONTDrawChar(font, 65, 0, 0, target); },       ""},
        {"DrawChar past the cells",   [&] { FONTDrawChar(font, 4096, 0, 0, target); },     ""},
        {"DrawChar null font",        [&] { FONTDrawChar(nullptr, 65, 0, 0, target); },    kFontError},
        {"DrawChar without an image", [&] { FONTDrawChar(noImage, 65, 0, 0, target); },    kFontError},
        {"DrawChar null target",      [&] { FONTDrawChar(font, 65, 0, 0, nullptr); },      "IMG error\n"},
        {"DrawHex8 null font",        [&] { FONTDrawHex8(nullptr, 0x3A, 0, 0, target); },  twice},
        {"DrawHex32 null font",       [&] { FONTDrawHex32(nullptr, 1, 0, 0, target); },    eightTimes},
        {"DrawLine",                  [&] { FONTDrawLine(font, "ab\ncd", 0, 0, target); }, ""},
        {"DrawLine null text",        [&] { FONTDrawLine(font, nullptr, 0, 0, target); },  kFontError},
        {"DrawLine null font",        [&] { FONTDrawLine(nullptr, "ab\ncd", 0, 0, target); }, twice},
        {"DrawLine null font, empty", [&] { FONTDrawLine(nullptr, "\nab", 0, 0, target); }, ""},
        {"Error",                     [&] { FONTError(); },                                kFontError},
        {"Free null address",         [&] { FONTFree(nullptr); },                          kFontError},
        {"Free null font",            [&] { FONTFree(&none); },                            kFontError},
        {"Free",                      [&] { FONTFree(&font); },                            ""},
        {"Free without an image",     [&] { FONTFree(&noImage); },                         ""},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(StdoutOf(c.call), c.report) << c.name;
    // Both fonts were released by the table's last cases, which leaves the target.
    IMGFree(&target);
}

}  // namespace
