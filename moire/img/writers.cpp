#include "moire/img/writers.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "moire/img/img_internal.h"
#include "moire/img/writers_internal.h"
#include "moire/util/alloc_internal.h"
#include "moire/util/owners.h"

using namespace moire::img_internal;

namespace {

// The file header up to the size line is "P6\n" and the size; these lines follow it.
constexpr std::string_view kPpmCommentsAndMax =
    "# Velmarin,\n"
    "# 20081111,\n"
    "# Free to copy, use and share.\n"
    "255\n";

// Raster bytes gathered before each write: a whole number of pixels.
constexpr std::size_t kWriteBlock = 3 * 4096;
static_assert(kWriteBlock % 3 == 0);

// "%3d " of every sample value, so that a pixel is three table copies.
using SampleText = std::array<char, 4>;
constexpr std::array<SampleText, 256> kSampleText = [] {
    std::array<SampleText, 256> table{};
    for (int v = 0; v < 256; ++v) {
        table[v] = {v >= 100 ? static_cast<char>('0' + v / 100) : ' ',
                    v >= 10 ? static_cast<char>('0' + v / 10 % 10) : ' ',
                    static_cast<char>('0' + v % 10), ' '};
    }
    return table;
}();
static_assert(std::string_view(kSampleText[0].data(), 4) == "  0 ");
static_assert(std::string_view(kSampleText[10].data(), 4) == " 10 ");
static_assert(std::string_view(kSampleText[255].data(), 4) == "255 ");

constexpr std::size_t kPixelTextSize = 3 * sizeof(SampleText);
static_assert(kPixelTextSize == 12, "a pixel takes exactly 12 characters");

constexpr char kEmptyText[] = "IMG{}";

// A decimal number at p, digits accumulated with saturation at INT32_MAX; p is left on the
// first non-digit.
Decimal readDigits(const char*& p) {
    Decimal number;
    for (; isDigit(*p); ++p) number.push(*p - '0');
    return number;
}

// One sample of the pixel text: characters up to the next digit are passed over, stopping
// at the NUL (then the sample is 0).
std::int32_t readSample(const char*& p) {
    while (*p != '\0' && !isDigit(*p)) ++p;
    return readDigits(p).value;
}

// Passes the one separator character of the header, but never the text's NUL; false at the NUL.
bool skipSeparator(const char*& p) {
    if (*p == '\0') return false;
    ++p;
    return true;
}

// The header grammar of the IMG text: "IMG", "{" and "P3\n" searched in turn, then the width at
// once, one separator, the height, one separator, the maximum value (ignored), one separator.
// Returns where the pixels start; header.missing names a mark that is not there, header.whole
// tells whether all three separators were (the text did not end inside the header).
struct TextHeader {
    Decimal width, height;
    const char* missing = nullptr;
    bool whole = false;
};

const char* readTextHeader(const char* p, TextHeader& header) {
    for (const char* mark : {"IMG", "{", "P3\n"}) {
        const std::int32_t past = IMGFindText(p, mark);
        if (past == 0) {
            header.missing = mark;
            return p;
        }
        p += past;
    }
    header.width = readDigits(p);
    bool whole = skipSeparator(p);
    header.height = readDigits(p);
    whole = skipSeparator(p) && whole;
    readDigits(p);  // the maximum value, ignored
    header.whole = skipSeparator(p) && whole;
    return p;
}

}  // namespace

std::size_t IMGPPMHeader(std::int32_t width, std::int32_t height, char* out, std::size_t room) {
    const int size = std::snprintf(out, room, "P6\n%d %d\n", width, height);
    if (size < 0 || static_cast<std::size_t>(size) + kPpmCommentsAndMax.size() >= room) return 0;
    std::memcpy(out + size, kPpmCommentsAndMax.data(), kPpmCommentsAndMax.size());
    return static_cast<std::size_t>(size) + kPpmCommentsAndMax.size();
}

void IMGPackRGBPlain(const std::uint32_t* pixels, std::size_t count, unsigned char* out) {
    for (std::size_t i = 0; i < count; ++i, out += 3) {
        const std::uint32_t pixel = pixels[i];
        out[0] = static_cast<unsigned char>(pixel >> 16);
        out[1] = static_cast<unsigned char>(pixel >> 8);
        out[2] = static_cast<unsigned char>(pixel);
    }
}

void IMGPackRGB(const std::uint32_t* pixels, std::size_t count, unsigned char* out) {
    std::size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // A pixel 0x00RRGGBB turned into 0x00BBGGRR lies in memory as R, G, B, 0; four of them
        // fill three words once each one's zero byte is covered by the next one's red.
        const auto turned = [](std::uint32_t p) {
            return ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF);
        };
        for (; i + 4 <= count; i += 4, out += 12) {
            const std::uint32_t a = turned(pixels[i]), b = turned(pixels[i + 1]);
            const std::uint32_t c = turned(pixels[i + 2]), d = turned(pixels[i + 3]);
            const std::uint32_t words[3] = {a | b << 24, b >> 8 | c << 16, c >> 16 | d << 8};
            std::memcpy(out, words, sizeof words);
        }
    }
    IMGPackRGBPlain(pixels + i, count - i, out);
}

bool IMGParseTextHeader(const char* text, IMGTEXTHEADER* out) {
    if (text == nullptr || out == nullptr) return false;
    TextHeader header;
    const char* p = readTextHeader(text, header);
    if (header.missing != nullptr || !header.whole) return false;
    if (header.width.saturated || header.height.saturated) return false;
    out->width = header.width.value;
    out->height = header.height.value;
    out->pixelStart = p - text;
    return true;
}

namespace {

// Writes image as P6 to stream, a block of raster at a time; false when a write failed.
// The image has pixels and a size of at least 1 × 1.
bool writePpm(const IMG* image, std::FILE* stream) {
    char header[IMGPPMHeaderRoom];
    const std::size_t headerSize = IMGPPMHeader(image->width, image->height, header, sizeof header);
    bool written = std::fwrite(header, 1, headerSize, stream) == headerSize;
    unsigned char block[kWriteBlock];
    const std::size_t count = pixelCount(image);
    for (std::size_t i = 0; written && i < count;) {
        const std::size_t n = std::min(count - i, kWriteBlock / 3);
        IMGPackRGB(image->pixels + i, n, block);
        written = std::fwrite(block, 1, 3 * n, stream) == 3 * n;
        i += n;
    }
    return written;
}

}  // namespace

bool IMGSavePPM(const IMG* image, const char* fileName) {
    if (image == nullptr || image->pixels == nullptr) return failed(false, "no image or no pixels");
    if (fileName == nullptr) return failed(false, "no file name");
    if (image->width <= 0 || image->height <= 0) return failed(false, "an image with no pixels");
    std::FILE* raw = std::fopen(fileName, "wb");
    if (raw == nullptr) return failed(false, "cannot create the file: %s", std::strerror(errno));
    moire::FileOwner file(raw);
    bool written = writePpm(image, raw);
    // A full disk often shows only when the last block is flushed at close.
    written = std::fclose(file.release()) == 0 && written;
    if (!written) return failed(false, "cannot write the file: %s", std::strerror(errno));
    return true;
}

bool IMGWritePPM(const IMG* image, std::FILE* stream) {
    if (image == nullptr || image->pixels == nullptr) return failed(false, "no image or no pixels");
    if (stream == nullptr) return failed(false, "no stream");
    if (image->width <= 0 || image->height <= 0) return failed(false, "an image with no pixels");
    if (!writePpm(image, stream) || std::fflush(stream) != 0) {
        return failed(false, "cannot write to the stream: %s", std::strerror(errno));
    }
    return true;
}

unsigned char* IMGEncodePPM(const IMG* image, std::size_t* size) {
    if (image == nullptr || image->pixels == nullptr) {
        return failed<unsigned char*>(nullptr, "no image or no pixels");
    }
    if (size == nullptr) return failed<unsigned char*>(nullptr, "nowhere to store the size");
    if (image->width <= 0 || image->height <= 0) {
        return failed<unsigned char*>(nullptr, "an image with no pixels");
    }
    char header[IMGPPMHeaderRoom];
    const std::size_t headerSize = IMGPPMHeader(image->width, image->height, header, sizeof header);
    const std::size_t count = pixelCount(image);
    // The count is within the pixel budget, far below SIZE_MAX / 3 on every platform moire
    // builds for; the test keeps a 32-bit size_t honest all the same.
    if (count > (SIZE_MAX - headerSize) / 3) {
        return failed<unsigned char*>(nullptr, "a P6 file of %zu pixels is too large for memory",
                                      count);
    }
    auto* bytes = static_cast<unsigned char*>(ALLOCZeroed(headerSize + 3 * count, 1));
    if (bytes == nullptr) return failed<unsigned char*>(nullptr, "out of memory for the P6 data");
    std::memcpy(bytes, header, headerSize);
    IMGPackRGB(image->pixels, count, bytes + headerSize);
    *size = headerSize + 3 * count;
    return bytes;
}

char* IMGToASCII(const IMG* image) {
    if (image == nullptr || image->pixels == nullptr) {
        return failed<char*>(nullptr, "no image or no pixels");
    }
    if (image->width <= 0 || image->height <= 0) {
        auto* text = static_cast<char*>(ALLOCZeroed(1, sizeof kEmptyText));
        if (text == nullptr) return failed<char*>(nullptr, "out of memory for the text");
        std::memcpy(text, kEmptyText, sizeof kEmptyText);
        return text;
    }

    const std::int64_t n = static_cast<std::int64_t>(image->width) * image->height;
    const std::int64_t size = 12 * n + n / 6 + 29;
    char* text = size > INT32_MAX
                     ? nullptr
                     : static_cast<char*>(ALLOCZeroed(static_cast<std::size_t>(size), 1));
    if (text == nullptr) return failed<char*>(nullptr, "out of memory for the text");

    char* out = text + std::snprintf(text, static_cast<std::size_t>(size), "IMG{\nP3\n%d %d\n255\n",
                                     image->width, image->height);
    for (std::int64_t i = 0; i < n; ++i) {
        const std::uint32_t pixel = image->pixels[i];
        std::memcpy(out, kSampleText[(pixel >> 16) & 0xFF].data(), 4);
        std::memcpy(out + 4, kSampleText[(pixel >> 8) & 0xFF].data(), 4);
        std::memcpy(out + 8, kSampleText[pixel & 0xFF].data(), 4);
        out += kPixelTextSize;
        if ((i + 1) % 6 == 0) out[-1] = '\n';
    }
    out[-1] = '\n';
    std::memcpy(out, "}\n", 2);
    return text;
}

struct IMGTEXTROWS {
    std::int32_t width;
    std::int32_t height;
    const char* next;  // the first character not yet read
};

IMGTEXTROWS* IMGTextRowsNew(const char* text) {
    if (text == nullptr) return failed<IMGTEXTROWS*>(nullptr, "no text");
    TextHeader header;
    const char* p = readTextHeader(text, header);
    if (header.missing != nullptr) {
        return failed<IMGTEXTROWS*>(nullptr, "no \"%s\" in the IMG text", header.missing);
    }
    const Decimal width = header.width, height = header.height;
    if (width.saturated || height.saturated) {
        return failed<IMGTEXTROWS*>(nullptr,
                                    "the IMG text gives a width or height beyond 2147483647");
    }
    if (!imageSizeAccepted(width.value, height.value)) return nullptr;
    auto* rows = static_cast<IMGTEXTROWS*>(ALLOCZeroed(1, sizeof(IMGTEXTROWS)));
    if (rows == nullptr) return failed<IMGTEXTROWS*>(nullptr, "out of memory for the reader");
    *rows = {width.value, height.value, p};
    return rows;
}

std::int32_t IMGTextRowsWidth(const IMGTEXTROWS* rows) {
    return rows->width;
}

std::int32_t IMGTextRowsHeight(const IMGTEXTROWS* rows) {
    return rows->height;
}

void IMGTextRowsNext(IMGTEXTROWS* rows, std::uint32_t* out) {
    const auto count = static_cast<std::size_t>(rows->width);
    const char*& p = rows->next;
    // Once the text has ended every further sample is 0: the rest is black.
    std::fill_n(out, count, 0u);
    for (std::size_t i = 0; i < count && *p != '\0'; ++i) {
        const std::int32_t r = readSample(p);
        const std::int32_t g = readSample(p);
        const std::int32_t b = readSample(p);
        out[i] = rgb(r, g, b);
    }
}

void IMGTextRowsFree(IMGTEXTROWS** rows) {
    if (rows == nullptr) return;
    std::free(*rows);
    *rows = nullptr;
}

IMG* IMGFromASCII(const char* text) {
    IMGTEXTROWS* rows = IMGTextRowsNew(text);
    if (rows == nullptr) return nullptr;
    IMG* image = IMGNewSized(rows->width, rows->height);
    if (image != nullptr) {
        for (std::int32_t y = 0; y < rows->height; ++y) {
            IMGTextRowsNext(rows, image->pixels + moire::RowMajorIndex(0, y, rows->width));
        }
    }
    IMGTextRowsFree(&rows);
    return image;
}

std::int32_t IMGFindText(const char* text, const char* pattern) {
    if (text == nullptr || pattern == nullptr) return failed(0, "no text or no pattern");
    if (*pattern == '\0') return 0;
    const char* found = std::strstr(text, pattern);
    if (found == nullptr) return 0;
    const std::size_t past = static_cast<std::size_t>(found - text) + std::strlen(pattern);
    return past > INT32_MAX ? 0 : static_cast<std::int32_t>(past);
}
