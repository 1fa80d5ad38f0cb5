#include "moire/img/writers.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include "moire/img/img_internal.h"
#include "moire/img/pnm.h"
#include "moire/img/reader_internal.h"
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

namespace {

// The block IMGToASCII fills for n pixels: the header, 12 characters a pixel, "}\n" and the
// NUL, with room to spare.
constexpr std::int64_t textBlock(std::int64_t n) {
    return 12 * n + n / 6 + 29;
}

// True when the text of a w × h image (within the module's sizes) fits the signed 32-bit size
// IMG text keeps to; otherwise false after one report.
bool textFits(std::int32_t w, std::int32_t h) {
    if (textBlock(std::int64_t{w} * h) <= INT32_MAX) return true;
    return failed(false, "a %d x %d image is too large for IMG text (over %d bytes)", w, h,
                  INT32_MAX);
}

}  // namespace

std::int64_t IMGTextLength(std::int32_t width, std::int32_t height) {
    if (!imageSizeAccepted(width, height) || !textFits(width, height)) return -1;
    if (width == 0 || height == 0) return sizeof kEmptyText - 1;
    const int header = std::snprintf(nullptr, 0, "IMG{\nP3\n%d %d\n255\n", width, height);
    return header + 12 * (std::int64_t{width} * height) + 2;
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
    if (!textFits(image->width, image->height)) return nullptr;
    const std::int64_t size = textBlock(n);
    auto* text = static_cast<char*>(ALLOCZeroed(static_cast<std::size_t>(size), 1));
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

// ---- reading IMG text ----

namespace {

// A mark of the header, found by a walk that restarts at the current character after a
// mismatch: exact (strstr's first match) for marks in which no prefix is also a suffix.
constexpr bool bordersFree(std::string_view mark) {
    for (std::size_t n = 1; n < mark.size(); ++n) {
        if (mark.substr(0, n) == mark.substr(mark.size() - n)) return false;
    }
    return true;
}

constexpr std::string_view kMarks[] = {"IMG", "{", "P3\n"};
static_assert(bordersFree(kMarks[0]) && bordersFree(kMarks[1]) && bordersFree(kMarks[2]));

enum class TextFault { none, noImg, noBrace, noP3, tooLong };

// The header as IMGToASCII writes it: "IMG", "{" and "P3\n" searched in turn, then the width at
// once, one separator, the height, one separator, the maximum value (ignored), one separator.
struct TextHeader {
    WrittenNumber width, height;
    TextFault fault = TextFault::none;
    bool whole = false;  // all three separators were there (the text did not end inside)
};

// Passes the text up to and including the first occurrence of mark; false when the text ends
// first or the search passes IMGPNMMaxHeaderBytes (fault then says which).
template <typename Text>
bool findMark(Text& in, std::string_view mark, TextFault missing, TextFault& fault) {
    for (std::size_t matched = 0; matched < mark.size();) {
        const int c = in.peek();
        if (c == kEnd || in.offset() > IMGPNMMaxHeaderBytes) {
            fault = c == kEnd ? missing : TextFault::tooLong;
            return false;
        }
        in.advance();
        matched = c == mark[matched] ? matched + 1 : (c == mark[0] ? 1 : 0);
    }
    return true;
}

// Digits at the reader, accumulated with saturation at INT32_MAX.
template <typename Text>
WrittenNumber readDigits(Text& in) {
    WrittenNumber number;
    for (int c = in.peek(); isDigit(c); c = in.peek()) {
        number.push(c - '0');
        in.advance();
    }
    return number;
}

// Passes the one separator character of the header, but never the text's end; false there.
template <typename Text>
bool skipSeparator(Text& in) {
    if (in.peek() == kEnd) return false;
    in.advance();
    return true;
}

template <typename Text>
void readTextHeader(Text& in, TextHeader& header) {
    const TextFault missing[] = {TextFault::noImg, TextFault::noBrace, TextFault::noP3};
    for (int i = 0; i < 3; ++i) {
        if (!findMark(in, kMarks[i], missing[i], header.fault)) return;
    }
    header.width = readDigits(in);
    bool whole = skipSeparator(in);
    header.height = readDigits(in);
    whole = skipSeparator(in) && whole;
    readDigits(in);  // the maximum value, ignored
    header.whole = skipSeparator(in) && whole;
}

bool textHeaderFailed(TextFault fault) {
    switch (fault) {
        case TextFault::noImg:
            return failed(false, "not IMG text: no \"IMG\" in it");
        case TextFault::noBrace:
            return failed(false, "not IMG text: no \"{\" after its \"IMG\"");
        case TextFault::noP3:
            return failed(false, "not IMG text: no \"P3\" line after its \"IMG{\"");
        case TextFault::tooLong:
            return failed(false, "no IMG text header in its first 1 MiB; not IMG text");
        case TextFault::none:
            break;
    }
    return true;
}

// Fewest characters the samples of a w × h image take: a digit and a separator a sample,
// less the last separator, as a plain PNM pixmap's.
std::int64_t leastTextBytes(std::int32_t w, std::int32_t h) {
    const std::int64_t count = std::int64_t{w} * h;
    return count == 0 ? 0 : 6 * count - 1;
}

// How many characters the text holds from the reader on, where that is known: up to the NUL
// in memory, looking no further than `need`; what is left of a regular file; -1 for a stream.
std::int64_t textLeft(MemoryBytes& in, std::int64_t need) {
    const auto* p = in.buffered();
    std::int64_t n = 0;
    while (n < need && p[n] != 0) ++n;
    return n;
}
std::int64_t textLeft(FileBytes& in, std::int64_t) {
    return in.left();
}

// A sample of the pixel text: characters up to the next digit are passed over, at most
// kMostBetweenSamples of them; 0 when the text ends first. False after one report.
template <typename Text>
bool readSample(Text& in, std::int32_t x, std::int32_t y, std::int32_t& value) {
    value = 0;
    int c = in.peek();
    for (std::int64_t passed = 0; c != kEnd && !isDigit(c); c = in.peek(), ++passed) {
        if (passed == kMostBetweenSamples) {
            return failed(false,
                          "the IMG text has more than %lld characters before a sample of pixel "
                          "(%d, %d)",
                          static_cast<long long>(kMostBetweenSamples), x, y);
        }
        in.pass();
    }
    Decimal number;
    for (; isDigit(c); c = in.peek()) {
        number.push(c - '0');
        in.pass();
    }
    value = number.value;
    return true;
}

// Row y of the pixels, which start at offset `start`, of a w × h image. Once the text has ended
// every further sample is 0, so the rest is black; unless the text, now that its end is known,
// proves far too short for the samples (its size was checked before where it was known, but a
// stream's, or a file's up to its first NUL, is known only now). False after one report: that,
// too many characters before a sample, or a read that failed.
template <typename Bytes>
bool textRow(Bytes& bytes, std::int32_t w, std::int32_t h, std::int64_t start, std::int32_t y,
             std::uint32_t* out) {
    TextView<Bytes> in(bytes, true);
    std::fill_n(out, w, 0u);
    std::int32_t x = 0;
    for (; x < w && in.peek() != kEnd; ++x) {
        std::int32_t r, g, b;
        if (!readSample(in, x, y, r) || !readSample(in, x, y, g) || !readSample(in, x, y, b)) {
            return false;
        }
        out[x] = rgb(r, g, b);
    }
    if (const int error = bytes.readError(); error != 0) {
        return failed(false, "cannot read the file: %s", std::strerror(error));
    }
    return x == w || rasterHeld(leastTextBytes(w, h), in.offset() - start, w, h);
}

}  // namespace

struct moire::img_internal::TextRows {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int64_t pixelStart = 0;  // offset of the first character after the header
    std::unique_ptr<FileBytes, moire::FreeWith<ALLOCDelete<FileBytes>>>
        file;                        // a stream's bytes (owned)
    MemoryBytes memory{nullptr, 0};  // or a text's
};

bool moire::img_internal::nextRow(TextRows& rows, std::int32_t y, std::uint32_t* out) {
    return rows.file ? textRow(*rows.file, rows.width, rows.height, rows.pixelStart, y, out)
                     : textRow(rows.memory, rows.width, rows.height, rows.pixelStart, y, out);
}

void moire::img_internal::freeState(TextRows* rows) {
    ALLOCDelete(rows);
}

namespace {

// Reads the header from in and checks the size it declares; its width and height into *w and
// *h. False after one report.
template <typename Bytes>
bool startText(Bytes& bytes, std::int32_t* w, std::int32_t* h) {
    TextView<Bytes> in(bytes, true);
    TextHeader header;
    readTextHeader(in, header);
    if (const int error = bytes.readError(); error != 0) {
        return failed(false, "cannot read the file: %s", std::strerror(error));
    }
    if (header.fault != TextFault::none) return textHeaderFailed(header.fault);
    for (const WrittenNumber* n : {&header.width, &header.height}) {
        if (n->number.saturated) {
            return failed(false, "the IMG text gives a %s of %s, beyond 2147483647",
                          n == &header.width ? "width" : "height", n->digits);
        }
    }
    *w = header.width.number.value;
    *h = header.height.number.value;
    if (!imageSizeAccepted(*w, *h)) return false;
    const std::int64_t need = leastTextBytes(*w, *h);
    return rasterHeld(need, textLeft(bytes, need), *w, *h);
}

template <typename Bytes>
IMGROWS* textRows(std::unique_ptr<TextRows, moire::FreeWith<ALLOCDelete<TextRows>>> rows,
                  Bytes& bytes) {
    std::int32_t width = 0, height = 0;
    if (!startText(bytes, &width, &height)) return nullptr;
    rows->width = width;
    rows->height = height;
    rows->pixelStart = bytes.offset();
    return newRows(rows.release(), width, height);
}

}  // namespace

IMGROWS* IMGTextRowsNew(const char* text) {
    if (text == nullptr) return failed<IMGROWS*>(nullptr, "no text");
    std::unique_ptr<TextRows, moire::FreeWith<ALLOCDelete<TextRows>>> rows(ALLOCNew<TextRows>());
    if (!rows) return failed<IMGROWS*>(nullptr, "out of memory for the reader");
    rows->memory = MemoryBytes(reinterpret_cast<const unsigned char*>(text), SIZE_MAX);
    MemoryBytes& bytes = rows->memory;
    return textRows(std::move(rows), bytes);
}

IMGROWS* IMGTextRowsRead(std::FILE* stream) {
    if (stream == nullptr) return failed<IMGROWS*>(nullptr, "no stream");
    std::unique_ptr<TextRows, moire::FreeWith<ALLOCDelete<TextRows>>> rows(ALLOCNew<TextRows>());
    if (rows) rows->file.reset(ALLOCNew<FileBytes>(stream));
    if (!rows || !rows->file) return failed<IMGROWS*>(nullptr, "out of memory for the reader");
    FileBytes& bytes = *rows->file;
    return textRows(std::move(rows), bytes);
}

IMG* IMGFromASCII(const char* text) {
    return IMGRowsImage(IMGTextRowsNew(text));
}

bool IMGParseTextHeader(const char* text, IMGTEXTHEADER* out) {
    if (text == nullptr || out == nullptr) return false;
    MemoryBytes bytes(reinterpret_cast<const unsigned char*>(text), SIZE_MAX);
    TextView<MemoryBytes> in(bytes, true);
    TextHeader header;
    readTextHeader(in, header);
    if (header.fault != TextFault::none || !header.whole) return false;
    if (header.width.number.saturated || header.height.number.saturated) return false;
    out->width = header.width.number.value;
    out->height = header.height.number.value;
    out->pixelStart = bytes.offset();
    return true;
}

std::int32_t IMGFindText(const char* text, const char* pattern) {
    if (text == nullptr || pattern == nullptr) return failed(0, "no text or no pattern");
    if (*pattern == '\0') return 0;
    const char* found = std::strstr(text, pattern);
    if (found == nullptr) return 0;
    const std::size_t past = static_cast<std::size_t>(found - text) + std::strlen(pattern);
    return past > INT32_MAX ? 0 : static_cast<std::int32_t>(past);
}
