// moire-img: the image toolkit on the command line.
//
// Each command reads one image and writes it out again through the module's readers and
// writers, so a file can be checked against what the library makes of it. Exit status: 0 on
// success, 1 when an operation fails (one line on stderr names it and the file), 2 for bad
// usage. The library's own "IMG error" lines still go to standard output.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "img/img.h"
#include "img/pnm.h"
#include "img/writers.h"
#include "util/fio.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

struct ImageDeleter {
    void operator()(IMG* image) const { IMGFree(&image); }
};
using Image = std::unique_ptr<IMG, ImageDeleter>;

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
        return command.run(args.subspan(2));
    }
    return usageError(nullptr);
}
