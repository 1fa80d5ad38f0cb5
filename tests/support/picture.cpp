/*
 * Turns text screens and images into something a test can compare and a person can read. A screen
 * becomes rows of characters that are held against a golden text file, while two images are
 * compared pixel by pixel. When either comparison fails, the evidence goes to the scratch folder
 * and the assertion message names the files. With MOIRE_UPDATE_GOLDENS set to 1 the text
 * comparison is replaced by rewriting the golden.
 */
#include "tests/support/picture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/support/scratch.h"

namespace fs = std::filesystem;

// Cells are stored row by row. Nothing is checked here, so x and y must lie within the screen. The
// casts come before the multiplication so that it is done in size_t.
std::int32_t Cell(const TXTSCR* screen, std::int32_t x, std::int32_t y) {
    return screen->cells[static_cast<std::size_t>(y) * static_cast<std::size_t>(screen->width) +
                         static_cast<std::size_t>(x)];
}

// Returns a copy, so a test can keep it as a snapshot while the screen changes.
std::vector<std::int32_t> Cells(const TXTSCR* screen) {
    return {screen->cells, screen->cells + static_cast<std::size_t>(screen->width) *
                                               static_cast<std::size_t>(screen->height)};
}

std::vector<std::string> Picture(const TXTSCR* screen, char blank) {
    std::vector<std::string> rows;
    for (std::int32_t y = 0; y < screen->height; ++y) {
        std::string row;
        for (std::int32_t x = 0; x < screen->width; ++x) {
            const std::int32_t code = Cell(screen, x, y);
            if (code == 32) {
                row += blank;
            } else if (code > 32 && code < 127) {
                row += static_cast<char>(code);
            } else if (code >= 0 && code <= 10) {
                // Small codes are shown as digits, and 10 becomes ':', the character after '9'.
                // The picture is therefore not reversible: code 7 and code 55 both show as 7. Use
                // Cells where the exact value matters.
                row += static_cast<char>('0' + code);
            } else {
                // Negative codes, 11 to 31 and anything from 127 up share this mark.
                row += '?';
            }
        }
        rows.push_back(row);
    }
    return rows;
}

// Equals the Picture of a screen full of spaces when that is drawn with '.' as its blank. Neither
// size may be negative, as the cast would turn it into a huge count.
std::vector<std::string> Blank(std::int32_t width, std::int32_t height) {
    return std::vector<std::string>(static_cast<std::size_t>(height),
                                    std::string(static_cast<std::size_t>(width), '.'));
}

namespace {

// Full red cannot be mistaken for a matching pixel in the diff, where no channel exceeds 0x3F.
constexpr std::uint32_t kDiffMark = 0x00FF0000;

bool HasPixels(const IMG* image) {
    return image != nullptr && image->pixels != nullptr && image->width > 0 && image->height > 0;
}

// Pixel (x, y), or nothing when the image has no such pixel.
bool PixelAt(const IMG* image, std::int32_t x, std::int32_t y, std::uint32_t* pixel) {
    // Only the upper bounds are tested, so x and y must not be negative. On failure *pixel keeps
    // its value, which is why callers set it to 0 first.
    if (!HasPixels(image) || x >= image->width || y >= image->height) return false;
    *pixel = image->pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image->width) +
                           static_cast<std::size_t>(x)];
    return true;
}

// A raw P6 file of width × height pixels given by pixel(x, y). Written here rather than with
// the toolkit's own writer, so that a fault in the writer cannot hide a failure's pictures.
template <typename Pixel>
std::string WritePpm(std::string_view name, std::int32_t width, std::int32_t height, Pixel pixel) {
    std::string bytes = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) {
            const std::uint32_t p = pixel(x, y);
            // The top byte of the pixel has no place in the file. Two images that differ only
            // there look alike in their pictures, though the comparison counts the difference and
            // the diff marks it.
            bytes += static_cast<char>(p >> 16 & 0xFF);
            bytes += static_cast<char>(p >> 8 & 0xFF);
            bytes += static_cast<char>(p & 0xFF);
        }
    return WriteScratch(name, bytes);
}

// Eight digits, so that a difference in the top byte can be read too.
std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return text;
}

std::string SizeOf(const IMG* image) {
    if (image == nullptr) return "null";
    return std::to_string(image->width) + "x" + std::to_string(image->height) +
           (image->pixels == nullptr ? " without pixels" : "");
}

}  // namespace

testing::AssertionResult SameImage(const IMG* actual, const IMG* expected, std::string_view label) {
    std::ostringstream why;
    std::int64_t differing = 0;
    // The area compared covers both images. For 4 × 2 against 3 × 5 it is 4 × 5 = 20 pixels, of
    // which only the 3 × 2 = 6 they share can match; the other 14 count as differing.
    const std::int32_t width =
        std::max(HasPixels(actual) ? actual->width : 0, HasPixels(expected) ? expected->width : 0);
    const std::int32_t height = std::max(HasPixels(actual) ? actual->height : 0,
                                         HasPixels(expected) ? expected->height : 0);
    const bool sameSize = actual != nullptr && expected != nullptr &&
                          actual->width == expected->width && actual->height == expected->height;
    // Decided before the pixel pointers are looked at, so an empty image matches another of its
    // size whether or not it has a buffer.
    if (sameSize && (actual->width <= 0 || actual->height <= 0)) {
        return testing::AssertionSuccess();  // two empty images of one size
    }
    if (!HasPixels(actual) || !HasPixels(expected)) {
        why << "actual " << SizeOf(actual) << ", expected " << SizeOf(expected);
    } else if (!sameSize) {
        why << "sizes differ: actual " << SizeOf(actual) << ", expected " << SizeOf(expected);
    }
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) {
            std::uint32_t a = 0, e = 0;
            const bool hasA = PixelAt(actual, x, y, &a), hasE = PixelAt(expected, x, y, &e);
            if (hasA && hasE && a == e) continue;
            // The count goes up for each differing pixel because the increment is evaluated first.
            // The position is noted only if the very first of them exists in both images.
            if (differing++ == 0 && hasA && hasE) {
                why << "first difference at (" << x << ", " << y << "): actual " << Hex(a)
                    << ", expected " << Hex(e);
            }
        }
    // The text has to be tested as well: with two null images the loop has no pixels to visit and
    // the count stays 0, yet the reason noted above makes it a failure.
    if (differing == 0 && why.str().empty()) return testing::AssertionSuccess();

    // A second comparison in the same test keeps the first one's pictures.
    std::string tag(label);
    // Tries label, label-2, label-3 and so on until a name is free. Looking for the actual picture
    // is enough, as the three files are written together.
    for (int n = 2; fs::exists(ScratchFolder() / (tag + "-actual.ppm")); ++n) {
        tag = std::string(label) + "-" + std::to_string(n);
    }
    const std::string actualFile =
        WritePpm(tag + "-actual.ppm", width, height, [&](auto x, auto y) {
            std::uint32_t p = 0;
            return PixelAt(actual, x, y, &p) ? p : 0u;
        });
    const std::string expectedFile =
        WritePpm(tag + "-expected.ppm", width, height, [&](auto x, auto y) {
            std::uint32_t p = 0;
            return PixelAt(expected, x, y, &p) ? p : 0u;
        });
    const std::string diffFile = WritePpm(tag + "-diff.ppm", width, height, [&](auto x, auto y) {
        std::uint32_t a = 0, e = 0;
        const bool hasA = PixelAt(actual, x, y, &a), hasE = PixelAt(expected, x, y, &e);
        if (!hasA || !hasE || a != e) return kDiffMark;
        // The mask clears the bits that the shift pushes into the neighbouring channel: 0x00FF8040
        // >> 2 is 0x003FE010, and masking leaves 0x003F2010.
        return e >> 2 & 0x003F3F3F;  // a quarter as bright
    });
    return testing::AssertionFailure()
           << "images differ in " << differing << " of " << std::int64_t{width} * height
           << " pixels; " << why.str() << "\n  actual:   " << actualFile
           << "\n  expected: " << expectedFile << "\n  diff:     " << diffFile;
}

testing::AssertionResult MatchesGolden(const std::vector<std::string>& rows,
                                       const fs::path& golden) {
    std::string text;
    // The last row gets a line break too, so a golden has to end with one.
    for (const std::string& row : rows) text += row + "\n";
    const char* update = std::getenv("MOIRE_UPDATE_GOLDENS");
    // Any other value, including an empty one, leaves the comparison on.
    if (update != nullptr && std::string(update) == "1") {
        std::ofstream(golden, std::ios::binary) << text;
        return testing::AssertionSuccess() << "rewrote " << golden.string();
    }
    // The comparison is by bytes, line endings included; the split into rows further down serves
    // only the message.
    const std::string want = ReadBytes(golden);
    if (want == text) return testing::AssertionSuccess();

    std::vector<std::string> wantRows;
    std::istringstream lines(want);
    for (std::string line; std::getline(lines, line);) wantRows.push_back(line);
    // Stops at the first differing row, counted from 0, or at the end of the shorter side. A
    // golden of 3 rows that match the first 3 of 4 gives row 3, with "(no row)" as the expected
    // text.
    std::size_t row = 0;
    while (row < rows.size() && row < wantRows.size() && rows[row] == wantRows[row]) ++row;
    const std::string actualFile =
        WriteScratch(golden.stem().string() + "-actual" + golden.extension().string(), text);
    auto failure = testing::AssertionFailure();
    // An empty golden is reported like an absent one. Empty rows against it have already passed
    // above.
    if (want.empty()) {
        failure << "no golden at " << golden.string();
    } else {
        failure << "differs from " << golden.string() << " first in row " << row
                << ":\n  expected: " << (row < wantRows.size() ? wantRows[row] : "(no row)")
                << "\n  actual:   " << (row < rows.size() ? rows[row] : "(no row)");
    }
    return failure << "\n  all rows written to " << actualFile << " (diff it against the golden;"
                   << " MOIRE_UPDATE_GOLDENS=1 rewrites the goldens)";
}
