// moire-shot: renders frames of the moiré scene without a display and writes them as P6
// pixmaps, for tests, pictures, videos and benchmarks.
//
// The scene is set up as the demo sets it up, with the palette forced instead of drawn at
// random; frame N is the picture the demo shows after N advances (frame 0 comes first, before
// anything moves), rendered as the demo renders it just before presenting. A range of frames
// is written as one stream of P6 pixmaps one after another, each the bytes --frame gives for
// it, which video and image tools read as a sequence.
//
//   moire-shot (--frame N | --frames FIRST:LAST) --palette P --out FILE.ppm [--font PATH]
//              [--max-pixels N]
//
// Exit status: 0 when the file is written; 1 when the font image cannot be read, the frame
// exceeds the pixel budget, memory runs out or the file cannot be written (a line
// "moire-shot: FILE: reason", or "moire-shot: out of memory", on standard error); 2 for bad
// arguments (what was wrong and the usage line on standard error).
// Standard output carries only the pixmap: the library's own "IMG error" reports are kept off it.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "moire/cli/files.h"
#include "moire/cli/os.h"
#include "moire/img/img.h"
#include "moire/img/img_owner.h"
#include "moire/img/pnm.h"
#include "moire/img/writers.h"
#include "moire/scene/scene.h"
#include "moire/util/owners.h"
#include "tools/shot_help.h"

namespace {

using moire::scene::kDisplayHeight;
using moire::scene::kDisplayWidth;
using moire::scene::kFontFile;

constexpr const char kUsage[] =
    "moire-shot (--frame N | --frames FIRST:LAST) --palette P --out FILE.ppm [--font PATH] "
    "[--max-pixels N]";

constexpr const char kAbout[] =
    "Renders frame N of the moire scene (frame 0 is the first frame shown, before anything\n"
    "moves) with palette P and writes it as a 640x400 P6 pixmap. --frames writes the frames\n"
    "FIRST to LAST, both included, as one stream of such pixmaps, one after another, each\n"
    "as --frame writes it; with --out - it is written as it is made. ffmpeg (-f image2pipe\n"
    "-c:v ppm -i -) and ImageMagick (convert - ...) read it as a sequence.\n";

constexpr const char kMore[] =
    "Exit status:\n"
    "  0 written; 1 font unreadable, frame beyond --max-pixels, out of memory or write\n"
    "  failed, with a line \"moire-shot: FILE: reason\" (or \"moire-shot: out of memory\")\n"
    "  on standard error; 2 bad arguments.\n";

struct Options {
    std::int64_t frame = -1;  // --frame: the frame to write
    std::int64_t first = -1;  // --frames: the first frame to write and the last
    std::int64_t last = -1;
    std::int32_t palette = -1;
    const char* out = nullptr;
    const char* font = nullptr;
};

// Not constexpr: --font's help lies in the system's own file.
const cli::Option<Options> kOptions[] = {
    cli::Number<&Options::frame, 0, INT32_MAX>(
        "--frame", "N", "number of advances before the frame, 0 to 2147483647"),
    {"--frames", "FIRST:LAST", "frames FIRST to LAST, both included, as one stream",
     [](Options& o, const char* v) {
         const std::string_view text(v);
         const std::size_t colon = text.find(':');
         if (colon == std::string_view::npos) return false;
         const auto first = cli::ParseInteger(text.substr(0, colon), 0, INT32_MAX);
         const auto last = cli::ParseInteger(text.substr(colon + 1), 0, INT32_MAX);
         if (!first || !last) return false;
         o.first = *first;
         o.last = *last;
         return true;
     }},
    cli::Palette<&Options::palette>(),
    {"--out", "FILE", "the pixmap to write, - for standard output",
     [](Options& o, const char* v) {
         o.out = v;
         return *v != '\0';
     }},
    {"--font", "PATH", kShotFontHelp,
     [](Options& o, const char* v) {
         o.font = v;
         return *v != '\0';
     }},
    cli::MaxPixels<Options>(),
};

void printHelp() {
    std::printf("Usage: %s\n%s\nOptions:\n%s\n%s", kUsage, kAbout,
                cli::OptionHelp(std::span<const cli::Option<Options>>(kOptions)).c_str(), kMore);
}

// The font image when none is named: where the demo reads it (the working directory), then
// beside the program (the build folder holds a copy), then in the installed data folder.
std::optional<std::string> FindFont() {
    namespace fs = std::filesystem;
    std::error_code error;
    if (fs::exists(kFontFile, error)) return kFontFile;
    const std::string program = os::ProgramPath();
    if (!program.empty()) {
        const fs::path here = fs::path(program).parent_path();
        for (const fs::path& candidate :
             {here / kFontFile, here / MOIRE_DATA_FROM_BIN / kFontFile}) {
            if (fs::exists(candidate, error)) return candidate.lexically_normal().string();
        }
    }
    return std::nullopt;
}

int Shoot(const Options& options) {
    std::string font;
    if (options.font != nullptr) {
        font = options.font;
    } else if (auto found = FindFont()) {
        font = *found;
    } else {
        return cli::Fail(kFontFile, "not in the working directory, beside the program or in " +
                                        std::string(MOIRE_DATA_FROM_BIN) +
                                        " from the program's folder; name it with --font");
    }
    cli::Output output;
    const auto stdoutMode =
        options.last >= 0 ? cli::Output::Stdout::AsItComes : cli::Output::Stdout::Whole;
    if (!output.Open(options.out, stdoutMode)) return cli::kExitFailed;
    std::unique_ptr<SCENE, moire::FreeAt<SCENEFree>> scene(SCENENew());
    if (!scene) return cli::FailPlain("out of memory");
    // Opened as moire-img opens its input: "-" is standard input.
    cli::Input in;
    if (!in.Open(font.c_str())) return cli::kExitFailed;
    if (!SCENESetFontImage(scene.get(), IMGReadPNM(in.File()))) {
        return cli::Fail(in.Name(), IMGLastError());
    }
    // The frame is held to the pixel budget like every image the program makes.
    moire::IMGOwner frame(IMGNewSized(kDisplayWidth, kDisplayHeight));
    if (!frame) return cli::FailPlain(std::string("cannot make the frame: ") + IMGLastError());
    // The budget let the frame be made, so it lets the screen be: memory is what is missing.
    if (!SCENEBuild(scene.get())) return cli::FailPlain("out of memory");
    SCENESetPalette(scene.get(), options.palette);
    SCENEBeginPass(scene.get());
    // Composing leaves no state behind that the next frame reads, so only the frames asked
    // for are composed, and the first is sought in one step however far it lies.
    SCENESeek(scene.get(), options.frame);
    // One frame, or a stream of them written each as --frame writes it: to standard output
    // as they are made (a video tool reads them as they come), to a named file whole, so that
    // a failure leaves the file untouched.
    for (std::int64_t n = options.frame; n <= std::max(options.frame, options.last); ++n) {
        if (n > options.frame) SCENEAdvance(scene.get());
        SCENECompose(scene.get());
        SCENERender(scene.get(), frame.get());
        output.WriteP6(frame.get());
        if (!output.Push()) break;
    }
    return output.Commit();
}

}  // namespace

static int Run(int argc, char** argv) {
    cli::KeepLibraryReportsOffStdout();
    Options options;
    const cli::Parsed parsed =
        cli::ParseArguments(std::span<char* const>(argv, static_cast<std::size_t>(argc)),
                            std::span<const cli::Option<Options>>(kOptions), options);
    if (const auto answer = cli::Answer(parsed, kUsage, printHelp, false)) return *answer;
    if (options.frame >= 0 && options.first >= 0) {
        return cli::UsageError("give --frame or --frames, not both", kUsage);
    }
    if (options.first >= 0) options.frame = options.first;
    for (const auto& [missing, name] : {std::pair{options.frame < 0, "--frame or --frames"},
                                        std::pair{options.palette < 0, "--palette"},
                                        std::pair{options.out == nullptr, "--out"}}) {
        if (missing) return cli::UsageError(std::string("missing ") + name, kUsage);
    }
    if (options.last >= 0 && options.frame > options.last) {
        return cli::UsageError("--frames " + std::to_string(options.frame) + ":" +
                                   std::to_string(options.last) +
                                   ": the first frame comes after the last",
                               kUsage);
    }
    return Shoot(options);
}

int main(int argc, char** argv) {
    return cli::RunTool("moire-shot", argc, argv, Run);
}
