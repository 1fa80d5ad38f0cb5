// The readers against the files people have: netpbm and ImageMagick write every format, plain
// and raw, at the maximum values they allow, at test time, and each file must read through
// both readers as netpbm itself reads it. netpbm's reading is taken from its own tools: the
// file converted to a raw pixmap by ppmtoppm, after `pamdepth 255` where the maximum value is
// above 255. The readers depart from it only where they say so: a bitmap's 1 is white, and
// samples of a maximum value of 255 or less are used as they stand, not scaled.
#include "moire/img/img_owner.h"
#include "moire/img/pnm.h"
#include "tests/support/scratch.h"
#include "tests/support/system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kWhite = 0x00FFFFFF;

// The source picture: an odd width, so that bitmap rows end inside a byte and plain bitmap
// rows of pnmtoplainpnm wrap in the middle; 16-bit samples, smooth in red and green, noisy in
// blue, with the extremes and the rounding edges of 16 to 8 bits in its first pixels. Bitmaps
// are also written at widths on either side of a byte's end (the last rows of kRows).
constexpr int kWidth = 97;
constexpr int kHeight = 7;

std::string sourcePicture(int width) {
    const std::uint16_t edges[] = {0, 65535, 128, 32767, 32768, 257, 256, 129, 127, 65407};
    std::string bytes =
        "P6\n" + std::to_string(width) + " " + std::to_string(kHeight) + "\n65535\n";
    std::uint32_t noise = 12345;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < width; ++x) {
            noise = noise * 1103515245u + 12345u;
            std::uint16_t samples[3] = {
                static_cast<std::uint16_t>(x * 65535 / std::max(width - 1, 1)),
                static_cast<std::uint16_t>(y * 65535 / (kHeight - 1)),
                static_cast<std::uint16_t>(noise >> 16),
            };
            const int i = y * width + x;
            if (i < 3 * static_cast<int>(std::size(edges))) samples[i % 3] = edges[i / 3];
            for (std::uint16_t s : samples) {
                bytes += static_cast<char>(s >> 8);
                bytes += static_cast<char>(s & 0xFF);
            }
        }
    }
    return bytes;
}

// The header of a tool's output: the magic, then width, height and (not for bitmaps) the
// maximum value, with comments between the tokens; rasterStart is the byte after the one
// white-space byte that ends the last number. Written here rather than taken from the
// readers under test, and only as lenient as the tools' output needs.
struct Head {
    char magic = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t maxValue = 1;
    std::size_t rasterStart = 0;
};

std::optional<Head> readHead(const std::string& bytes) {
    if (bytes.size() < 2 || bytes[0] != 'P') return std::nullopt;
    Head head;
    head.magic = bytes[1];
    const bool bitmap = head.magic == '1' || head.magic == '4';
    std::size_t p = 2;
    std::int64_t* fields[] = {&head.width, &head.height, &head.maxValue};
    for (int n = 0; n < (bitmap ? 2 : 3); ++n) {
        while (p < bytes.size() &&
               (std::isspace(static_cast<unsigned char>(bytes[p])) || bytes[p] == '#')) {
            if (bytes[p] == '#') {
                while (p < bytes.size() && bytes[p] != '\n') ++p;
            }
            ++p;
        }
        if (p >= bytes.size() || !std::isdigit(static_cast<unsigned char>(bytes[p]))) {
            return std::nullopt;
        }
        *fields[n] = 0;
        while (p < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[p]))) {
            *fields[n] = *fields[n] * 10 + (bytes[p++] - '0');
        }
    }
    head.rasterStart = p + 1;
    return head;
}

// What the readers must give for the file, from netpbm's raw pixmap of it (maximum value 255
// or less, one byte a sample), which must be width × kHeight: a bitmap inverted, as its 1 is
// white here; every other sample as it stands.
std::optional<std::vector<std::uint32_t>> expectedPixels(const std::string& netpbmPixmap,
                                                         bool bitmap, int width) {
    const std::optional<Head> head = readHead(netpbmPixmap);
    if (!head || head->magic != '6' || head->maxValue > 255 || head->width != width ||
        head->height != kHeight) {
        return std::nullopt;
    }
    const std::size_t count = static_cast<std::size_t>(width) * kHeight;
    if (netpbmPixmap.size() < head->rasterStart + 3 * count) return std::nullopt;
    std::vector<std::uint32_t> pixels(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto sample = [&](int c) {
            return static_cast<std::uint8_t>(netpbmPixmap[head->rasterStart + 3 * i + c]);
        };
        const std::uint32_t rgb = std::uint32_t{sample(0)} << 16 | sample(1) << 8 | sample(2);
        pixels[i] = bitmap ? (rgb == 0 ? kWhite : 0) : rgb;
    }
    return pixels;
}

// Empty when image is width × kHeight and holds exactly want; otherwise how it differs, in a
// line.
std::string differences(const IMG* image, const std::vector<std::uint32_t>& want, int width) {
    if (image == nullptr) return "no image: " + std::string(IMGLastError());
    if (image->width != width || image->height != kHeight) {
        return "an image of " + std::to_string(image->width) + " x " +
               std::to_string(image->height);
    }
    std::size_t wrong = 0, first = 0;
    for (std::size_t i = want.size(); i-- > 0;) {
        if (image->pixels[i] != want[i]) {
            ++wrong;
            first = i;
        }
    }
    if (wrong == 0) return "";
    char line[160];
    std::snprintf(line, sizeof line,
                  "%zu of %zu pixels wrong; the first, (%zu, %zu), is %06X, not %06X", wrong,
                  want.size(), first % static_cast<std::size_t>(width),
                  first / static_cast<std::size_t>(width), image->pixels[first], want[first]);
    return line;
}

bool haveTool(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

struct Row {
    const char* writer;   // who writes the file
    char magic;           // the format it writes
    int maxValue;         // the maximum value it writes; 1 for bitmaps
    std::string command;  // a pipeline from the picture SRC to standard output
    int width = kWidth;   // SRC's width, and the file's
};

// netpbm writes from the 16-bit pixmap with pamdepth (its own scaling to the maximum value;
// -plain for plain files, since pnmtoplainpnm turns a greymap of maximum value 1 into a
// bitmap), ppmtopgm, pgmtopbm and pnmtoplainpnm; ImageMagick with -depth (maximum value 2^depth -
// 1; its plain files hold 255 or 65535 only) and a comment in every header.
const std::string kIM = "/usr/bin/convert SRC -set comment 'written by ImageMagick' ";
const std::string kGrey = kIM + "-colorspace gray ";
const std::string kBits = "ppmtopgm SRC | pgmtopbm -threshold";

const Row kRows[] = {
    {"netpbm", '1', 1, kBits + " | pnmtoplainpnm"},  // rows of digits without separators
    {"netpbm", '4', 1, kBits},
    {"netpbm", '2', 1, "ppmtopgm SRC | pamdepth -plain 1"},
    {"netpbm", '2', 15, "ppmtopgm SRC | pamdepth -plain 15"},
    {"netpbm", '2', 255, "ppmtopgm SRC | pamdepth -plain 255"},
    {"netpbm", '2', 256, "ppmtopgm SRC | pamdepth -plain 256"},
    {"netpbm", '2', 1023, "ppmtopgm SRC | pamdepth -plain 1023"},
    {"netpbm", '2', 65535, "ppmtopgm SRC | pamdepth -plain 65535"},
    {"netpbm", '3', 1, "pamdepth -plain 1 SRC"},
    {"netpbm", '3', 15, "pamdepth -plain 15 SRC"},
    {"netpbm", '3', 255, "pamdepth -plain 255 SRC"},
    {"netpbm", '3', 256, "pamdepth -plain 256 SRC"},
    {"netpbm", '3', 1023, "pamdepth -plain 1023 SRC"},
    {"netpbm", '3', 65535, "pamdepth -plain 65535 SRC"},
    {"netpbm", '5', 1, "ppmtopgm SRC | pamdepth 1"},
    {"netpbm", '5', 15, "ppmtopgm SRC | pamdepth 15"},
    {"netpbm", '5', 255, "ppmtopgm SRC | pamdepth 255"},
    {"netpbm", '5', 256, "ppmtopgm SRC | pamdepth 256"},
    {"netpbm", '5', 1023, "ppmtopgm SRC | pamdepth 1023"},
    {"netpbm", '5', 65535, "ppmtopgm SRC | pamdepth 65535"},
    {"netpbm", '6', 1, "pamdepth 1 SRC"},
    {"netpbm", '6', 15, "pamdepth 15 SRC"},
    {"netpbm", '6', 255, "pamdepth 255 SRC"},
    {"netpbm", '6', 256, "pamdepth 256 SRC"},
    {"netpbm", '6', 1023, "pamdepth 1023 SRC"},
    {"netpbm", '6', 65535, "pamdepth 65535 SRC"},
    {"ImageMagick", '1', 1, kGrey + "-threshold 50% -compress none pbm:-"},
    {"ImageMagick", '4', 1, kGrey + "-threshold 50% pbm:-"},
    {"ImageMagick", '2', 255, kGrey + "-depth 8 -compress none pgm:-"},
    {"ImageMagick", '2', 65535, kGrey + "-depth 16 -compress none pgm:-"},
    {"ImageMagick", '3', 255, kIM + "-depth 8 -compress none ppm:-"},
    {"ImageMagick", '3', 65535, kIM + "-depth 16 -compress none ppm:-"},
    {"ImageMagick", '5', 1, kGrey + "-depth 1 pgm:-"},
    {"ImageMagick", '5', 15, kGrey + "-depth 4 pgm:-"},
    {"ImageMagick", '5', 255, kGrey + "-depth 8 pgm:-"},
    {"ImageMagick", '5', 1023, kGrey + "-depth 10 pgm:-"},
    {"ImageMagick", '5', 65535, kGrey + "-depth 16 pgm:-"},
    {"ImageMagick", '6', 1, kIM + "-depth 1 ppm:-"},
    {"ImageMagick", '6', 15, kIM + "-depth 4 ppm:-"},
    {"ImageMagick", '6', 255, kIM + "-depth 8 ppm:-"},
    {"ImageMagick", '6', 1023, kIM + "-depth 10 ppm:-"},
    {"ImageMagick", '6', 65535, kIM + "-depth 16 ppm:-"},
    // Bitmap rows that end at, just before and just after a byte's end, and a single column.
    {"netpbm", '1', 1, kBits + " | pnmtoplainpnm", 1},
    {"netpbm", '1', 1, kBits + " | pnmtoplainpnm", 7},
    {"netpbm", '1', 1, kBits + " | pnmtoplainpnm", 8},
    {"netpbm", '1', 1, kBits + " | pnmtoplainpnm", 9},
    {"netpbm", '1', 1, kBits + " | pnmtoplainpnm", 127},
    {"netpbm", '4', 1, kBits, 1},
    {"netpbm", '4', 1, kBits, 7},
    {"netpbm", '4', 1, kBits, 8},
    {"netpbm", '4', 1, kBits, 9},
    {"netpbm", '4', 1, kBits, 127},
    {"ImageMagick", '1', 1, kGrey + "-threshold 50% -compress none pbm:-", 9},
    {"ImageMagick", '4', 1, kGrey + "-threshold 50% pbm:-", 1},
    {"ImageMagick", '4', 1, kGrey + "-threshold 50% pbm:-", 9},
    {"ImageMagick", '4', 1, kGrey + "-threshold 50% pbm:-", 127},
};

std::string withSource(std::string command, const std::string& source) {
    for (std::size_t at; (at = command.find("SRC")) != std::string::npos;) {
        command.replace(at, 3, "'" + source + "'");
    }
    return command;
}

class PnmCorpus : public ScratchTest {};

TEST_F(PnmCorpus, ToolFilesReadAsNetpbmReadsThem) {
    if (!HasPosixShell()) GTEST_SKIP() << "runs netpbm and ImageMagick through a POSIX shell";
    for (const char* tool : {"pamdepth", "ppmtoppm", "ppmtopgm", "pgmtopbm", "pnmtoplainpnm"}) {
        if (!haveTool(tool)) GTEST_SKIP() << "netpbm's " << tool << " is not installed";
    }
    const bool haveMagick = fs::exists("/usr/bin/convert");
    const std::string file = path("written.pnm");
    const std::string reference = path("netpbm.ppm");
    int skipped = 0;

    for (const Row& row : kRows) {
        SCOPED_TRACE(std::string(row.writer) + " P" + row.magic + " maximum value " +
                     std::to_string(row.maxValue) + ", " + std::to_string(row.width) + " wide");
        if (std::string(row.writer) == "ImageMagick" && !haveMagick) {
            ++skipped;
            continue;
        }
        const std::string source = write("source.ppm", sourcePicture(row.width));
        const std::string writing = withSource(row.command, source) + " > '" + file + "'";
        ASSERT_EQ(std::system(writing.c_str()), 0) << writing;
        const std::string bytes = bytesOf(file);

        // The writer wrote what the row says, or the row tests something else.
        const std::optional<Head> head = readHead(bytes);
        ASSERT_TRUE(head.has_value()) << bytes.substr(0, 40);
        EXPECT_EQ(head->magic, row.magic);
        EXPECT_EQ(head->maxValue, row.maxValue);
        EXPECT_EQ(head->width, row.width);
        EXPECT_EQ(head->height, kHeight);

        const std::string toPixmap = row.maxValue > 255 ? "pamdepth 255 '" + file + "' | ppmtoppm"
                                                        : "ppmtoppm < '" + file + "'";
        const std::string read = toPixmap + " > '" + reference + "'";
        ASSERT_EQ(std::system(read.c_str()), 0) << read;
        const bool bitmap = row.magic == '1' || row.magic == '4';
        const auto want = expectedPixels(bytesOf(reference), bitmap, row.width);
        ASSERT_TRUE(want.has_value()) << "netpbm's pixmap is not what was expected";

        moire::IMGOwner loaded(IMGLoadPNM(file.c_str()));
        EXPECT_EQ(differences(loaded.get(), *want, row.width), "") << "IMGLoadPNM";
        const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
        moire::IMGOwner sized(IMGParsePNMSized(data, bytes.size()));
        EXPECT_EQ(differences(sized.get(), *want, row.width), "") << "IMGParsePNMSized";
        const std::string terminated = bytes + '\0';
        moire::IMGOwner parsed(
            IMGParsePNM(reinterpret_cast<const unsigned char*>(terminated.data())));
        EXPECT_EQ(differences(parsed.get(), *want, row.width), "") << "IMGParsePNM";
    }
    if (skipped > 0) {
        GTEST_SKIP() << "ImageMagick's /usr/bin/convert is not installed: " << skipped
                     << " of its rows were not read";
    }
}

}  // namespace
