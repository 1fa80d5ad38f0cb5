// moire-img: the image toolkit on the command line.
//
// Each image command reads one image and writes it out again through the module's readers,
// writers and geometry, so a file can be checked against what the library makes of it; `line`
// prints the points the line stepping gives. Exit status: 0 on
// success, 1 when an operation fails (one line on stderr names it, the file and the library's
// reason), 2 for bad usage. The library's own "IMG error" lines still go to standard output.
// --max-pixels N, before the command, sets the pixel budget that every image asks.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "img/geometry.h"
#include "img/img.h"
#include "img/img_owner.h"
#include "img/pnm.h"
#include "img/writers.h"
#include "util/budget.h"
#include "util/fio.h"
#include "util/owners.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// A command's arguments did not make sense: its usage line is printed and the exit is 2.
struct BadUsage {};

using Image = IMGOwner;

// One line on stderr: what failed, the file, and the library's reason when it gave one.
int fail(const char* what, const char* file, const char* reason = IMGLastError()) {
    if (reason != nullptr && *reason != '\0') {
        std::fprintf(stderr, "moire-img: %s '%s': %s\n", what, file, reason);
    } else {
        std::fprintf(stderr, "moire-img: %s '%s'\n", what, file);
    }
    return kExitFailed;
}

int save(const Image& image, const char* out) {
    if (!IMGSavePPM(image.get(), out)) return fail("cannot write P6 file", out);
    return kExitOk;
}

// Bytes a plain raster may take a sample before `parse` refuses the file: real plain files
// write a sample in at most 4 (three digits and a separator); this leaves room for any layout.
constexpr std::int64_t kPlainBytesPerSample = 16;

// Reads what the memory parser can need of the PNM file at path into bytes: the header (at most
// kPNMMaxHeaderBytes and a little), then a raw raster up to its declared size, or a plain one
// up to its first NUL byte. Never more, so /dev/zero or an endless pipe costs no more memory
// than the largest image the pixel budget allows. Empty when the data is fine to parse;
// otherwise why not (the file cannot be read, or a plain raster is longer than any real one).
std::string readForParse(const char* path, std::vector<unsigned char>& bytes) {
    FileOwner file(std::fopen(path, "rb"));
    if (!file) return std::strerror(errno);
    const auto readUpTo = [&](std::int64_t limit, bool stopAtNul) {
        unsigned char block[1 << 16];
        while (static_cast<std::int64_t>(bytes.size()) < limit) {
            const auto want = static_cast<std::size_t>(
                std::min<std::int64_t>(sizeof block, limit - std::int64_t(bytes.size())));
            const std::size_t got = std::fread(block, 1, want, file.get());
            if (got == 0) return;
            bytes.insert(bytes.end(), block, block + got);
            if (stopAtNul && std::memchr(block, 0, got) != nullptr) return;
        }
    };
    // The header, a block at a time, until it is complete (or refused: then the parser names
    // the reason from what was read).
    IMGPNMHeader header;
    bool complete = false;
    for (std::int64_t limit = 1 << 16; !complete; limit *= 2) {
        const std::size_t before = bytes.size();
        readUpTo(std::min<std::int64_t>(limit, kPNMMaxHeaderBytes + 2), false);
        complete = IMGParsePNMHeader(bytes.data(), bytes.size(), false, &header);
        if (bytes.size() == before || limit > kPNMMaxHeaderBytes) break;
    }
    if (std::ferror(file.get())) return std::strerror(errno);
    if (!complete) return "";
    if (header.rasterBytes > 0) {
        readUpTo(header.rasterStart + header.rasterBytes, false);
        // The parser reads a raw raster cut short as -1 bytes; a merely short file gets zero
        // bytes instead, as this command always gave. One far too short stays as it is, for
        // the parser to refuse.
        const std::int64_t held = std::int64_t(bytes.size()) - header.rasterStart;
        if (!IMGPNMFarTooShort(header.leastRasterBytes, held)) {
            bytes.resize(static_cast<std::size_t>(header.rasterStart + header.rasterBytes), 0);
        }
    } else {
        const std::int64_t samples = header.leastRasterBytes / 2 + 1;  // at least the samples
        const std::int64_t cap = header.rasterStart + kPlainBytesPerSample * samples;
        readUpTo(cap + 1, true);
        const auto nul = std::find(bytes.begin(), bytes.end(), 0);
        if (nul - bytes.begin() > cap) {
            return "a plain raster longer than 16 bytes a sample; not a PNM raster";
        }
    }
    if (std::ferror(file.get())) return std::strerror(errno);
    return "";
}

int loadCommand(std::span<char* const> args) {
    Image image(IMGLoadPNM(args[0]));
    if (!image) return fail("cannot read PNM file", args[0]);
    return save(image, args[1]);
}

int parseCommand(std::span<char* const> args) {
    std::vector<unsigned char> data;
    try {
        const std::string why = readForParse(args[0], data);
        if (!why.empty()) return fail("cannot read file", args[0], why.c_str());
    } catch (const std::bad_alloc&) {
        return fail("cannot hold in memory the image of", args[0], "out of memory");
    }
    Image image(IMGParsePNMSized(data.data(), data.size()));
    if (!image) return fail("cannot parse PNM data of", args[0]);
    return save(image, args[1]);
}

int toTextCommand(std::span<char* const> args) {
    Image image(IMGLoadPNM(args[0]));
    if (!image) return fail("cannot read PNM file", args[0]);
    Malloced<char[]> text(IMGToASCII(image.get()));
    if (!text) return fail("cannot convert to IMG text the image of", args[0]);
    std::FILE* out = std::fopen(args[1], "wb");
    if (out == nullptr) return fail("cannot write IMG text file", args[1]);
    const std::size_t length = std::strlen(text.get());
    const bool written = std::fwrite(text.get(), 1, length, out) == length;
    if (std::fclose(out) != 0 || !written) return fail("cannot write IMG text file", args[1]);
    return kExitOk;
}

int fromTextCommand(std::span<char* const> args) {
    Malloced<char[]> text(FIORead(args[0]));
    if (!text) return fail("cannot read file", args[0], "");
    Image image(IMGFromASCII(text.get()));
    if (!image) return fail("cannot read IMG text of", args[0]);
    return save(image, args[1]);
}

// A whole decimal argument in the signed 32-bit range; anything else is bad usage.
std::int32_t number(const char* text) {
    std::int32_t value = 0;
    const char* end = text + std::strlen(text);
    auto [stop, error] = std::from_chars(text, end, value);
    if (error != std::errc() || stop != end || stop == text) throw BadUsage{};
    return value;
}

int scaleCommand(std::span<char* const> args) {
    const std::int32_t width = number(args[0]);
    const std::int32_t height = number(args[1]);
    Image image(IMGLoadPNM(args[2]));
    if (!image) return fail("cannot read PNM file", args[2]);
    Image scaled(IMGScale(image.get(), width, height));
    if (!scaled) return fail("cannot scale the image of", args[2]);
    return save(scaled, args[3]);
}

int rotateCommand(std::span<char* const> args) {
    const std::int32_t angle = number(args[0]);
    Image image(IMGLoadPNM(args[1]));
    if (!image) return fail("cannot read PNM file", args[1]);
    Image rotated(IMGRotate(image.get(), angle));
    if (!rotated) return fail("cannot rotate the image of", args[1]);
    return save(rotated, args[2]);
}

int lineCommand(std::span<char* const> args) {
    const std::int32_t x0 = number(args[0]);
    const std::int32_t y0 = number(args[1]);
    const std::int32_t x1 = number(args[2]);
    const std::int32_t y1 = number(args[3]);
    Malloced<std::int32_t[]> points(IMGLinePoints(x0, y0, x1, y1));
    if (!points) {
        std::fprintf(stderr, "moire-img: cannot list the points of the line %d %d %d %d\n", x0, y0,
                     x1, y1);
        return kExitFailed;
    }
    const std::int32_t* values = points.get();
    for (std::int64_t i = 1; i + 1 <= values[0]; i += 2) {
        std::printf("%d %d\n", values[i], values[i + 1]);
    }
    return std::fflush(stdout) == 0 ? kExitOk : kExitFailed;
}

struct Command {
    std::string_view name;
    std::string_view arguments;
    std::size_t argumentCount;
    std::string_view summary;
    int (*run)(std::span<char* const> args);
};

constexpr Command kCommands[] = {
    {"load", "IN OUT", 2, "read the PNM file IN, write it to OUT as a raw P6 file", loadCommand},
    {"parse", "IN OUT", 2, "read IN into memory, parse it as PNM data, write OUT as P6",
     parseCommand},
    {"to-text", "IN OUT", 2, "read the PNM file IN, write it to OUT as IMG text", toTextCommand},
    {"from-text", "IN OUT", 2, "read the IMG text file IN, write it to OUT as P6", fromTextCommand},
    {"scale", "W H IN OUT", 4, "scale the PNM file IN to W x H pixels, write OUT as P6",
     scaleCommand},
    {"rotate", "ANGLE IN OUT", 3, "turn IN by ANGLE 1024ths of a turn, write OUT as P6",
     rotateCommand},
    {"line", "X0 Y0 X1 Y1", 4, "print the points of the line, one \"x y\" pair a line",
     lineCommand},
};

void printHelp(std::FILE* out) {
    std::fprintf(out, "usage: moire-img [--max-pixels N] COMMAND ARGUMENTS...\n\ncommands:\n");
    for (const Command& c : kCommands) {
        std::string head = std::string(c.name) + " " + std::string(c.arguments);
        std::fprintf(out, "  %-22s %.*s\n", head.c_str(), static_cast<int>(c.summary.size()),
                     c.summary.data());
    }
    std::fprintf(out, "  %-22s %s\n", "--help", "show this help");
    std::fprintf(out, "\noptions:\n  %-22s %s %lld\n  %-22s %s\n", "--max-pixels N",
                 "refuse any image of more than N pixels; the default is",
                 static_cast<long long>(kBudgetDefaultPixels), "--max-pixels none",
                 "lift that limit");
}

int usageError(const Command* command) {
    if (command != nullptr) {
        std::fprintf(stderr, "usage: moire-img %.*s %.*s\n", static_cast<int>(command->name.size()),
                     command->name.data(), static_cast<int>(command->arguments.size()),
                     command->arguments.data());
    } else {
        std::fprintf(stderr,
                     "usage: moire-img [--max-pixels N] COMMAND ARGUMENTS... (moire-img --help "
                     "lists them)\n");
    }
    return kExitUsage;
}

// The value of --max-pixels: a whole number of pixels from 1 on, or "none" to lift the budget.
bool parseMaxPixels(std::string_view text, std::int64_t* pixels) {
    if (text == "none") {
        *pixels = kBudgetLifted;
        return true;
    }
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, *pixels);
    return error == std::errc() && stop == end && !text.empty() && *pixels >= 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::span<char* const> args(argv, static_cast<std::size_t>(argc));
    if (args.size() >= 2 && std::string_view(args[1]) == "--max-pixels") {
        std::int64_t pixels = 0;
        if (args.size() < 3 || !parseMaxPixels(args[2], &pixels)) return usageError(nullptr);
        BUDGETSetPixels(pixels);
        args = args.subspan(2);
    }
    if (args.size() < 2) return usageError(nullptr);
    const std::string_view name = args[1];
    if (name == "--help" || name == "-h") {
        if (args.size() != 2) return usageError(nullptr);
        printHelp(stdout);
        return kExitOk;
    }
    for (const Command& command : kCommands) {
        if (command.name != name) continue;
        if (args.size() - 2 != command.argumentCount) return usageError(&command);
        try {
            return command.run(args.subspan(2));
        } catch (const BadUsage&) {
            return usageError(&command);
        }
    }
    return usageError(nullptr);
}
