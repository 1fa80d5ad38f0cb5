#include "img/pnm.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "util/checked.h"

namespace {

constexpr int kEnd = -1;  // what a byte source yields once its data is exhausted

constexpr unsigned kMagicSeen = 1;
constexpr unsigned kWidthSeen = 2;
constexpr unsigned kHeightSeen = 4;
constexpr unsigned kMaxSeen = 8;  // or not needed: bitmaps carry no maximum value
constexpr unsigned kHeaderDone = kMagicSeen | kWidthSeen | kHeightSeen | kMaxSeen;

// Block size of the file reader: big enough that a large raster costs few reads, small
// enough to be the reader's only memory besides the image. The fuzz build makes it tiny, so
// that inputs of a few hundred bytes already split pixels and tokens across refills.
#ifndef MOIRE_PNM_BLOCK_SIZE
#define MOIRE_PNM_BLOCK_SIZE 65536
#endif
constexpr std::size_t kBlockSize = MOIRE_PNM_BLOCK_SIZE;
static_assert(kBlockSize > 0);

constexpr bool isDigit(int c) {
    return c >= '0' && c <= '9';
}

// Header white space: control characters, space, DEL and every byte with the top bit set.
constexpr bool isHeaderSpace(int c) {
    return c != kEnd && (c <= 0x20 || c >= 0x7F);
}

static_assert(isHeaderSpace(0x00) && isHeaderSpace(' ') && isHeaderSpace(0x7F) &&
              isHeaderSpace(0xFF) && !isHeaderSpace('!') && !isHeaderSpace('~') &&
              !isHeaderSpace(kEnd));

constexpr bool isBitmap(int magic) {
    return magic == '1' || magic == '4';
}

// value × 10 + digit, stopped at INT32_MAX rather than wrapping: a long run of digits with a
// non-zero digit anywhere must not come out as 0 or negative.
struct Accumulator {
    std::int32_t value = 0;
    bool saturated = false;

    constexpr void push(int digit) {
        if (value > (INT32_MAX - digit) / 10) {
            value = INT32_MAX;
            saturated = true;
        } else {
            value = value * 10 + digit;
        }
    }
};

static_assert([] {
    Accumulator a;
    for (char c : {'2', '1', '4', '7', '4', '8', '3', '6', '4', '7'}) a.push(c - '0');
    if (a.value != INT32_MAX || a.saturated) return false;
    a.push(0);
    return a.value == INT32_MAX && a.saturated;
}());

// Pixel builders. Samples are not masked; unsigned arithmetic gives the two's complement
// result of the signed formulas, so a sample of -1 (a file byte past the end) sets every bit
// its shift reaches.
constexpr std::uint32_t rgb(std::int32_t r, std::int32_t g, std::int32_t b) {
    return (static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(g) << 8) |
           static_cast<std::uint32_t>(b);
}
constexpr std::uint32_t grey(std::int32_t v) {
    return rgb(v, v, v);
}
constexpr std::uint32_t kWhite = 0x00FFFFFF;

static_assert(grey(256) == 0x01010100u);
static_assert(grey(15) == 0x000F0F0Fu);
static_assert(grey(-1) == 0xFFFFFFFFu);
static_assert(rgb(255, 0, -1) == 0xFFFFFFFFu);
static_assert(rgb(1, 2, 3) == 0x00010203u);

// A buffered byte stream over an open file: peek/advance like a pointer, -1 at the end.
class FileBytes {
  public:
    explicit FileBytes(std::FILE* file) : file_(file) {}
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    int peek() {
        if (pos_ == end_ && !refill()) return kEnd;
        return block_[pos_];
    }
    void advance() {
        if (pos_ < end_) ++pos_;
    }
    int get() {
        int c = peek();
        advance();
        return c;
    }
    // True once every byte of the file has been handed out.
    bool exhausted() { return peek() == kEnd; }

    // Bytes already in the block, for the raw raster loops.
    const unsigned char* buffered() const { return block_ + pos_; }
    std::size_t bufferedCount() const { return end_ - pos_; }
    void skip(std::size_t n) { pos_ += n; }

  private:
    bool refill() {
        if (atEnd_) return false;
        end_ = std::fread(block_, 1, kBlockSize, file_);
        pos_ = 0;
        if (end_ == 0) atEnd_ = true;
        return end_ != 0;
    }

    std::FILE* file_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool atEnd_ = false;
    unsigned char block_[kBlockSize];
};

// A byte stream over memory. The text ends at `length` and, for the memory grammar, at the
// first NUL byte, which is never passed.
class MemoryBytes {
  public:
    MemoryBytes(const unsigned char* data, std::size_t length, bool nulEnds)
        : data_(data), length_(length), nulEnds_(nulEnds) {}

    int peek() const {
        if (pos_ >= length_) return kEnd;
        int c = data_[pos_];
        return (c == 0 && nulEnds_) ? kEnd : c;
    }
    void advance() {
        if (peek() != kEnd) ++pos_;
    }
    std::size_t offset() const { return pos_; }

  private:
    const unsigned char* data_;
    std::size_t length_;
    bool nulEnds_;
    std::size_t pos_ = 0;
};

struct Header {
    int magic = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool sizeOverflow = false;  // width, height or rounded width beyond INT32_MAX
};

// The header grammar of both readers. With inFile, the byte that ends a number is consumed
// (a file reader reads it and drops it); otherwise it stays to start the next token, and the
// width of a bitmap is rounded up to a multiple of 8 when the magic came first. Leaves the
// source just after the last header token. False when the header is invalid or incomplete.
template <typename Bytes>
bool readHeader(Bytes& in, bool inFile, Header& header) {
    unsigned seen = 0;
    while (seen != kHeaderDone) {
        int c = in.peek();
        while (isHeaderSpace(c)) {
            in.advance();
            c = in.peek();
        }
        if (c == kEnd) return false;

        if (c == 'P' && !(seen & kMagicSeen)) {
            in.advance();
            int magic = in.peek();
            if (magic < '1' || magic > '6') return false;
            in.advance();
            header.magic = magic;
            seen |= kMagicSeen;
            if (isBitmap(magic)) seen |= kMaxSeen;
            continue;
        }
        if (c == '#') {
            while (c != kEnd && c != '\n') {
                in.advance();
                c = in.peek();
            }
            if (c == kEnd) return false;
            in.advance();
            continue;
        }
        // In memory a non-digit is left in place, so with nothing left to fill it would be
        // met again forever.
        if (!inFile && seen == (kWidthSeen | kHeightSeen | kMaxSeen) && !isDigit(c)) {
            return false;
        }

        Accumulator number;
        while (isDigit(c)) {
            number.push(c - '0');
            in.advance();
            c = in.peek();
        }
        if (inFile) in.advance();

        if (!(seen & kWidthSeen)) {
            std::int64_t width = number.value;
            if (!inFile && (seen & kMagicSeen) && isBitmap(header.magic)) {
                width = (width + 7) / 8 * 8;
            }
            header.sizeOverflow |= number.saturated || width > INT32_MAX;
            header.width = static_cast<std::int32_t>(std::min<std::int64_t>(width, INT32_MAX));
            seen |= kWidthSeen;
        } else if (!(seen & kHeightSeen)) {
            header.height = number.value;
            header.sizeOverflow |= number.saturated;
            seen |= kHeightSeen;
        } else if (!(seen & kMaxSeen)) {
            seen |= kMaxSeen;  // the maximum value is read and never used
        }
    }
    return true;
}

// The memory reader's raster starts one byte after the last header token, unless that byte
// is the text's NUL, which is never passed.
void skipSeparator(MemoryBytes& in) {
    in.advance();
}

// The pixel count when the reader accepts the size; empty (the reader fails) otherwise.
std::optional<std::int32_t> acceptedCount(const Header& header) {
    if (header.width == 0 || header.height == 0 || header.sizeOverflow) return std::nullopt;
    return CheckedCount(header.width, header.height, sizeof(std::uint32_t));
}

// A black image of the header's size, or null after exactly one report.
IMG* makeImage(const Header& header) {
    if (header.width == 0 || header.height == 0 || header.sizeOverflow) {
        IMGError();
        return nullptr;
    }
    IMG* image = IMGNew();
    if (image == nullptr) return nullptr;
    IMGSetSize(image, header.width, header.height);
    if (image->pixels == nullptr) {
        IMGFree(&image);
        IMGError();
        return nullptr;
    }
    return image;
}

std::size_t pixelCount(const IMG* image) {
    return static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height);
}

// ---- file raster ----

// A text sample from a file: bytes up to the first digit are passed over, the digits
// accumulate, and the byte that ends them is consumed. 0 when the file ends first.
std::int32_t fileSample(FileBytes& in) {
    int c = in.get();
    while (c != kEnd && !isDigit(c)) c = in.get();
    Accumulator number;
    while (isDigit(c)) {
        number.push(c - '0');
        c = in.get();
    }
    return number.value;
}

void fileRawPixmap(FileBytes& in, std::uint32_t* out, std::size_t count) {
    while (count > 0) {
        std::size_t whole = std::min(in.bufferedCount() / 3, count);
        if (whole == 0) {
            // Fewer than three bytes left in the block: this pixel straddles two blocks or
            // the end of the file.
            if (in.exhausted()) {
                std::fill_n(out, count, rgb(kEnd, kEnd, kEnd));
                return;
            }
            int r = in.get();
            int g = in.get();
            int b = in.get();
            *out++ = rgb(r, g, b);
            --count;
            continue;
        }
        const unsigned char* p = in.buffered();
        for (std::size_t i = 0; i < whole; ++i, p += 3) out[i] = rgb(p[0], p[1], p[2]);
        in.skip(whole * 3);
        out += whole;
        count -= whole;
    }
}

void fileRawGreymap(FileBytes& in, std::uint32_t* out, std::size_t count) {
    while (count > 0) {
        if (in.exhausted()) {
            std::fill_n(out, count, grey(kEnd));
            return;
        }
        std::size_t whole = std::min(in.bufferedCount(), count);
        const unsigned char* p = in.buffered();
        for (std::size_t i = 0; i < whole; ++i) out[i] = grey(p[i]);
        in.skip(whole);
        out += whole;
        count -= whole;
    }
}

// Each row starts on a fresh byte; the unused bits of a row's last byte are skipped.
void fileRawBitmap(FileBytes& in, IMG* image) {
    std::uint32_t* out = image->pixels;
    for (std::int32_t y = 0; y < image->height; ++y) {
        int byte = 0;
        for (std::int32_t x = 0; x < image->width; ++x) {
            if (x % 8 == 0) byte = in.get();
            if (byte & (1 << (7 - x % 8))) *out = kWhite;
            ++out;
        }
    }
}

// Plain rasters: once the file is exhausted every further sample is 0 and the pixels are
// already black, so the loop may stop there.
void filePlain(FileBytes& in, IMG* image, int magic) {
    const std::size_t count = pixelCount(image);
    for (std::size_t i = 0; i < count; ++i) {
        if (magic == '3') {
            std::int32_t r = fileSample(in);
            std::int32_t g = fileSample(in);
            std::int32_t b = fileSample(in);
            image->pixels[i] = rgb(r, g, b);
        } else {
            std::int32_t v = fileSample(in);
            image->pixels[i] = magic == '2' ? grey(v) : (v != 0 ? kWhite : 0);
        }
        if (in.exhausted()) return;
    }
}

void readFileRaster(FileBytes& in, IMG* image, int magic) {
    switch (magic) {
        case '6':
            fileRawPixmap(in, image->pixels, pixelCount(image));
            break;
        case '5':
            fileRawGreymap(in, image->pixels, pixelCount(image));
            break;
        case '4':
            fileRawBitmap(in, image);
            break;
        default:
            filePlain(in, image, magic);
            break;
    }
}

// ---- memory raster ----

// A text sample in memory: like the file's, but the byte that ends it stays in place.
std::int32_t memorySample(MemoryBytes& in) {
    int c = in.peek();
    while (c != kEnd && !isDigit(c)) {
        in.advance();
        c = in.peek();
    }
    Accumulator number;
    while (isDigit(c)) {
        number.push(c - '0');
        in.advance();
        c = in.peek();
    }
    return number.value;
}

void memoryPlain(MemoryBytes& in, IMG* image, int magic) {
    const std::size_t count = pixelCount(image);
    for (std::size_t i = 0; i < count; ++i) {
        if (magic == '1') {
            int c = in.peek();
            while (c != kEnd && !isDigit(c)) {
                in.advance();
                c = in.peek();
            }
            if (c == kEnd) return;
            if (c != '0') image->pixels[i] = kWhite;
            in.advance();
        } else if (magic == '2') {
            image->pixels[i] = grey(memorySample(in));
        } else {
            std::int32_t r = memorySample(in);
            std::int32_t g = memorySample(in);
            std::int32_t b = memorySample(in);
            image->pixels[i] = rgb(r, g, b);
        }
        if (in.peek() == kEnd) return;
    }
}

// Raw rasters in memory have no end the parser can see; the caller supplies all of it.
void memoryRaw(const unsigned char* p, IMG* image, int magic) {
    std::uint32_t* out = image->pixels;
    const std::size_t count = pixelCount(image);
    if (magic == '6') {
        for (std::size_t i = 0; i < count; ++i, p += 3) out[i] = rgb(p[0], p[1], p[2]);
    } else if (magic == '5') {
        for (std::size_t i = 0; i < count; ++i) out[i] = grey(p[i]);
    } else {
        // One bit stream over the whole raster; rows begin on a fresh byte only when the
        // width is a multiple of 8.
        for (std::size_t i = 0; i < count; ++i) {
            if (p[i / 8] & (0x80u >> (i % 8))) out[i] = kWhite;
        }
    }
}

std::int64_t rawBytes(int magic, std::int64_t width, std::int64_t height, bool inFile) {
    const std::int64_t count = width * height;
    switch (magic) {
        case '6':
            return count * 3;
        case '5':
            return count;
        case '4':
            return inFile ? (width + 7) / 8 * height : (count + 7) / 8;
        default:
            return 0;
    }
}

}  // namespace

IMG* IMGLoadPNM(const char* fileName) {
    if (fileName == nullptr) {
        IMGError();
        return nullptr;
    }
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> file(std::fopen(fileName, "rb"));
    if (!file) {
        IMGError();
        return nullptr;
    }
    // The reader reads whole blocks itself; a second buffer inside the stream would only
    // copy every byte once more.
    std::setvbuf(file.get(), nullptr, _IONBF, 0);
    std::unique_ptr<FileBytes> in(new (std::nothrow) FileBytes(file.get()));
    if (!in) {
        IMGError();
        return nullptr;
    }

    Header header;
    if (!readHeader(*in, true, header)) {
        IMGError();
        return nullptr;
    }
    IMG* image = makeImage(header);
    if (image == nullptr) return nullptr;
    readFileRaster(*in, image, header.magic);
    return image;
}

IMG* IMGParsePNM(const unsigned char* data) {
    if (data == nullptr) {
        IMGError();
        return nullptr;
    }
    MemoryBytes in(data, SIZE_MAX, true);
    Header header;
    if (!readHeader(in, false, header)) {
        IMGError();
        return nullptr;
    }
    skipSeparator(in);
    IMG* image = makeImage(header);
    if (image == nullptr) return nullptr;
    if (header.magic >= '4') {
        memoryRaw(data + in.offset(), image, header.magic);
    } else {
        memoryPlain(in, image, header.magic);
    }
    return image;
}

bool IMGParsePNMHeader(const unsigned char* data, std::size_t length, bool asFile,
                       IMGPNMHeader* out) {
    if (data == nullptr || out == nullptr) return false;
    MemoryBytes in(data, length, !asFile);
    Header header;
    if (!readHeader(in, asFile, header)) return false;
    if (!asFile) skipSeparator(in);
    if (!acceptedCount(header)) return false;
    out->magic = header.magic;
    out->width = header.width;
    out->height = header.height;
    out->rasterStart = static_cast<std::int64_t>(in.offset());
    out->rasterBytes = rawBytes(header.magic, header.width, header.height, asFile);
    return true;
}
