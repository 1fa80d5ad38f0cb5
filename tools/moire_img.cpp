// moire-img: the image toolkit on the command line.
//
// Each image command reads one image and writes it out again through the module's readers,
// writers and geometry, so a file can be checked against what the library makes of it; `line`
// prints the points the line stepping gives. Exit status: 0 on
// success, 1 when an operation fails (one line on stderr names it and the file), 2 for bad
// usage. The library's own "IMG error" lines still go to standard output.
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
#include "util/fio.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// A command's arguments did not make sense: its usage line is printed and the exit is 2.
struct BadUsage {};

using Image = IMGOwner;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

int fail(const char* what, const char* file) {
    std::fprintf(stderr, "moire-img: %s '%s'\n", what, file);
    return kExitFailed;
}

int save(const Image& image, const char* out) {
    if (!IMGSavePPM(image.get(), out)) return fail("cannot write P6 file", out);
    return kExitOk;
}

// The whole file, or false when it cannot be opened or read.
bool readWholeFile(const char* path, std::vector<unsigned char>& bytes) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "rb"));
    if (!file) return false;
    unsigned char block[1 << 16];
    std::size_t got;
    while ((got = std::fread(block, 1, sizeof block, file.get())) > 0) {
        bytes.insert(bytes.end(), block, block + got);
    }
    return !std::ferror(file.get());
}

int loadCommand(std::span<char* const> args) {
    Image image(IMGLoadPNM(args[0]));
    if (!image) return fail("cannot read PNM file", args[0]);
    return save(image, args[1]);
}

int parseCommand(std::span<char* const> args) {
    std::vector<unsigned char> data;
    try {
        if (!readWholeFile(args[0], data)) return fail("cannot read file", args[0]);
        data.push_back(0);
        // The parser cannot see the end of a raw raster, so a damaged or short file gets
        // zero bytes up to the size its header declares.
        IMGPNMHeader header;
        if (IMGParsePNMHeader(data.data(), data.size(), false, &header)) {
            const auto need = static_cast<std::size_t>(header.rasterStart + header.rasterBytes);
            if (need > data.size()) data.resize(need, 0);
        }
    } catch (const std::bad_alloc&) {
        return fail("cannot hold in memory the image of", args[0]);
    }
    Image image(IMGParsePNM(data.data()));
    if (!image) return fail("cannot parse PNM data of", args[0]);
    return save(image, args[1]);
}

int toTextCommand(std::span<char* const> args) {
    Image image(IMGLoadPNM(args[0]));
    if (!image) return fail("cannot read PNM file", args[0]);
    std::unique_ptr<char, FreeDeleter> text(IMGToASCII(image.get()));
    if (!text) return fail("cannot convert to IMG text the image of", args[0]);
    std::FILE* out = std::fopen(args[1], "wb");
    if (out == nullptr) return fail("cannot write IMG text file", args[1]);
    const std::size_t length = std::strlen(text.get());
    const bool written = std::fwrite(text.get(), 1, length, out) == length;
    if (std::fclose(out) != 0 || !written) return fail("cannot write IMG text file", args[1]);
    return kExitOk;
}

int fromTextCommand(std::span<char* const> args) {
    std::unique_ptr<char, FreeDeleter> text(FIORead(args[0]));
    if (!text) return fail("cannot read file", args[0]);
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
    std::unique_ptr<std::int32_t, FreeDeleter> points(IMGLinePoints(x0, y0, x1, y1));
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
    std::fprintf(out, "usage: moire-img COMMAND ARGUMENTS...\n\ncommands:\n");
    for (const Command& c : kCommands) {
        std::string head = std::string(c.name) + " " + std::string(c.arguments);
        std::fprintf(out, "  %-22s %.*s\n", head.c_str(), static_cast<int>(c.summary.size()),
                     c.summary.data());
    }
    std::fprintf(out, "  %-22s %s\n", "--help", "show this help");
}

int usageError(const Command* command) {
    if (command != nullptr) {
        std::fprintf(stderr, "usage: moire-img %.*s %.*s\n", static_cast<int>(command->name.size()),
                     command->name.data(), static_cast<int>(command->arguments.size()),
                     command->arguments.data());
    } else {
        std::fprintf(stderr,
                     "usage: moire-img COMMAND ARGUMENTS... (moire-img --help lists them)\n");
    }
    return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    std::span<char* const> args(argv, static_cast<std::size_t>(argc));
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
