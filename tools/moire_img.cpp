// moire-img: the image toolkit on the command line.
//
// Each image command reads one image and writes it out again through the module's readers,
// writers and geometry, so a file can be checked against what the library makes of it; `line`
// prints the points the line stepping gives. "-" as IN or OUT is standard input or output.
// Exit status: 0 on success, 1 when an operation fails (one line "moire-img: FILE: reason" on
// standard error), 2 for bad usage. Standard output carries only data: the library's own
// "IMG error" reports are kept off it.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "moire/cli/files.h"
#include "moire/img/geometry.h"
#include "moire/img/img.h"
#include "moire/img/img_owner.h"
#include "moire/img/pnm.h"
#include "moire/img/writers.h"
#include "moire/util/owners.h"

namespace {

using cli::kExitFailed;
using cli::kExitOk;
using Image = moire::IMGOwner;
using Args = std::span<const char* const>;
using Rows = std::unique_ptr<IMGROWS, moire::FreeAt<IMGRowsFree>>;

// The one option sets the library's pixel budget.
constexpr cli::Option<cli::NoSettings> kOptions[] = {cli::MaxPixels<cli::NoSettings>()};

// A command's arguments did not make sense: its usage line is printed and the exit is 2.
struct BadUsage {
    std::string problem;
};

// Writes the image the rows make to the output as P6, a row at a time, so that it is never
// held whole (each command opens its output before its input, so that a program stopped while
// it reads leaves nothing behind either). Rows that could not be made (null: their New has
// reported) and a row that fails are the input's fault: its name and the reader's reason, and
// the output is left as it was. An image with no pixels, which P6 cannot hold, is blamed on
// `empty`: the input that declares it, or the output whose size was asked for. The exit status.
int writeRows(cli::Output& output, const cli::Input& in, IMGROWS* made, const std::string& empty) {
    const Rows rows(made);
    if (!rows) return cli::Fail(in.Name(), IMGLastError());
    const std::int32_t width = IMGRowsWidth(rows.get());
    const std::int32_t height = IMGRowsHeight(rows.get());
    if (width == 0 || height == 0) {
        return cli::Fail(empty, "cannot write an image of " + std::to_string(width) + " x " +
                                    std::to_string(height) + " pixels as P6");
    }
    const auto count = static_cast<std::size_t>(width);
    // The row and the one before it: a row that repeats the one before (as a taller scale
    // gives) is not packed again.
    std::unique_ptr<std::uint32_t[]> pixels(new (std::nothrow) std::uint32_t[2 * count]);
    std::unique_ptr<unsigned char[]> packed(new (std::nothrow) unsigned char[3 * count]);
    if (!pixels || !packed) return cli::Fail(output.Name(), "out of memory for a row of the image");
    std::uint32_t* row = pixels.get();
    std::uint32_t* before = row + count;
    bool written = output.WriteP6Header(width, height);
    for (std::int32_t y = 0; written && y < height; ++y) {
        if (!IMGRowsNext(rows.get(), row)) return cli::Fail(in.Name(), IMGLastError());
        if (y == 0 || std::memcmp(row, before, count * sizeof *row) != 0) {
            IMGPackRGB(row, count, packed.get());
        }
        written = output.Write(packed.get(), 3 * count);
        std::swap(row, before);
    }
    return output.Commit();
}

int loadCommand(Args args) {
    cli::Output output;
    if (!output.Open(args[1])) return kExitFailed;
    cli::Input in;
    if (!in.Open(args[0])) return kExitFailed;
    return writeRows(output, in, IMGPNMRowsNew(in.File()), in.Name());
}

int parseCommand(Args args) {
    cli::Output output;
    if (!output.Open(args[1])) return kExitFailed;
    cli::Input in;
    if (!in.Open(args[0])) return kExitFailed;
    return writeRows(output, in, IMGPNMRowsParseStream(in.File()), in.Name());
}

int toTextCommand(Args args) {
    cli::Output output;
    if (!output.Open(args[1])) return kExitFailed;
    cli::Input in;
    if (!in.Open(args[0])) return kExitFailed;
    Rows rows(IMGPNMRowsNew(in.File()));
    if (!rows) return cli::Fail(in.Name(), IMGLastError());
    // What the header settles is refused before the raster is read.
    if (IMGTextLength(IMGRowsWidth(rows.get()), IMGRowsHeight(rows.get())) < 0) {
        return cli::Fail(in.Name(), IMGLastError());
    }
    const Image image(IMGRowsImage(rows.release()));
    if (!image) return cli::Fail(in.Name(), IMGLastError());
    moire::Malloced<char[]> text(IMGToASCII(image.get()));
    if (!text) return cli::Fail(in.Name(), IMGLastError());
    output.Write(text.get(), std::strlen(text.get()));
    return output.Commit();
}

int fromTextCommand(Args args) {
    cli::Output output;
    if (!output.Open(args[1])) return kExitFailed;
    cli::Input in;
    if (!in.Open(args[0])) return kExitFailed;
    return writeRows(output, in, IMGTextRowsRead(in.File()), in.Name());
}

// A whole decimal argument in the signed 32-bit range; anything else is bad usage.
std::int32_t number(const char* text) {
    const auto value = cli::ParseInteger(text, INT32_MIN, INT32_MAX);
    if (!value) throw BadUsage{"'" + std::string(text) + "' is not a whole number in 32 bits"};
    return static_cast<std::int32_t>(*value);
}

int scaleCommand(Args args) {
    const std::int32_t width = number(args[0]);
    const std::int32_t height = number(args[1]);
    cli::Output output;
    if (!output.Open(args[3])) return kExitFailed;
    cli::Input in;
    if (!in.Open(args[2])) return kExitFailed;
    IMGROWS* source = IMGPNMRowsNew(in.File());
    if (source == nullptr) return cli::Fail(in.Name(), IMGLastError());
    // The source rows are read as the result comes to them, so neither image is held whole.
    IMGROWS* scaled = IMGScaleRowsOf(source, width, height);
    if (scaled == nullptr) {
        return cli::Fail(in.Name(), "cannot scale the image to " + std::to_string(width) + " x " +
                                        std::to_string(height) + " pixels: " + IMGLastError());
    }
    return writeRows(output, in, scaled, output.Name());
}

int rotateCommand(Args args) {
    const std::int32_t angle = number(args[0]);
    cli::Output output;
    if (!output.Open(args[2])) return kExitFailed;
    cli::Input in;
    if (!in.Open(args[1])) return kExitFailed;
    IMGROWS* source = IMGPNMRowsNew(in.File());
    if (source == nullptr) return cli::Fail(in.Name(), IMGLastError());
    // The turned size is refused before the source is read.
    IMGROWS* turned = IMGRotateRowsOf(source, angle);
    if (turned == nullptr) {
        return cli::Fail(in.Name(), std::string("cannot turn it: ") + IMGLastError());
    }
    return writeRows(output, in, turned, output.Name());
}

int lineCommand(Args args) {
    const std::int32_t x0 = number(args[0]);
    const std::int32_t y0 = number(args[1]);
    const std::int32_t x1 = number(args[2]);
    const std::int32_t y1 = number(args[3]);
    // The points are written as the walk gives them, a block of text at a time, so that a line
    // of any length takes no more memory than a short one.
    IMGLINEWALK walk;
    if (!IMGLineWalkBegin(&walk, x0, y0, x1, y1)) {
        return cli::FailPlain("cannot list the points of the line " + std::to_string(x0) + " " +
                              std::to_string(y0) + " " + std::to_string(x1) + " " +
                              std::to_string(y1));
    }
    cli::Output output;
    if (!output.Open("-", cli::Output::Stdout::AsItComes)) return kExitFailed;
    // The text of a point, "x y\n", is at most 24 characters: a signed 32-bit number takes 11.
    char block[1 << 16];
    std::size_t used = 0;
    std::int32_t x = 0, y = 0;
    bool written = true;
    while (written && IMGLineWalkNext(&walk, &x, &y)) {
        char point[24];
        char* at = std::to_chars(point, point + 11, x).ptr;
        *at++ = ' ';
        at = std::to_chars(at, at + 11, y).ptr;
        *at++ = '\n';
        const auto size = static_cast<std::size_t>(at - point);
        std::memcpy(block + used, point, size);
        used += size;
        if (used > sizeof block - sizeof point) {
            written = output.Write(block, used);
            used = 0;
        }
    }
    if (written) output.Write(block, used);
    return output.Commit();
}

struct Command {
    std::string_view name;
    std::string_view arguments;
    std::size_t argumentCount;
    std::string_view summary;
    int (*run)(Args args);
};

constexpr Command kCommands[] = {
    {"load", "IN OUT", 2, "read the PNM file IN, write it to OUT as a raw P6 file", loadCommand},
    {"parse", "IN OUT", 2, "read IN as the memory reader parses PNM data, write OUT as P6",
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
    "standard output; standard input is read as a file would be, also from a pipe. OUT is\n"
    "written to a new file beside it and put in its place only when whole, with OUT's\n"
    "permissions (and owner and group where they can be kept), so a failed or interrupted\n"
    "run leaves OUT as it was and no file behind; an OUT you may not write is refused, and a\n"
    "symbolic link's file is replaced, the link kept. Standard output gets a whole image or\n"
    "nothing; line writes its points as it goes.\n";

constexpr const char kReaders[] =
    "Reading:\n"
    "  The PNM readers are moire's own and differ from netpbm's:\n"
    "  bitmaps           in P1 and P4 a 1 is white and a 0 black (netpbm: a 1 is black)\n"
    "  maximum value     255 or less: ignored; a raw sample is one byte, and a sample is\n"
    "                    used as it stands (a plain one above 255 runs into the next\n"
    "                    channel). 256 to 65535: a raw sample is two bytes, most\n"
    "                    significant first, and every sample is scaled to 0-255 as\n"
    "                    pamdepth 255 does; a sample above the maximum value reads as\n"
    "                    255. netpbm refuses any sample above the maximum value. 0, or\n"
    "                    above 65535: refused (netpbm refuses 0 too)\n"
    "  formats           P1 to P6 only; P7 (PAM) and PFM are not read\n"
    "  white space       every control byte, DEL and byte 128-255 counts as white space,\n"
    "                    in the header too (netpbm refuses them there); a comment, from #\n"
    "                    to the next CR or LF, may stand wherever white space may, and the\n"
    "                    magic number may come after the numbers\n"
    "  short rasters     no error: missing raw bytes read as 255, missing plain samples as\n"
    "                    0 (netpbm: an error); but data holding less than half of its\n"
    "                    raster (more than 64 KiB of it missing) is refused, a file before\n"
    "                    reading, a pipe once it ends\n"
    "  limits            a header, comments included, ends within 1 MiB; more than 64 KiB\n"
    "                    of white space and comments before a sample of a plain raster is\n"
    "                    refused (netpbm reads on), so a pipe sending nothing else ends;\n"
    "                    no image may have more pixels than --max-pixels allows\n"
    "  load and parse    the file and the memory reader agree on bitmaps: as wide as the\n"
    "                    header says, a plain bitmap one pixel a digit, spaces or not. The\n"
    "                    byte that ends a number, in the header or a plain raster, load\n"
    "                    consumes whatever it is, as netpbm does (1A2 reads 1 and 2);\n"
    "                    parse leaves it to start the next token and refuses 1A2 at the A.\n"
    "                    parse's text ends at the first NUL byte\n"
    "  Written files are raw P6 with maximum value 255.\n"
    "\n"
    "Turning:\n"
    "  rotate's ANGLE counts 1024ths of a turn from upside down: 512 leaves the picture\n"
    "  upright and growing angles turn it anticlockwise, so 640 is an eighth of a turn\n"
    "  anticlockwise, 768 a quarter, 384 an eighth clockwise, 128 three eighths clockwise\n"
    "  and 0 half a turn. OUT is about 1.414 times IN's width and height: a square picture\n"
    "  fits at every angle, a longer one loses its corners away from upright and upside\n"
    "  down (a 2:1 picture from about 36/1024 of a turn on).\n"
    "\n"
    "Examples:\n"
    "  moire-img scale 256 128 font8x8.ppm big.ppm\n"
    "  moire-img rotate 640 font8x8.ppm turned.ppm\n"
    "  printf 'P1 2 1 1 0' | moire-img load - - | moire-img to-text - -\n"
    "\n"
    "Exit status:\n"
    "  0 done; 1 failed, with a line \"moire-img: FILE: reason\" (or \"moire-img: out of\n"
    "  memory\") on standard error; 2 bad usage. Standard output carries only the data a\n"
    "  command writes, never a message.\n";

void printHelp() {
    std::printf("Usage: %s\n%s\nCommands:\n", kUsage, kAbout);
    for (const Command& c : kCommands) {
        std::string head = std::string(c.name) + " " + std::string(c.arguments);
        std::printf("  %-22s %.*s\n", head.c_str(), static_cast<int>(c.summary.size()),
                    c.summary.data());
    }
    std::printf("\nOptions:\n%s\n%s",
                cli::OptionHelp(std::span<const cli::Option<cli::NoSettings>>(kOptions)).c_str(),
                kReaders);
}

std::string commandUsage(const Command& command) {
    return "moire-img " + std::string(command.name) + " " + std::string(command.arguments);
}

}  // namespace

static int Run(int argc, char** argv) {
    cli::KeepLibraryReportsOffStdout();
    cli::NoSettings none;
    const cli::Parsed parsed =
        cli::ParseArguments(std::span<char* const>(argv, static_cast<std::size_t>(argc)),
                            std::span<const cli::Option<cli::NoSettings>>(kOptions), none);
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
            return command.run(args);
        } catch (const BadUsage& bad) {
            return cli::UsageError(bad.problem, commandUsage(command));
        }
    }
    return cli::UsageError("unknown command '" + std::string(name) + "' (see --help)", kUsage);
}

int main(int argc, char** argv) {
    return cli::RunTool("moire-img", argc, argv, Run);
}
