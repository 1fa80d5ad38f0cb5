// Every allocation failure survived: each operation of the table is run once to count the
// allocations it makes, then once more for every k, with the k-th allocation failing (and, in
// a second sweep, the k-th and every later one, as when memory has run out for good). Each
// such run must give the operation's neutral result with the reports its modules' contracts
// promise, throw nothing, and leave the heap as it found it.
//
// The libraries take their blocks through moire/util/alloc_internal.h; this program is linked
// with tests/support/counted_new.cpp, which replaces the global operator new (every form) so
// that what is made with new, new (std::nothrow) and the standard library's containers counts
// in the same sequence. Blocks that the C library
// takes for itself (a FILE from fopen) are outside the count: a failure there reads as a file
// that cannot be opened, which the readers' own tests cover.
//
// What "one report" means: the image module reports a failure by one call of the report sink
// (IMGSetReportSink), with its line and its reason formatted into fixed storage, so a report
// needs no memory and is made even when none is left. The sink here only counts. Modules whose
// contracts make them silent (the text screen, the effects, the font with its trace switch off,
// the file utilities) owe no report; an operation built from several modules owes the reports
// of the step that failed. The C++ layer catches the report for its Result (into fixed storage
// too) and hands it on to the sink the program set, so the count holds through it; its Result
// must still say why when the reason's words cannot get memory ("out of memory" then).
//
// Leaks are measured where the heap can be read exactly, in the sanitizer build (the heap's
// bytes in use before and after each run); LeakSanitizer checks the whole program at its end
// there too. The ordinary build checks results and reports.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <tuple>

#include "moire/fx/ascfont.h"
#include "moire/fx/checker.h"
#include "moire/fx/scroll.h"
#include "moire/fx/seq.h"
#include "moire/img/geometry.h"
#include "moire/img/img.h"
#include "moire/img/pnm.h"
#include "moire/img/writers.h"
#include "moire/moire.hpp"
#include "moire/scene/scene.h"
#include "moire/term/view.h"
#include "moire/text/font.h"
#include "moire/text/txtscr.h"
#include "moire/util/alloc_internal.h"
#include "moire/util/fio.h"
#include "tests/support/scratch.h"
#ifdef MOIRE_ALLOC_DEMO
#include <SDL.h>

#include "moire/demo/demo.h"
#include "moire/demo/demo_internal.h"
#include "moire/demo/options.h"
#include "tests/support/system.h"
#endif

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MOIRE_ALLOC_HEAP_EXACT 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define MOIRE_ALLOC_HEAP_EXACT 1
#endif

#ifdef MOIRE_ALLOC_HEAP_EXACT
// From the sanitizer's allocator interface: the bytes of the blocks in use now.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// The heap's bytes in use, where they can be read exactly.
std::optional<std::size_t> HeapInUse() {
#ifdef MOIRE_ALLOC_HEAP_EXACT
    return __sanitizer_get_current_allocated_bytes();
#else
    return std::nullopt;
#endif
}

// What the operations read: made before any allocation is made to fail.
struct Inputs {
    std::string p6File;    // a 7 × 5 raw pixmap
    std::string p2File;    // a 3 × 2 plain greymap
    std::string fontFile;  // the shipped font
    std::string p6Bytes;   // the raw pixmap's bytes
    std::string p3Text;    // a 2 × 2 plain pixmap, NUL-terminated by the string
    std::string imgText;   // the picture in the IMG text format
    std::string textFile;  // the same in a file
    IMG* picture;          // 7 × 5, every pixel different
    IMG* frame;            // the demo's 640 × 400 frame
};

// The reports a failed run owes: those of the step that failed. Through the C++ layer the step
// is hidden; the layer passes on the image module's one report and adds none of its own.
// AtMostTwo is the demo's: it goes on without its font image, and may then meet a second
// failure that stops it.
enum class Owed { None, One, AtMostOne, AtMostTwo };

// What one run came to: whether the operation gave its whole result, what it owes when it did
// not, and a fault that the run saw itself (null when none).
struct Outcome {
    bool whole;
    Owed owed;
    const char* fault = nullptr;
};

// An operation that gives an image, reports every failure once and owes the image's release.
Outcome ImageOrNull(IMG* image) {
    const bool whole = image != nullptr;
    if (whole) IMGFree(&image);
    return {whole, Owed::One};
}

Outcome LoadP6(const Inputs& in) {
    return ImageOrNull(IMGLoadPNM(in.p6File.c_str()));
}

Outcome LoadP2(const Inputs& in) {
    return ImageOrNull(IMGLoadPNM(in.p2File.c_str()));
}

Outcome ReadStream(const Inputs& in) {
    std::FILE* stream = std::fopen(in.p6File.c_str(), "rb");
    if (stream == nullptr) return {false, Owed::None, "fopen failed"};  // not the seam's doing
    const Outcome outcome = ImageOrNull(IMGReadPNM(stream));
    std::fclose(stream);
    return outcome;
}

Outcome ParseP6(const Inputs& in) {
    return ImageOrNull(IMGParsePNM(reinterpret_cast<const unsigned char*>(in.p6Bytes.data())));
}

Outcome ParseSizedP3(const Inputs& in) {
    return ImageOrNull(IMGParsePNMSized(reinterpret_cast<const unsigned char*>(in.p3Text.data()),
                                        in.p3Text.size()));
}

Outcome ScaleUp(const Inputs& in) {
    return ImageOrNull(IMGScale(in.picture, 20, 9));
}

Outcome ScaleDown(const Inputs& in) {
    return ImageOrNull(IMGScale(in.picture, 3, 2));
}

Outcome Rotate(const Inputs& in) {
    return ImageOrNull(IMGRotate(in.picture, 640));
}

Outcome Copy(const Inputs& in) {
    return ImageOrNull(IMGCopy(in.picture));
}

Outcome TextRead(const Inputs& in) {
    return ImageOrNull(IMGFromASCII(in.imgText.c_str()));
}

// The row sources, as the tools stream them (every source has the one shape of img.h): every
// row made, then the rows freed.
Outcome AllRows(IMGROWS* rows) {
    if (rows == nullptr) return {false, Owed::One};
    std::uint32_t row[64];
    const char* fault = IMGRowsWidth(rows) > 64 ? "a row wider than the test's buffer" : nullptr;
    for (std::int32_t y = 0; fault == nullptr && y < IMGRowsHeight(rows); ++y) {
        if (!IMGRowsNext(rows, row)) fault = "a row failed with no allocation to fail";
    }
    IMGRowsFree(&rows);
    return {true, Owed::One, fault};
}

// Rows over a stream of the file: the stream is opened outside the seam's count (a FILE from
// fopen is the C library's) and closed after the rows are gone.
Outcome FileRows(const std::string& file, IMGROWS* (*make)(std::FILE*)) {
    std::FILE* stream = std::fopen(file.c_str(), "rb");
    if (stream == nullptr) return {false, Owed::None, "fopen failed"};  // not the seam's doing
    const Outcome outcome = AllRows(make(stream));
    std::fclose(stream);
    return outcome;
}

Outcome StreamRows(const Inputs& in) {
    return FileRows(in.p6File, IMGPNMRowsNew);
}

Outcome ParseStreamRows(const Inputs& in) {
    return FileRows(in.p2File, IMGPNMRowsParseStream);
}

Outcome TextStreamRows(const Inputs& in) {
    return FileRows(in.textFile, IMGTextRowsRead);
}

// A scale and a rotation of a stream's rows, each New taking the rows of the one before.
Outcome ScaleStreamRows(const Inputs& in) {
    return FileRows(in.p6File,
                    [](std::FILE* f) { return IMGScaleRowsOf(IMGPNMRowsNew(f), 20, 3); });
}

Outcome RotateStreamRows(const Inputs& in) {
    return FileRows(in.p6File, [](std::FILE* f) { return IMGRotateRowsOf(IMGPNMRowsNew(f), 100); });
}

Outcome ParseRows(const Inputs& in) {
    return AllRows(IMGPNMRowsParse(reinterpret_cast<const unsigned char*>(in.p6Bytes.data()),
                                   in.p6Bytes.size()));
}

Outcome TextRows(const Inputs& in) {
    return AllRows(IMGTextRowsNew(in.imgText.c_str()));
}

Outcome ScalePlan(const Inputs&) {
    IMGSCALEPLAN* plan = IMGScalePlanNewSized(7, 5, 20, 9);
    const bool whole = plan != nullptr;
    if (whole) IMGScalePlanFree(&plan);
    return {whole, Owed::One};
}

Outcome TextWrite(const Inputs& in) {
    char* text = IMGToASCII(in.picture);
    std::free(text);
    return {text != nullptr, Owed::One};
}

Outcome EncodeP6(const Inputs& in) {
    std::size_t size = 0;
    unsigned char* bytes = IMGEncodePPM(in.picture, &size);
    std::free(bytes);
    return {bytes != nullptr, Owed::One};
}

// The file utilities report nothing: a null buffer is their whole answer.
Outcome ReadWholeFile(const Inputs& in) {
    char* bytes = FIORead(in.p6File.c_str());
    std::free(bytes);
    return {bytes != nullptr, Owed::None};
}

// The arrays of the line and scale helpers are silent: null is their whole answer.
Outcome LinePoints(const Inputs&) {
    std::int32_t* points = IMGLinePoints(0, 0, 9, 4);
    std::free(points);
    return {points != nullptr, Owed::None};
}

Outcome Spread(const Inputs&) {
    std::int32_t* counts = IMGSpread(9, 4);
    std::free(counts);
    return {counts != nullptr, Owed::None};
}

// The effects are silent too; each constructor gives null with nothing left allocated. They bind
// to the current text screen, which the fixture makes.
template <typename T, T* (*New)(), void (*Free)(T*)>
Outcome Effect(const Inputs&) {
    T* made = New();
    if (made != nullptr) Free(made);
    return {made != nullptr, Owed::None};
}

// A font as the demo makes one: the record (silent, its trace switch off), then its image.
Outcome FontLoad(const Inputs& in) {
    FONT* font = FONTNew();
    if (font == nullptr) return {false, Owed::None};
    font->cellWidth = 8;
    font->cellHeight = 8;
    font->image = IMGLoadPNM(in.fontFile.c_str());
    const bool whole = font->image != nullptr;
    FONTFree(&font);
    return {whole, Owed::One};
}

// The text screen reports nothing; a failed resize leaves it 0 × 0.
Outcome TextScreen(const Inputs&) {
    TXTSCR* screen = TXTSCRNew();
    if (screen == nullptr) return {false, Owed::None};
    TXTSCRSetSize(screen, 80, 50);
    const bool whole = screen->width == 80 && screen->height == 50 && screen->cells != nullptr;
    TXTSCRFree(&screen);
    return {whole, Owed::None};
}

// The C++ layer: a failure is a Result that says why, never an exception.
template <typename T>
Outcome Layer(const moire::Result<T>& result) {
    if (result) return {true, Owed::None};
    return {false, Owed::AtMostOne,
            result.Reason().empty() ? "a failed Result gives no reason" : nullptr};
}

Outcome LayerFontLoad(const Inputs& in) {
    return Layer(moire::Font::Load(in.fontFile));
}

Outcome LayerTextScreen(const Inputs&) {
    return Layer(moire::TextScreen::Blank(80, 50));
}

Outcome LayerEncodeP6(const Inputs&) {
    const auto source = moire::Image::Blank(7, 5);
    if (!source) return Layer(source);
    return Layer(moire::EncodeP6(*source));
}

Outcome LayerRotate(const Inputs&) {
    const auto source = moire::Image::Blank(7, 5);
    if (!source) return Layer(source);
    return Layer(moire::Rotate(*source, 100));
}

// Whether set-up made every object of the scene.
bool SceneWhole(const SCENE* scene) {
    bool whole = scene != nullptr && scene->font != nullptr && scene->font->image != nullptr &&
                 scene->screen != nullptr && scene->screen->width == 80 &&
                 scene->screen->height == 50 && scene->scroller != nullptr &&
                 scene->scroller->text->data == static_cast<const void*>(moire::scene::kScrollText);
    for (std::int32_t i = 0; whole && i < 3; ++i) {
        whole = scene->layers[i] != nullptr;
        for (SEQ* seq : scene->layerSeqs[i]) whole = whole && seq != nullptr;
    }
    return whole;
}

// The scene's set-up as moire-shot makes it, stopping at the first step that fails: the record
// with its font, the font image, then the rest. Each step fails with one report, and a step
// that says it succeeded made everything. Whatever was made is then composed, sought, advanced
// and rendered, skipping what is missing, and released.
Outcome SceneSetUp(const Inputs& in) {
    SCENE* scene = SCENENew();
    if (scene == nullptr) return {false, Owed::One};
    const bool made = SCENEMakeFont(scene, in.fontFile.c_str()) && SCENEBuild(scene);
    SCENESetPalette(scene, 1);
    SCENEBeginPass(scene);
    const char* fault = made && !SceneWhole(scene) ? "a part missing from a scene made" : nullptr;

    // A frame never allocates: the seam sees nothing more, and a missing piece is skipped.
    const std::int64_t before = ALLOCCalls();
    SCENECompose(scene);
    SCENESeek(scene, 2147483647);
    SCENEAdvance(scene);
    SCENERender(scene, in.frame);
    if (ALLOCCalls() != before) fault = "a frame allocated";
    SCENEFree(&scene);
    return {made, Owed::One, fault};
}

// The terminal's view is silent: a view that cannot be made is null, and a frame that finds no
// room for its cells or bytes is empty and leaves the next one to draw everything. A frame of
// the size the view already has room for allocates nothing.
Outcome TerminalView(const Inputs&) {
    static std::int32_t cells[80 * 50];
    for (std::int32_t i = 0; i < 80 * 50; ++i) cells[i] = i % 11;
    TXTSCR screen{80, 50, cells};
    TERMVIEW* view = TERMVIEWNew(nullptr, TERMDepth::True24, TERMCharset::Utf8);
    if (view == nullptr) return {false, Owed::None};
    TERMVIEWResize(view, 80, 50);
    TERMVIEWFrame(view, &screen, 0);
    const bool drawn = view->size > 0;
    const char* fault = nullptr;
    if (!drawn && view->drawn) fault = "an empty frame left the view taken as drawn";
    cells[0] = 5;
    const std::int64_t before = ALLOCCalls();
    TERMVIEWFrame(view, &screen, 0);
    if (drawn && ALLOCCalls() != before) fault = "a frame of the same size allocated";
    TERMVIEWFree(&view);
    return {drawn, Owed::None, fault};
}

#ifdef MOIRE_ALLOC_DEMO
// The demo's whole set-up on SDL's dummy video driver, as the program makes it (the font from
// the working directory), then one frame and the tear-down. A display, keyboard, frame image or
// scene object that cannot be made stops set-up: the frame image's and the scene's failures are
// reported once, the platform's (whose traces are off) not at all. A font image that cannot be
// read is reported once and leaves the demo running without it.
Outcome DemoSetUp(const Inputs&) {
    if (SDL_Init(SDL_INIT_NOPARACHUTE) != 0) return {false, Owed::None, "SDL_Init failed"};
    // In a window, which is the picture's own mode on every dummy driver: full screen, a driver
    // that tells a display size (sdl12-compat's) gets a scaled view, whose first frame builds
    // its plan (the display's tests hold the scaled frames to allocating nothing after that).
    DemoOptions options;
    options.window = true;
    DemoSetOptions(options);
    DemoInit();
    Outcome outcome{false, Owed::AtMostTwo};
    const char* fault = nullptr;
    if (DemoReady()) {
        const IMG* frame = DemoTestFrameImage();
        const SCENE* scene = DemoTestScene();
        outcome = {SceneWhole(scene), Owed::One};
        if (frame == nullptr || frame->pixels == nullptr) fault = "ready without a frame image";
        if (!outcome.whole &&
            (scene == nullptr || scene->font == nullptr || scene->font->image != nullptr)) {
            fault = "ready with a part of the scene missing other than the font image";
        }
        const std::int64_t before = ALLOCCalls();
        DemoLoopStep();
        if (ALLOCCalls() != before) fault = "a frame allocated";
    } else if (DemoTestDisplay() != nullptr || DemoTestKeyboard() != nullptr ||
               DemoTestFrameImage() != nullptr || DemoTestScene() != nullptr) {
        fault = "a set-up that stopped kept what it made";
    }
    DemoDone();
    DemoSetOptions(DemoOptions{});
    SDL_Quit();
    outcome.fault = fault;
    return outcome;
}
#endif

struct Operation {
    const char* name;
    Outcome (*run)(const Inputs&);
};

const Operation kOperations[] = {
    {"LoadRawPixmap", LoadP6},
    {"LoadPlainGreymap", LoadP2},
    {"ReadStream", ReadStream},
    {"ParseRawPixmap", ParseP6},
    {"ParseSizedPlainPixmap", ParseSizedP3},
    {"StreamRows", StreamRows},
    {"ParseStreamRows", ParseStreamRows},
    {"ParseRows", ParseRows},
    {"TextRows", TextRows},
    {"TextStreamRows", TextStreamRows},
    {"ScaleStreamRows", ScaleStreamRows},
    {"RotateStreamRows", RotateStreamRows},
    {"ScaleUp", ScaleUp},
    {"ScaleDown", ScaleDown},
    {"ScalePlan", ScalePlan},
    {"Rotate", Rotate},
    {"Copy", Copy},
    {"TextRead", TextRead},
    {"TextWrite", TextWrite},
    {"EncodeP6", EncodeP6},
    {"ReadWholeFile", ReadWholeFile},
    {"LinePoints", LinePoints},
    {"Spread", Spread},
    {"Sequence", Effect<SEQ, SEQNew, SEQFree>},
    {"Checker", Effect<CHECKER, CHECKERNew, CHECKERFree>},
    {"AsciiArtFont", Effect<ASCFONT, ASCFONTNew, ASCFONTFree>},
    {"Scroller", Effect<SCROLL, SCROLLNew, SCROLLFree>},
    {"FontLoad", FontLoad},
    {"TextScreen", TextScreen},
    {"LayerFontLoad", LayerFontLoad},
    {"LayerTextScreen", LayerTextScreen},
    {"LayerEncodeP6", LayerEncodeP6},
    {"LayerRotate", LayerRotate},
    {"SceneSetUp", SceneSetUp},
    {"TerminalView", TerminalView},
#ifdef MOIRE_ALLOC_DEMO
    {"DemoSetUp", DemoSetUp},
#endif
};

// How the chosen allocation fails: alone, or with every later one.
enum class Sweep { Once, Onward };

int gReports = 0;

class AllocationFailure : public ScratchTest,
                          public testing::WithParamInterface<std::tuple<Operation, Sweep>> {
  protected:
    void SetUp() override {
        savedSink_ = IMGGetReportSink(&savedUser_);
        IMGSetReportSink([](void*, const char*, const char*) { ++gReports; }, nullptr);

        const std::string p6Header = "P6\n7 5\n255\n";
        std::string raster;
        for (int i = 0; i < 7 * 5 * 3; ++i) raster += static_cast<char>(i * 7 + 1);
        in_.p6Bytes = p6Header + raster;
        in_.p6File = write("picture.ppm", in_.p6Bytes);
        in_.p2File = write("grey.pgm", "P2\n3 2\n255\n0 10 20\n30 40 50\n");
        in_.p3Text = "P3\n2 2\n255\n1 2 3 4 5 6\n7 8 9 10 11 12\n";
        in_.fontFile = MOIRE_SOURCE_DIR "/data/font8x8.ppm";
        in_.frame = IMGNewSized(640, 400);
        ASSERT_NE(in_.frame, nullptr);
        in_.picture = IMGNewSized(7, 5);
        ASSERT_NE(in_.picture, nullptr);
        for (std::int32_t i = 0; i < 7 * 5; ++i) in_.picture->pixels[i] = 0x00010203u * i;
        char* text = IMGToASCII(in_.picture);
        ASSERT_NE(text, nullptr);
        in_.imgText = text;
        std::free(text);
        in_.textFile = write("picture.txt", in_.imgText);
        screen_ = TXTSCRNew();
        ASSERT_NE(screen_, nullptr);
#ifdef MOIRE_ALLOC_DEMO
        // Once, here: setting the environment may allocate, and never gives it back.
        SetEnvironment("SDL_VIDEODRIVER", "dummy");
#endif
    }

    void TearDown() override {
        ALLOCFailAt(0);
        for (IMG* image : {in_.picture, in_.frame})
            if (image != nullptr) IMGFree(&image);
        TXTSCRFree(&screen_);
        IMGSetReportSink(savedSink_, savedUser_);
    }

    Inputs in_{};

  private:
    TXTSCR* screen_ = nullptr;  // the current text screen, for the effects
    IMGReportSink savedSink_ = nullptr;
    void* savedUser_ = nullptr;
};

TEST_P(AllocationFailure, EveryFailureGivesTheNeutralResultItsReportsAndNoLeak) {
    const auto& [operation, sweep] = GetParam();

    // Unarmed first, twice: once so that whatever the C library sets up on first use (stdio,
    // error texts) is in place before the heap is measured, once to count.
    ASSERT_TRUE(operation.run(in_).whole);
    gReports = 0;
    ALLOCFailAt(0);
    const Outcome granted = operation.run(in_);
    const std::int64_t count = ALLOCCalls();
    ASSERT_TRUE(granted.whole) << "the operation fails with every allocation granted";
    ASSERT_EQ(granted.fault, nullptr) << granted.fault;
    ASSERT_EQ(gReports, 0) << "a successful run reported";
    ASSERT_GT(count, 0) << "the operation makes no allocation the seam sees";

    for (std::int64_t k = 1; k <= count; ++k) {
        const std::optional<std::size_t> heapBefore = HeapInUse();
        gReports = 0;
        Outcome outcome{true, Owed::None};
        bool threw = false;
        if (sweep == Sweep::Once) {
            ALLOCFailAt(k);
        } else {
            ALLOCFailFrom(k);
        }
        try {
            outcome = operation.run(in_);
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        const std::int64_t reached = ALLOCCalls();
        ALLOCFailAt(0);
        const std::optional<std::size_t> heapAfter = HeapInUse();

        SCOPED_TRACE("allocation " + std::to_string(k) + " of " + std::to_string(count) +
                     (sweep == Sweep::Once ? " failing" : " and every later one failing"));
        EXPECT_FALSE(threw) << "std::bad_alloc escaped";
        if (threw) continue;
        EXPECT_GE(reached, k) << "the run never reached the allocation that was to fail";
        EXPECT_FALSE(outcome.whole) << "a failed allocation went unnoticed";
        EXPECT_EQ(outcome.fault, nullptr) << outcome.fault;
        switch (outcome.owed) {
            case Owed::None:
                EXPECT_EQ(gReports, 0);
                break;
            case Owed::One:
                EXPECT_EQ(gReports, 1);
                break;
            case Owed::AtMostOne:
                EXPECT_LE(gReports, 1);
                break;
            case Owed::AtMostTwo:
                EXPECT_LE(gReports, 2);
                break;
        }
        if (heapBefore && heapAfter) {
            EXPECT_EQ(*heapAfter, *heapBefore)
                << "bytes left on the heap: "
                << static_cast<long long>(*heapAfter) - static_cast<long long>(*heapBefore);
        }
    }
}

std::string NameOf(const testing::TestParamInfo<std::tuple<Operation, Sweep>>& info) {
    const auto& [operation, sweep] = info.param;
    return std::string(operation.name) + (sweep == Sweep::Once ? "Once" : "Onward");
}

INSTANTIATE_TEST_SUITE_P(Operations, AllocationFailure,
                         testing::Combine(testing::ValuesIn(kOperations),
                                          testing::Values(Sweep::Once, Sweep::Onward)),
                         NameOf);

}  // namespace
