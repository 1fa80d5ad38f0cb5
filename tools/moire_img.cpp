// moire-img: the image toolkit on the command line.
//
// Each image command reads one image and writes it out again through the module's readers,
// writers and geometry, so a file can be checked against what the library makes of it; `line`
// prints the points the line stepping gives. "-" as IN or OUT is standard input or output.
// Exit status: 0 on success, 1 when an operation fails (one line "moire-img: FILE: reason" on
// standard error), 2 for bad usage. Standard output carries only data: the library's own
// "IMG error" reports are kept off it.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

#include "moire/img/geometry.h"
#include "moire/img/img.h"
#include "moire/img/img_owner.h"
#include "moire/img/pnm.h"
#include "moire/img/writers.h"
#include "moire/util/budget.h"
#include "moire/util/fio.h"
#include "moire/util/owners.h"
#include "tools/cli.h"

namespace {

using cli::kExitFailed;
using cli::kExitOk;
using Image = moire::IMGOwner;
using Args = std::span<const char* const>;

// What the options set; every command sees it.
struct Settings {};

// The options, one row each: {"--name", "VALUE", "help", [](Settings& s, const char* v) {...}}.
constexpr cli::Option<Settings> kOptions[] = {
    {"--max-pixels", "N",
     "refuse any image of more than N pixels (default 268435456, 1 GiB of pixels);\n"
     "none lifts the limit",
     [](Settings&, const char* v) {
         if (std::string_view(v) == "none") {
             BUDGETSetPixels(kBudgetLifted);
             return true;
         }
         const auto n = cli::ParseInteger(v, 1, INT64_MAX);
         if (n) BUDGETSetPixels(*n);
         return n.has_value();
     }},
};

// A command's arguments did not make sense: its usage line is printed and the exit is 2.
struct BadUsage {
    std::string problem;
};

// The image read from IN by the file reader, or null after the reason was given.
Image load(const cli::Input& in) {
    Image image(IMGLoadPNM(in.Path()));
    if (!image) cli::Fail(in.Name(), IMGLastError());
    return image;
}

// Writes image as P6 to OUT; the exit status.
int save(const Image& image, const char* out) {
    cli::Output output;
    if (!output.Open(out)) return kExitFailed;
    if (image->width == 0 || image->height == 0) {
        return cli::Fail(output.Name(), "cannot write an image of " + std::to_string(image->width) +
                                            " x " + std::to_string(image->height) +
                                            " pixels as P6");
    }
    if (!IMGSavePPM(image.get(), output.Path())) {
        return cli::Fail(output.Name(), "cannot write the P6 file");
    }
    return output.Commit();
}

// Reads what the memory parser can need of the PNM data in file into bytes: the header (at
// most kPNMMaxHeaderBytes and a little), then a raw raster up to its declared size, or a plain
// one up to its first NUL byte. Never more, so /dev/zero or an endless pipe costs no more
// memory than the largest image the pixel budget allows. Empty when the data is fine to parse;
// otherwise why not (a read failed, or a plain raster is longer than any real one).
std::string readForParse(std::FILE* file, std::vector<unsigned char>& bytes) {
    const auto readUpTo = [&](std::int64_t limit, bool stopAtNul) {
        unsigned char block[1 << 16];
        while (static_cast<std::int64_t>(bytes.size()) < limit) {
            const auto want = static_cast<std::size_t>(
                std::min<std::int64_t>(sizeof block, limit - std::int64_t(bytes.size())));
            const std::size_t got = std::fread(block, 1, want, file);
            if (got == 0) return;
            bytes.insert(bytes.end(), block, block + got);
            if (stopAtNul && std::memchr(block, 0, got) != nullptr) return;
        }
    };
    // The header, a growing block at a time, until it is complete (or refused: the parser
    // then names the reason from what was read).
    IMGPNMHeader header;
    bool complete = false;
    for (std::int64_t limit = 1 << 16; !complete; limit *= 2) {
        const std::size_t before = bytes.size();
        readUpTo(std::min<std::int64_t>(limit, kPNMMaxHeaderBytes + 2), false);
        complete = IMGParsePNMHeader(bytes.data(), bytes.size(), false, &header);
        if (bytes.size() == before || limit > kPNMMaxHeaderBytes) break;
    }
    if (std::ferror(file)) return std::strerror(errno);
    if (!complete) return "";
    if (header.rasterBytes > 0) {
        // Room for what a regular file can give at once, rather than doubling up to it.
        struct stat info;
        if (::fstat(::fileno(file), &info) == 0 && S_ISREG(info.st_mode)) {
            bytes.reserve(static_cast<std::size_t>(
                std::min<std::int64_t>(header.rasterStart + header.rasterBytes, info.st_size)));
        }
        readUpTo(header.rasterStart + header.rasterBytes, false);
        // The parser reads a raw raster cut short as -1 bytes; a merely short file gets zero
        // bytes instead, as this command always gave. One far too short stays as it is, for
        // the parser to refuse.
        const std::int64_t held = std::int64_t(bytes.size()) - header.rasterStart;
        if (!IMGPNMFarTooShort(header.leastRasterBytes, held)) {
            bytes.resize(static_cast<std::size_t>(header.rasterStart + header.rasterBytes), 0);
        }
    } else {
        const std::int64_t cap = cli::PlainRasterEnd(header);
        readUpTo(cap + 1, true);
        const auto nul = std::find(bytes.begin(), bytes.end(), 0);
        if (nul - bytes.begin() > cap) return cli::kPlainTooLong;
    }
    if (std::ferror(file)) return std::strerror(errno);
    return "";
}

int loadCommand(Args args, const Settings&) {
    cli::Input in;
    if (!in.Open(args[0])) return kExitFailed;
    Image image = load(in);
    if (!image) return kExitFailed;
    return save(image, args[1]);
}

int parseCommand(Args args, const Settings&) {
    // Standard input is read as it comes: the read is bounded, and needs no copy.
    const bool piped = std::strcmp(args[0], "-") == 0;
    const std::string name = cli::InputName(args[0]);
    cli::Input in;
    if (!piped && !in.Open(args[0])) return kExitFailed;
    moire::FileOwner opened(piped ? nullptr : std::fopen(in.Path(), "rb"));
    if (!piped && !opened) return cli::FailErrno(name, errno);
    std::vector<unsigned char> data;
    try {
        const std::string why = readForParse(piped ? stdin : opened.get(), data);
        if (!why.empty()) return cli::Fail(name, why);
    } catch (const std::bad_alloc&) {
        return cli::Fail(name, "the image is too large to hold in memory");
    }
    Image image(IMGParsePNMSized(data.data(), data.size()));
    if (!image) return cli::Fail(name, IMGLastError());
    return save(image, args[1]);
}

int toTextCommand(Args args, const Settings&) {
    cli::Input in;
    if (!in.Open(args[0])) return kExitFailed;
    Image image = load(in);
    if (!image) return kExitFailed;
    moire::Malloced<char[]> text(IMGToASCII(image.get()));
    if (!text) return cli::Fail(in.Name(), "the image is too large for IMG text");
    cli::Output output;
    if (!output.Open(args[1])) return kExitFailed;
    moire::FileOwner out(std::fopen(output.Path(), "wb"));
    if (!out) return cli::FailErrno(output.Name(), errno);
    const std::size_t length = std::strlen(text.get());
    const bool written = std::fwrite(text.get(), 1, length, out.get()) == length;
    if (std::fclose(out.release()) != 0 || !written) return cli::FailErrno(output.Name(), errno);
    return output.Commit();
}

int fromTextCommand(Args args, const Settings&) {
    cli::Input in;
    if (!in.Open(args[0], cli::Input::Reader::Other)) return kExitFailed;
    moire::Malloced<char[]> text(FIORead(in.Path()));
    if (!text) return cli::Fail(in.Name(), "cannot read the file into memory");
    Image image(IMGFromASCII(text.get()));
    if (!image) return cli::Fail(in.Name(), IMGLastError());
    return save(image, args[1]);
}

// A whole decimal argument in the signed 32-bit range; anything else is bad usage.
std::int32_t number(const char* text) {
    const auto value = cli::ParseInteger(text, INT32_MIN, INT32_MAX);
    if (!value) throw BadUsage{"'" + std::string(text) + "' is not a whole number in 32 bits"};
    return static_cast<std::int32_t>(*value);
}

int scaleCommand(Args args, const Settings&) {
    const std::int32_t width = number(args[0]);
    const std::int32_t height = number(args[1]);
    cli::Input in;
    if (!in.Open(args[2])) return kExitFailed;
    Image image = load(in);
    if (!image) return kExitFailed;
    Image scaled(IMGScale(image.get(), width, height));
    if (!scaled) {
        return cli::Fail(in.Name(), "cannot scale the image to " + std::to_string(width) + " x " +
                                        std::to_string(height) + " pixels: " + IMGLastError());
    }
    return save(scaled, args[3]);
}

int rotateCommand(Args args, const Settings&) {
    const std::int32_t angle = number(args[0]);
    cli::Input in;
    if (!in.Open(args[1])) return kExitFailed;
    Image image = load(in);
    if (!image) return kExitFailed;
    Image rotated(IMGRotate(image.get(), angle));
    if (!rotated) return cli::Fail(in.Name(), std::string("cannot turn it: ") + IMGLastError());
    return save(rotated, args[2]);
}

int lineCommand(Args args, const Settings&) {
    const std::int32_t x0 = number(args[0]);
    const std::int32_t y0 = number(args[1]);
    const std::int32_t x1 = number(args[2]);
    const std::int32_t y1 = number(args[3]);
    moire::Malloced<std::int32_t[]> points(IMGLinePoints(x0, y0, x1, y1));
    if (!points) {
        return cli::FailPlain("cannot list the points of the line " + std::to_string(x0) + " " +
                              std::to_string(y0) + " " + std::to_string(x1) + " " +
                              std::to_string(y1));
    }
    std::string text;
    const std::int32_t* values = points.get();
    for (std::int64_t i = 1; i + 1 <= values[0]; i += 2) {
        text += std::to_string(values[i]) + " " + std::to_string(values[i + 1]) + "\n";
    }
    return cli::WriteStdout(text);
}

struct Command {
    std::string_view name;
    std::string_view arguments;
    std::size_t argumentCount;
    std::string_view summary;
    int (*run)(Args args, const Settings& settings);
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

constexpr const char kUsage[] = "moire-img [OPTION]... COMMAND ARGUMENT...";

constexpr const char kAbout[] =
    "The moire image toolkit on the command line: each command reads one image with the\n"
    "toolkit's readers and writes what it makes of it. IN or OUT '-' is standard input or\n"
    "standard output; standard input is read as a file would be, also from a pipe.\n";

constexpr const char kReaders[] =
    "Reading:\n"
    "  The PNM readers are moire's own and differ from netpbm's:\n"
    "  bitmaps           in P1 and P4 a 1 is white and a 0 black (netpbm: a 1 is black)\n"
    "  maximum value     255 or less: ignored; a raw sample is one byte, and a sample is\n"
    "                    used as it stands (a plain one above 255 runs into the next\n"
    "                    channel). 256 to 65535: a raw sample is two bytes, most\n"
    "                    significant first, and every sample is scaled to 0-255 as\n"
    "                    pamdepth 255 does. Above 65535: refused\n"
    "  formats           P1 to P6 only; P7 (PAM) and PFM are not read\n"
    "  short rasters     no error: in a file missing raw bytes read as 255, missing plain\n"
    "                    samples as 0; but a file holding less than half of its raster\n"
    "                    (more than 64 KiB of it missing) is refused before reading\n"
    "  limits            a header, comments included, ends within 1 MiB; no image may\n"
    "                    have more pixels than --max-pixels allows\n"
    "  load and parse    the file and the memory reader agree on bitmaps: as wide as the\n"
    "                    header says, a plain bitmap one pixel a digit, spaces or not\n"
    "  Written files are raw P6 with maximum value 255.\n"
    "\n"
    "Turning:\n"
    "  rotate's ANGLE counts 1024ths of a turn from upside down: 512 leaves the picture\n"
    "  upright and growing angles turn it anticlockwise, so 640 is an eighth of a turn\n"
    "  anticlockwise, 768 a quarter, 384 an eighth clockwise and 0 half a turn. OUT is\n"
    "  about 1.414 times IN's width and height: a square picture fits at every angle, a\n"
    "  longer one loses its corners away from upright and upside down (a 2:1 picture\n"
    "  from about 36/1024 of a turn on).\n"
    "\n"
    "Examples:\n"
    "  moire-img scale 256 128 font8x8.ppm big.ppm\n"
    "  moire-img rotate 640 font8x8.ppm turned.ppm\n"
    "  printf 'P1 2 1 1 0' | moire-img load - - | moire-img to-text - -\n"
    "\n"
    "Exit status:\n"
    "  0 done; 1 failed, with a line \"moire-img: FILE: reason\" on standard error; 2 bad\n"
    "  usage. Standard output carries only the data a command writes, never a message.\n";

void printHelp() {
    std::printf("Usage: %s\n%s\nCommands:\n", kUsage, kAbout);
    for (const Command& c : kCommands) {
        std::string head = std::string(c.name) + " " + std::string(c.arguments);
        std::printf("  %-22s %.*s\n", head.c_str(), static_cast<int>(c.summary.size()),
                    c.summary.data());
    }
    std::printf("\nOptions:\n%s\n%s",
                cli::OptionHelp(std::span<const cli::Option<Settings>>(kOptions)).c_str(),
                kReaders);
}

std::string commandUsage(const Command& command) {
    return "moire-img " + std::string(command.name) + " " + std::string(command.arguments);
}

}  // namespace

int main(int argc, char** argv) {
    cli::SetProgram("moire-img");
    cli::KeepLibraryReportsOffStdout();
    Settings settings;
    const cli::Parsed parsed =
        cli::ParseArguments(std::span<char* const>(argv, static_cast<std::size_t>(argc)),
                            std::span<const cli::Option<Settings>>(kOptions), settings);
    if (const auto answer = cli::Answer(parsed, kUsage, printHelp, true)) return *answer;
    if (parsed.operands.empty()) return cli::UsageError("no command given (see --help)", kUsage);
    const std::string_view name = parsed.operands[0];
    const Args args = Args(parsed.operands).subspan(1);
    for (const Command& command : kCommands) {
        if (command.name != name) continue;
        if (args.size() != command.argumentCount) {
            return cli::UsageError(std::string(command.name) + " takes " +
                                       std::to_string(command.argumentCount) + " arguments, not " +
                                       std::to_string(args.size()),
                                   commandUsage(command));
        }
        try {
            return command.run(args, settings);
        } catch (const BadUsage& bad) {
            return cli::UsageError(bad.problem, commandUsage(command));
        }
    }
    return cli::UsageError("unknown command '" + std::string(name) + "' (see --help)", kUsage);
}
