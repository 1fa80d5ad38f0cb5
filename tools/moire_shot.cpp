// moire-shot: renders one frame of the moiré scene without a display and writes it as a P6
// pixmap, for tests, pictures and benchmarks.
//
// The scene is set up as the demo sets it up, with the palette forced instead of drawn at
// random; frame N is the picture the demo shows after N advances (frame 0 comes first, before
// anything moves), rendered as the demo renders it just before presenting.
//
//   moire-shot --frame N --palette P --out FILE.ppm [--font PATH] [--max-pixels N]
//
// Exit status: 0 when the file is written; 1 when the font image cannot be read or the file
// cannot be written; 2 for bad arguments (with the usage line on standard error).
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "demo/scene.h"
#include "img/img.h"
#include "img/writers.h"
#include "util/budget.h"

namespace {

constexpr const char kUsage[] =
    "usage: moire-shot --frame N --palette P --out FILE.ppm [--font PATH] [--max-pixels N]\n";

constexpr const char kHelp[] =
    "Renders frame N of the moire scene (frame 0 is the first frame shown, before anything\n"
    "moves) with palette P and writes it as a 640x400 P6 pixmap.\n"
    "\n"
    "  --frame N     number of advances before the frame, 0 to 2147483647\n"
    "  --palette P   0, 1 or 2: tiles 0-2, 4-6 or 8-10 (the demo's random value mod 3)\n"
    "  --out FILE    the pixmap to write\n"
    "  --font PATH   font image to read instead of font8x8.ppm in the working directory\n"
    "  --max-pixels N  refuse any image of more than N pixels (default 268435456)\n"
    "  --help        this text\n"
    "\n"
    "Exit status: 0 written, 1 font unreadable or write failed, 2 bad arguments.\n";

struct Options {
    std::int64_t frame = -1;
    std::int32_t palette = -1;
    const char* out = nullptr;
    const char* font = kSceneFontFile;
    std::int64_t maxPixels = -1;
    bool help = false;
};

// A whole decimal number from lo to hi, digits only, no sign, no spaces.
bool ParseNumber(const char* text, std::int64_t lo, std::int64_t hi, std::int64_t* value) {
    if (text == nullptr || *text == '\0') return false;
    std::int64_t v = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + (*p - '0');
        if (v > hi) return false;  // stops before the value could overflow
    }
    if (v < lo) return false;
    *value = v;
    return true;
}

// Fills options from the arguments; false for anything unknown, missing, repeated or out of
// range.
bool ParseArguments(int argc, char** argv, Options* options) {
    bool seenFont = false;
    for (int i = 1; i < argc; ++i) {
        const char* name = argv[i];
        if (std::strcmp(name, "--help") == 0 || std::strcmp(name, "-h") == 0) {
            options->help = true;
            continue;
        }
        if (i + 1 >= argc) return false;
        const char* value = argv[++i];
        std::int64_t number = 0;
        if (std::strcmp(name, "--frame") == 0) {
            if (options->frame >= 0 || !ParseNumber(value, 0, INT32_MAX, &number)) return false;
            options->frame = number;
        } else if (std::strcmp(name, "--palette") == 0) {
            if (options->palette >= 0 || !ParseNumber(value, 0, 2, &number)) return false;
            options->palette = static_cast<std::int32_t>(number);
        } else if (std::strcmp(name, "--out") == 0) {
            if (options->out != nullptr || *value == '\0') return false;
            options->out = value;
        } else if (std::strcmp(name, "--max-pixels") == 0) {
            // The bound keeps the digit loop of ParseNumber clear of overflow.
            if (options->maxPixels >= 0 || !ParseNumber(value, 1, std::int64_t{1} << 56, &number)) {
                return false;
            }
            options->maxPixels = number;
        } else if (std::strcmp(name, "--font") == 0) {
            if (seenFont || *value == '\0') return false;
            seenFont = true;
            options->font = value;
        } else {
            return false;
        }
    }
    return options->help || (options->frame >= 0 && options->palette >= 0 && options->out);
}

int Shoot(const Options& options) {
    if (options.maxPixels >= 0) BUDGETSetPixels(options.maxPixels);
    SCENE* scene = SCENENew();
    IMG* frame = IMGNew();
    if (scene == nullptr || frame == nullptr) {
        std::fprintf(stderr, "moire-shot: out of memory\n");
        SCENEFree(&scene);
        if (frame != nullptr) IMGFree(&frame);
        return 1;
    }
    int status = 0;
    if (!SCENEMakeFont(scene, options.font)) {
        std::fprintf(stderr, "moire-shot: cannot read the font image %s: %s\n", options.font,
                     *IMGLastError() != '\0' ? IMGLastError() : "unreadable");
        status = 1;
    } else {
        SCENEBuild(scene);
        SCENESetPalette(scene, options.palette);
        SCENEBeginPass(scene);
        // Composing leaves no state behind that the next frame reads, so only the frame
        // asked for is composed.
        for (std::int64_t i = 0; i < options.frame; ++i) SCENEAdvance(scene);
        SCENECompose(scene);
        IMGSetSize(frame, kSceneDisplayWidth, kSceneDisplayHeight);
        SCENERender(scene, frame);
        if (!IMGSavePPM(frame, options.out)) {
            std::fprintf(stderr, "moire-shot: cannot write %s\n", options.out);
            status = 1;
        }
    }
    IMGFree(&frame);
    SCENEFree(&scene);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseArguments(argc, argv, &options)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (options.help) {
        std::fputs(kUsage, stdout);
        std::fputs(kHelp, stdout);
        return 0;
    }
    return Shoot(options);
}
