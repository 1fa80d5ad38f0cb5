#include "moire/demo/demo.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "moire/demo/demo_internal.h"
#include "moire/demo/options.h"
#include "moire/demo/pace.h"
#include "moire/img/pnm.h"
#include "moire/scene/scene.h"
#include "moire/sdl/sdlkbd.h"
#include "moire/sdl/sdlsys.h"
#include "moire/term/term.h"
#include "moire/util/owners.h"

namespace {
constexpr std::int32_t kDisplayWidth = moire::scene::kDisplayWidth;
constexpr std::int32_t kDisplayHeight = moire::scene::kDisplayHeight;

constexpr std::int8_t kKeyEscape = 27;
constexpr std::int8_t kKeyUpperQ = 81;
constexpr std::int8_t kKeyLowerQ = 113;
constexpr std::int8_t kKeySpace = 32;

constexpr std::int8_t kRun = 0;
constexpr std::int8_t kQuit = 1;
constexpr std::int8_t kEndPass = 2;
static_assert((kQuit & 1) == 1 && (kEndPass & 1) == 0, "only a quit ends the program");

// The font image from the working directory, as IMGLoadPNM reads it, but a row at a time so
// that SIGINT or SIGTERM (which request the quit) ends a reading that would go on, from a FIFO
// whose writer never stops: the frame loop then quits at once. A reading that waits for data
// is ended by the signal itself, which interrupts the wait. Null after the reader's report.
IMG* readFont() {
    moire::FileOwner file(std::fopen(moire::scene::kFontFile, "rb"));
    if (!file) {
        IMGError();
        return nullptr;
    }
    // The reader reads whole blocks itself.
    std::setvbuf(file.get(), nullptr, _IONBF, 0);
    return IMGRowsImageUntil(IMGPNMRowsNew(file.get()), SDLKBDQuitRequested);
}

// Everything the demo owns from set-up to tear-down.
struct Demo {
    SDLDPY* display = nullptr;
    SDLKBD* keyboard = nullptr;
    IMG* frame = nullptr;
    SCENE* scene = nullptr;  // font, text screen, layers, scroller, logo indices
    TERM* term = nullptr;    // the terminal shown in instead of the display, with its keys
    bool still = false;      // the first frame is held
    std::int8_t quit = kRun;
    PACE pace = PACEMake(0);  // when the next frame is due
    bool ready = false;       // set-up made a visible display and a keyboard

    std::int32_t passes = 0;
    bool inPass = false;  // a pass of the frame loop has begun and not yet ended
    DemoTestFrameHook frameHook = nullptr;
    void* frameHookContext = nullptr;
};

Demo demo;

// Releases what set-up made before it had to stop.
void abandonSetUp() {
    SCENEFree(&demo.scene);
    if (demo.frame != nullptr) IMGFree(&demo.frame);
    if (demo.keyboard != nullptr) SDLKBDFree(&demo.keyboard);
    if (demo.display != nullptr) SDLDPYFree(&demo.display);
}
}  // namespace

int DemoMain(int /*argc*/, char** /*argv*/) {
    DemoInit();
    if (!demo.ready) return 1;
    DemoRunPasses();
    DemoDone();
    return 0;
}

namespace {

// Makes the scene with its palette (drawn at random unless the options name one) at the first
// frame the options ask for. False, after one line on standard error, when it cannot be made.
// Either way the caller releases what was made (abandonSetUp) when set-up stops.
bool makeScene(const DemoOptions& options) {
    // A scene with a part missing would show a picture that is not the demo's, and the only
    // cause is want of memory: stop as for the frame image. The scene reports once (IMGError).
    demo.scene = SCENENew();
    if (demo.scene == nullptr) {
        std::fprintf(stderr, "moire: cannot make the scene: out of memory\n");
        return false;
    }
    // A missing font image is reported by the reader and leaves every frame black; the
    // demo still runs and its keys still work.
    SCENESetFontImage(demo.scene, readFont());

    std::srand(SDLSYSTicks());

    if (!SCENEBuild(demo.scene)) {
        std::fprintf(stderr, "moire: cannot make the scene: out of memory\n");
        return false;
    }
    SCENESetPalette(demo.scene, options.palette >= 0 ? options.palette : std::rand());
    SCENESeek(demo.scene, options.frame);
    return true;
}

// The SDL display, its keyboard and the frame image. False, after one line on standard error,
// when nothing could be seen or no key could arrive.
bool makeDisplay(const DemoOptions& options) {
    // Before the display exists: its first mode is already a window then.
    SDLDPYSetWindowed(options.window);
    demo.display = SDLDPYNew();
    demo.keyboard = SDLKBDNew();
    // The mode that shows the 640 × 400 picture on this screen at the scale asked for.
    SDLDPYSetPictureMode(demo.display, kDisplayWidth, kDisplayHeight, options.scale);
    // Without a screen nothing is seen and no key arrives, so the loop could never be ended:
    // stop here with SDL's reason instead. The mode tried last was the picture's own.
    if (!SDLDPYHasScreen(demo.display)) {
        std::fprintf(stderr, "moire: cannot set the %dx%d video mode: %s\n", kDisplayWidth,
                     kDisplayHeight, SDLSYSReason());
        return false;
    }
    if (demo.keyboard == nullptr) {
        std::fprintf(stderr, "moire: cannot make the keyboard\n");
        return false;
    }
    // The picture's size, whatever the mode's: the display scales it. Without the frame image
    // nothing can be shown either. IMGNewSized reports a failure once (IMGNew then IMGSetSize
    // would report a failed record twice and a failed raster never).
    demo.frame = IMGNewSized(kDisplayWidth, kDisplayHeight);
    if (demo.frame == nullptr) {
        std::fprintf(stderr, "moire: cannot make the %dx%d frame image: %s\n", kDisplayWidth,
                     kDisplayHeight, IMGLastError());
        return false;
    }
    return true;
}

}  // namespace

void DemoInit() {
    // A run starts from the program-start state, also when one process holds several runs.
    demo.quit = kRun;
    demo.passes = 0;
    demo.inPass = false;
    demo.ready = false;
    const DemoOptions& options = DemoCurrentOptions();
    demo.pace = PACEMake(options.terminal && !options.fpsGiven ? DemoTerminalFps : options.fps);
    demo.still = options.still;

    if (options.terminal) {
        // The terminal shows the text screen through the font's looks: the scene comes first,
        // and the terminal is taken over only once everything else is there.
        if (!makeScene(options)) {
            abandonSetUp();
            return;
        }
        const char* reason = "";
        demo.term = TERMOpen(demo.scene->font, &reason);
        if (demo.term == nullptr) {
            std::fprintf(stderr, "moire: cannot show the demo in the terminal: %s\n", reason);
            abandonSetUp();
            return;
        }
    } else if (!makeDisplay(options) || !makeScene(options)) {
        abandonSetUp();
        return;
    }
    demo.ready = true;
}

void DemoRunPasses() {
    while (DemoStep()) {
    }
}

void DemoLoop() {
    while (DemoLoopStep()) {
    }
}

bool DemoStep() {
    if (DemoLoopStep()) return true;
    if ((demo.quit & kQuit) != 0) return false;
    demo.quit = kRun;
    return true;
}

bool DemoLoopStep() {
    if (!demo.inPass) {
        demo.inPass = true;
        ++demo.passes;
        SCENEBeginPass(demo.scene);
    }
    // A paced frame waits for its time before it is composed, so that what it shows and the
    // keys it sees are of that time. Unpaced, the clock is not even read.
    if (demo.pace.fps != 0) {
        if (const std::uint32_t wait = PACEWait(&demo.pace, SDLSYSTicks()); wait > 0)
            SDLSYSDelay(wait);
    }
    if (demo.frameHook != nullptr) demo.frameHook(demo.frameHookContext);
    // The frame shown is the one composed before the advance, so the first frame shows every
    // motion at its first element.
    SCENECompose(demo.scene);
    if (!demo.still) SCENEAdvance(demo.scene);
    DemoShowFrame();
    if (demo.quit == kRun) return true;
    demo.inPass = false;
    return false;
}

void DemoDone() {
    demo.ready = false;
    // After a set-up that stopped there is no frame, and no failure to report.
    if (demo.frame != nullptr) IMGFree(&demo.frame);
    if (demo.scene != nullptr) FONTFree(&demo.scene->font);
    SDLKBDFree(&demo.keyboard);
    SDLDPYFree(&demo.display);
    TERMClose(&demo.term);
    // The rest of the scene too, so that a process that runs the demo more than once (the
    // tests do) loses nothing between runs.
    SCENEFree(&demo.scene);
}

bool DemoReady() {
    return demo.ready;
}

void DemoShowFrame() {
    if (demo.term != nullptr) {
        // The terminal shows the text screen itself; no pixels are rendered.
        TERMShow(demo.term, demo.scene->screen);
        const std::int8_t key = TERMGetKey(demo.term);
        // A stop signal that came before the terminal was taken over asked for the end too.
        DemoHandleKey(SDLKBDQuitRequested() ? kKeyEscape : key);
        return;
    }
    // Drawn straight into the screen's memory where the screen takes the frame as it is, which
    // saves a copy of every frame; else into the frame image, which the display then shows.
    IMG screen{};
    if (demo.frame != nullptr &&
        SDLDPYLendPicture(demo.display, demo.frame->width, demo.frame->height, &screen)) {
        SCENERender(demo.scene, &screen);
        SDLDPYPresentPicture(demo.display);
    } else {
        SCENERender(demo.scene, demo.frame);
        SDLDPYShowIMG(demo.display, demo.frame);
    }
    SDLKBDGetKey(demo.keyboard);
    if (demo.keyboard == nullptr) return;
    DemoHandleKey(static_cast<std::int8_t>(demo.keyboard->keyBuffer[0]));
    demo.keyboard->keyBuffer[0] = 0;
}

void DemoHandleKey(std::int8_t key) {
    switch (key) {
        case kKeyEscape:
        case kKeyUpperQ:
        case kKeyLowerQ:
            demo.quit = kQuit;
            break;
        case kKeySpace:
            demo.quit = kEndPass;
            break;
        default:
            break;
    }
}

std::int32_t DemoFramesPerSecond() {
    static std::int32_t calls = 0;
    // Unsigned, so a run long enough to pass INT32_MAX calls wraps instead of overflowing.
    calls = static_cast<std::int32_t>(static_cast<std::uint32_t>(calls) + 1u);
    const std::uint32_t seconds = SDLSYSTicks() / 1000u;
    return calls / static_cast<std::int32_t>(seconds + 1u);
}

std::int8_t DemoTestQuitFlag() {
    return demo.quit;
}

void DemoTestSetQuitFlag(std::int8_t flag) {
    demo.quit = flag;
}

SDLDPY* DemoTestDisplay() {
    return demo.display;
}

SDLKBD* DemoTestKeyboard() {
    return demo.keyboard;
}

IMG* DemoTestFrameImage() {
    return demo.frame;
}

SCENE* DemoTestScene() {
    return demo.scene;
}

std::int32_t DemoTestPassCount() {
    return demo.passes;
}

void DemoTestSetFrameHook(DemoTestFrameHook hook, void* context) {
    demo.frameHook = hook;
    demo.frameHookContext = context;
}
