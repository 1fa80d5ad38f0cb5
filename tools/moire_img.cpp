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

#include "moire/cli/files.h"
#include "moire/cli/os.h"
#include "moire/img/geometry.h"
#include "moire/img/img.h"
#include "moire/img/img_owner.h"
#include "moire/img/pnm.h"
#include "moire/img/writers.h"
#include "moire/util/budget.h"
#include "moire/util/owners.h"

namespace {

using cli::kExitFailed;
using cli::kExitOk;
using Image = moire::IMGOwner;
using Args = std::span<const char* const>;
using PnmRows = std::unique_ptr<IMGPNMROWS, moire::FreeAt<IMGPNMRowsFree>>;
using TextRows = std::unique_ptr<IMGTEXTROWS, moire::FreeAt<IMGTextRowsFree>>;
using ScalePlan = std::unique_ptr<IMGSCALEPLAN, moire::FreeAt<IMGScalePlanFree>>;

// The one option sets the library's pixel budget.
constexpr cli::Option<cli::NoSettings> kOptions[] = {cli::MaxPixels<cli::NoSettings>()};

// A command's arguments did not make sense: its usage line is printed and the exit is 2.
struct BadUsage {
    std::string problem;
};

// The image read from IN by the file reader, or null after the reason was given.
Image load(const cli::Input& in) {
    Image image(IMGReadPNM(in.File()));
    if (!image) cli::Fail(in.Name(), IMGLastError());
    return image;
}

// Reads what the memory parser can need of the PNM data in file into bytes: the header (at
// most IMGPNMMaxHeaderBytes and a little), then a raw raster up to its declared size, or a plain
// one up to its first NUL byte or the end of its last sample. Never more, so /dev/zero or an
// endless pipe costs no more memory than the largest image the pixel budget allows. Empty when
// the data is fine to parse; otherwise why not (a read failed, or a plain raster is longer
// than any real one).
std::string readForParse(std::FILE* file, std::vector<unsigned char>& bytes) {
    // Reads up to limit bytes in all; with samples, only what they take (which stops at a NUL
    // too, where the parser's text ends).
    const auto readUpTo = [&](std::int64_t limit, cli::PlainSamples* samples) {
        unsigned char block[1 << 16];
        while (static_cast<std::int64_t>(bytes.size()) < limit) {
            const auto want = static_cast<std::size_t>(
                std::min<std::int64_t>(sizeof block, limit - std::int64_t(bytes.size())));
            std::size_t got = std::fread(block, 1, want, file);
            if (got == 0) return;
            if (samples != nullptr) got = samples->Take(block, got);
            bytes.insert(bytes.end(), block, block + got);
            if (samples != nullptr && (samples->Done() || std::memchr(block, 0, got) != nullptr)) {
                return;
            }
        }
    };
    // The header, a growing block at a time, until it is complete (or refused: the parser
    // then names the reason from what was read).
    IMGPNMHeader header;
    bool complete = false;
    for (std::int64_t limit = 1 << 16; !complete; limit *= 2) {
        const std::size_t before = bytes.size();
        readUpTo(std::min<std::int64_t>(limit, IMGPNMMaxHeaderBytes + 2), nullptr);
        complete = IMGParsePNMHeader(bytes.data(), bytes.size(), false, &header);
        if (bytes.size() == before || limit > IMGPNMMaxHeaderBytes) break;
    }
    if (std::ferror(file)) return std::strerror(errno);
    if (!complete) return "";
    if (header.rasterBytes > 0) {
        // Room for what a regular file can give at once, rather than doubling up to it.
        if (const long long size = os::FileSize(file); size >= 0) {
            bytes.reserve(static_cast<std::size_t>(
                std::min<std::int64_t>(header.rasterStart + header.rasterBytes, size)));
        }
        readUpTo(header.rasterStart + header.rasterBytes, nullptr);
        // The parser reads a raw raster cut short as -1 bytes; a merely short file gets zero
        // bytes instead, as this command always gave. One far too short stays as it is, for
        // the parser to refuse.
        const std::int64_t held = std::int64_t(bytes.size()) - header.rasterStart;
        if (!IMGPNMFarTooShort(header.leastRasterBytes, held)) {
            bytes.resize(static_cast<std::size_t>(header.rasterStart + header.rasterBytes), 0);
        }
    } else {
        const std::int64_t cap = cli::PlainRasterEnd(header);
        // What the header's reading took of the raster counts first.
        cli::PlainSamples samples(header);
        const auto start = static_cast<std::size_t>(
            std::min<std::int64_t>(header.rasterStart, std::int64_t(bytes.size())));
        const std::size_t held = samples.Take(bytes.data() + start, bytes.size() - start);
        bytes.resize(start + held);
        const bool ended = samples.Done() || std::memchr(bytes.data() + start, 0, held) != nullptr;
        if (!ended) readUpTo(cap + 1, &samples);
        const auto nul = std::find(bytes.begin(), bytes.end(), 0);
        if (!samples.Done() && nul - bytes.begin() > cap) return cli::kPlainTooLong;
    }
    if (std::ferror(file)) return std::strerror(errno);
    return "";
}

// Writes a width × height image as P6 to the output, its rows made one at a time by
// row(y, pixels), so that the whole image is never held (each command opens its output before
// its input, so that a program stopped while it reads leaves nothing behind either); a row for
// which repeats(y) holds is the row above once more, and is not made again. The exit status.
template <typename MakeRow, typename Repeats>
int writeRows(cli::Output& output, std::int32_t width, std::int32_t height, MakeRow row,
              Repeats repeats) {
    if (width == 0 || height == 0) {
        return cli::Fail(output.Name(), "cannot write an image of " + std::to_string(width) +
                                            " x " + std::to_string(height) + " pixels as P6");
    }
    const auto count = static_cast<std::size_t>(width);
    std::unique_ptr<std::uint32_t[]> pixels(new (std::nothrow) std::uint32_t[count]);
    std::unique_ptr<unsigned char[]> packed(new (std::nothrow) unsigned char[3 * count]);
    if (!pixels || !packed) return cli::Fail(output.Name(), "out of memory for a row of the image");
    bool written = output.WriteP6Header(width, height);
    for (std::int32_t y = 0; written && y < height; ++y) {
        if (y == 0 || !repeats(y)) {
            row(y, pixels.get());
            IMGPackRGB(pixels.get(), count, packed.get());
        }
        written = output.Write(packed.get(), 3 * count);
    }
    return output.Commit();
}

int loadCommand(Args args) {
    cli::Output output;
    if (!output.Open(args[1])) return kExitFailed;
    cli::Input in;
    if (!in.Open(args[0])) return kExitFailed;
    // The rows IMGReadPNM would fill, handed out as they are read.
    PnmRows rows(IMGPNMRowsNew(in.File()));
    if (!rows) return cli::Fail(in.Name(), IMGLastError());
    return writeRows(
        output, IMGPNMRowsWidth(rows.get()), IMGPNMRowsHeight(rows.get()),
        [&rows](std::int32_t, std::uint32_t* pixels) { IMGPNMRowsNext(rows.get(), pixels); },
        [](std::int32_t) { return false; });
}

int parseCommand(Args args) {
    // Standard input is read as it comes: the read is bounded, and needs no copy.
    cli::Output output;
    if (!output.Open(args[1])) return kExitFailed;
    cli::Input in;
    if (!in.Open(args[0], cli::Input::Reader::Direct)) return kExitFailed;
    std::vector<unsigned char> data;
    try {
        const std::string why = readForParse(in.File(), data);
        if (!why.empty()) return cli::Fail(in.Name(), why);
    } catch (const std::bad_alloc&) {
        return cli::Fail(in.Name(), "the image is too large to hold in memory");
    }
    // The rows IMGParsePNMSized would fill, handed out as they are parsed.
    PnmRows rows(IMGPNMRowsParse(data.data(), data.size()));
    if (!rows) return cli::Fail(in.Name(), IMGLastError());
    return writeRows(
        output, IMGPNMRowsWidth(rows.get()), IMGPNMRowsHeight(rows.get()),
        [&rows](std::int32_t, std::uint32_t* pixels) { IMGPNMRowsNext(rows.get(), pixels); },
        [](std::int32_t) { return false; });
}

int toTextCommand(Args args) {
    cli::Output output;
    if (!output.Open(args[1])) return kExitFailed;
    cli::Input in;
    if (!in.Open(args[0])) return kExitFailed;
    Image image = load(in);
    if (!image) return kExitFailed;
    moire::Malloced<char[]> text(IMGToASCII(image.get()));
    if (!text) return cli::Fail(in.Name(), "the image is too large for IMG text");
    output.Write(text.get(), std::strlen(text.get()));
    return output.Commit();
}

// Reads what IMGFromASCII can use of the IMG text in file into text, NUL-terminated: the
// header (within IMGPNMMaxHeaderBytes, as a PNM header), then the samples the size declares, at
// most kPlainBytesPerSample bytes for each, and nothing past the last of them or past a NUL
// byte, where the text ends. So an endless stream ends at once. Empty when the text is fine
// to read; otherwise why not.
std::string readText(std::FILE* file, std::vector<char>& text) {
    constexpr std::size_t kBlock = std::size_t{1} << 20;
    std::int64_t limit = IMGPNMMaxHeaderBytes;  // until the header is known
    bool headerKnown = false;
    cli::PlainSamples samples(0, false);
    std::size_t counted = 0;  // how much of text the samples have seen
    if (const long long size = os::FileSize(file); size >= 0) {
        text.reserve(static_cast<std::size_t>(size) + 1);
    }
    for (;;) {
        const std::size_t at = text.size();
        text.resize(at + kBlock);
        const std::size_t got = std::fread(text.data() + at, 1, kBlock, file);
        text.resize(at + got);
        const bool ended = got == 0 || std::memchr(text.data() + at, 0, got) != nullptr;
        if (!headerKnown) {
            text.push_back('\0');
            IMGTEXTHEADER header;
            headerKnown = IMGParseTextHeader(text.data(), &header);
            text.pop_back();
            if (headerKnown) {
                // The pixel count is checked by the reader; past the budget it refuses the
                // size, and nothing after the header matters.
                const std::int64_t count = 3 * std::int64_t{header.width} * header.height;
                if (!BUDGETAllows(std::int64_t{header.width} * header.height)) break;
                limit = count > (INT64_MAX - header.pixelStart) / cli::kPlainBytesPerSample
                            ? INT64_MAX
                            : header.pixelStart + cli::kPlainBytesPerSample * count;
                samples = cli::PlainSamples(count, false);
                counted = static_cast<std::size_t>(
                    std::min<std::int64_t>(header.pixelStart, std::int64_t(text.size())));
            }
        }
        if (headerKnown) {
            // Past the end of the last sample the reader looks no further.
            const std::size_t took = samples.Take(text.data() + counted, text.size() - counted);
            text.resize(counted + took);
            counted = text.size();
            if (samples.Done()) break;
        }
        if (ended) break;
        if (std::int64_t(text.size()) > limit) {
            if (!headerKnown) return "no IMG text header in its first 1 MiB; not IMG text";
            return "IMG text longer than 16 bytes a sample; not IMG text";
        }
    }
    if (std::ferror(file)) return std::strerror(errno);
    text.push_back('\0');
    return "";
}

int fromTextCommand(Args args) {
    cli::Output output;
    if (!output.Open(args[1])) return kExitFailed;
    cli::Input in;
    if (!in.Open(args[0], cli::Input::Reader::Direct)) return kExitFailed;
    std::vector<char> text;
    try {
        const std::string why = readText(in.File(), text);
        if (!why.empty()) return cli::Fail(in.Name(), why);
    } catch (const std::bad_alloc&) {
        return cli::Fail(in.Name(), "the text is too large to hold in memory");
    }
    // The rows IMGFromASCII would fill, handed out as they are read.
    TextRows rows(IMGTextRowsNew(text.data()));
    if (!rows) return cli::Fail(in.Name(), IMGLastError());
    return writeRows(
        output, IMGTextRowsWidth(rows.get()), IMGTextRowsHeight(rows.get()),
        [&rows](std::int32_t, std::uint32_t* pixels) { IMGTextRowsNext(rows.get(), pixels); },
        [](std::int32_t) { return false; });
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
    PnmRows source(IMGPNMRowsNew(in.File()));
    if (!source) return cli::Fail(in.Name(), IMGLastError());
    // The rows IMGScale would fill, each from the one source row it samples; source rows are
    // read as the result comes to them, so neither image is ever held whole.
    const std::int32_t sourceWidth = IMGPNMRowsWidth(source.get());
    ScalePlan plan(
        IMGScalePlanNewSized(sourceWidth, IMGPNMRowsHeight(source.get()), width, height));
    std::unique_ptr<std::uint32_t[]> sourceRow(new (std::nothrow)
                                                   std::uint32_t[std::size_t(sourceWidth)]);
    if (!plan || !sourceRow) {
        return cli::Fail(in.Name(), "cannot scale the image to " + std::to_string(width) + " x " +
                                        std::to_string(height) + " pixels: " +
                                        (plan ? "out of memory for a row" : IMGLastError()));
    }
    const IMGSCALEPLAN* rows = plan.get();
    std::int32_t read = -1;  // the source row in sourceRow
    return writeRows(
        output, width, height,
        [&](std::int32_t y, std::uint32_t* pixels) {
            for (const std::int32_t want = rows->rows ? rows->rows[y] : 0; read < want; ++read) {
                IMGPNMRowsNext(source.get(), sourceRow.get());
            }
            IMGScalePlanRowFrom(rows, sourceRow.get(), pixels);
        },
        // A taller result takes some source rows more than once, one after the other.
        [rows](std::int32_t y) {
            return rows->rows == nullptr || rows->rows[y] == rows->rows[y - 1];
        });
}

int rotateCommand(Args args) {
    const std::int32_t angle = number(args[0]);
    cli::Output output;
    if (!output.Open(args[2])) return kExitFailed;
    cli::Input in;
    if (!in.Open(args[1])) return kExitFailed;
    Image image = load(in);
    if (!image) return kExitFailed;
    std::int32_t width = 0, height = 0;
    if (!IMGRotateSize(image.get(), &width, &height)) {
        return cli::Fail(in.Name(), std::string("cannot turn it: ") + IMGLastError());
    }
    return writeRows(
        output, width, height,
        [&image, angle](std::int32_t y, std::uint32_t* pixels) {
            IMGRotateRow(image.get(), angle, y, pixels);
        },
        [](std::int32_t) { return false; });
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
    "                    pamdepth 255 does. Above 65535: refused\n"
    "  formats           P1 to P6 only; P7 (PAM) and PFM are not read\n"
    "  short rasters     no error: missing raw bytes read as 255 (parse: as 0), missing\n"
    "                    plain samples as 0; but a file holding less than half of its\n"
    "                    raster (more than 64 KiB of it missing) is refused before reading\n"
    "  limits            a header, comments included, ends within 1 MiB; no image may\n"
    "                    have more pixels than --max-pixels allows\n"
    "  load and parse    the file and the memory reader agree on bitmaps: as wide as the\n"
    "                    header says, a plain bitmap one pixel a digit, spaces or not\n"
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
