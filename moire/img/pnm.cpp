#include "moire/img/pnm.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include <sys/stat.h>

#include "moire/img/img_internal.h"
#include "moire/util/alloc_internal.h"
#include "moire/util/budget.h"
#include "moire/util/owners.h"

using namespace moire::img_internal;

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

// Pixel builders over rgb (moire/img/img_internal.h): samples are not masked.
constexpr std::uint32_t grey(std::int32_t v) {
    return rgb(v, v, v);
}
constexpr std::uint32_t kWhite = 0x00FFFFFF;

// The largest maximum value a PNM sample can have, two bytes' worth.
constexpr std::int32_t kWidestMaxValue = 65535;

// A sample of data whose maximum value is above 255, brought to 0–255 rounded to nearest, as
// netpbm's `pamdepth 255` does; a sample above the maximum value (outside the format) is 255.
constexpr std::int32_t scaled(std::int64_t v, std::int32_t maxValue) {
    if (v >= maxValue) return 255;
    return static_cast<std::int32_t>((v * 255 + maxValue / 2) / maxValue);
}

static_assert(scaled(0, 65535) == 0 && scaled(65535, 65535) == 255 && scaled(70000, 65535) == 255);
static_assert(scaled(32768, 65535) == 128 && scaled(32767, 65535) == 127);
static_assert(scaled(1, 256) == 1 && scaled(128, 256) == 128 && scaled(2, 1023) == 0);
static_assert(scaled(INT32_MAX, 1000) == 255);

static_assert(grey(256) == 0x01010100u);
static_assert(grey(15) == 0x000F0F0Fu);
static_assert(grey(-1) == 0xFFFFFFFFu);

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

    // Bytes handed out so far.
    std::int64_t offset() const { return before_ + static_cast<std::int64_t>(pos_); }

    // Bytes already in the block, for the raw raster loops.
    const unsigned char* buffered() const { return block_ + pos_; }
    std::size_t bufferedCount() const { return end_ - pos_; }
    void skip(std::size_t n) { pos_ += n; }

    // The errno of a read that failed (a folder opened as a file, an I/O error), 0 while
    // every read has only reached the end.
    int readError() const { return readError_; }

  private:
    bool refill() {
        if (atEnd_) return false;
        before_ += static_cast<std::int64_t>(end_);
        end_ = std::fread(block_, 1, kBlockSize, file_);
        pos_ = 0;
        if (end_ == 0) {
            atEnd_ = true;
            if (std::ferror(file_)) readError_ = errno != 0 ? errno : EIO;
        }
        return end_ != 0;
    }

    std::FILE* file_;
    std::int64_t before_ = 0;  // bytes of the blocks before this one
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool atEnd_ = false;
    int readError_ = 0;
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
    std::int64_t offset() const { return static_cast<std::int64_t>(pos_); }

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
    std::int32_t maxValue = 0;  // as read (saturated); 0 when the header gives none
    bool sizeOverflow = false;  // width or height beyond INT32_MAX
    int badMagic = 0;           // the byte after a 'P' that is no magic number
};

enum class HeaderFault { none, empty, ended, noMagic, badMagic, tooLong, strayByte };

// The reason of a header fault, in words, into reason (for IMGLastError).
void describe(HeaderFault fault, const Header& header, char (&reason)[96]) {
    const char* text = "";
    switch (fault) {
        case HeaderFault::empty:
            text = "the data is empty";
            break;
        case HeaderFault::ended:
            text = "the data ends inside the PNM header";
            break;
        case HeaderFault::noMagic:
            text = "not a PNM image: no magic number P1 to P6";
            break;
        case HeaderFault::badMagic:
            if (header.badMagic > 0x20 && header.badMagic < 0x7F) {
                std::snprintf(reason, sizeof reason,
                              "not a PNM image the reader knows: P%c (it reads P1 to P6)",
                              header.badMagic);
                return;
            }
            text = "not a PNM image: 'P' is not followed by a digit 1 to 6";
            break;
        case HeaderFault::tooLong:
            text = "no complete PNM header in the first 1 MiB";
            break;
        case HeaderFault::strayByte:
            text = "not a PNM image: a stray byte where the magic number P1 to P6 should be";
            break;
        case HeaderFault::none:
            break;
    }
    std::snprintf(reason, sizeof reason, "%s", text);
}

// Reports a header fault with its reason; null.
IMG* headerFailed(HeaderFault fault, const Header& header) {
    char reason[96];
    describe(fault, header, reason);
    return failed<IMG*>(nullptr, "%s", reason);
}

// The header grammar of both readers. With inFile, the byte that ends a number is consumed
// (a file reader reads it and drops it); otherwise it stays to start the next token. Leaves the
// source just after the last header token. Names the fault when the header is invalid,
// incomplete or longer than IMGPNMMaxHeaderBytes.
template <typename Bytes>
HeaderFault readHeader(Bytes& in, bool inFile, Header& header) {
    unsigned seen = 0;
    // Every loop below consumes at least one byte per turn, so asking here and in the loops
    // that run over many bytes bounds the whole header.
    const auto tooLong = [&in] { return in.offset() > IMGPNMMaxHeaderBytes; };
    while (seen != kHeaderDone) {
        int c = in.peek();
        while (isHeaderSpace(c)) {
            if (tooLong()) return HeaderFault::tooLong;
            in.advance();
            c = in.peek();
        }
        if (c == kEnd) {
            if (in.offset() == 0) return HeaderFault::empty;
            const bool numbersOnly = seen == (kWidthSeen | kHeightSeen | kMaxSeen);
            return numbersOnly ? HeaderFault::noMagic : HeaderFault::ended;
        }
        if (tooLong()) return HeaderFault::tooLong;

        if (c == 'P' && !(seen & kMagicSeen)) {
            in.advance();
            int magic = in.peek();
            if (magic < '1' || magic > '6') {
                header.badMagic = magic;
                return HeaderFault::badMagic;
            }
            in.advance();
            header.magic = magic;
            seen |= kMagicSeen;
            if (isBitmap(magic)) seen |= kMaxSeen;
            continue;
        }
        if (c == '#') {
            while (c != kEnd && c != '\n') {
                if (tooLong()) return HeaderFault::tooLong;
                in.advance();
                c = in.peek();
            }
            if (c == kEnd) return HeaderFault::ended;
            in.advance();
            continue;
        }
        // In memory a non-digit is left in place, so with nothing left to fill it would be
        // met again forever.
        if (!inFile && seen == (kWidthSeen | kHeightSeen | kMaxSeen) && !isDigit(c)) {
            return HeaderFault::strayByte;
        }

        Decimal number;
        while (isDigit(c)) {
            if (tooLong()) return HeaderFault::tooLong;
            number.push(c - '0');
            in.advance();
            c = in.peek();
        }
        if (inFile) in.advance();

        if (!(seen & kWidthSeen)) {
            header.width = number.value;
            header.sizeOverflow |= number.saturated;
            seen |= kWidthSeen;
        } else if (!(seen & kHeightSeen)) {
            header.height = number.value;
            header.sizeOverflow |= number.saturated;
            seen |= kHeightSeen;
        } else if (!(seen & kMaxSeen)) {
            header.maxValue = number.value;
            seen |= kMaxSeen;
        }
    }
    return HeaderFault::none;
}

// True when the samples are two bytes, most significant first (raw), and are scaled to 0–255
// (raw and plain): a greymap or pixmap whose maximum value is above 255. Bitmaps have no
// maximum value, even when a number stands where it would be.
bool wideSamples(const Header& header) {
    return !isBitmap(header.magic) && header.maxValue > 255;
}

// True when the maximum value is beyond what two bytes hold, which no PNM data may have.
bool maxValueTooLarge(const Header& header) {
    return wideSamples(header) && header.maxValue > kWidestMaxValue;
}

// The memory reader's raster starts one byte after the last header token, unless that byte
// is the text's NUL, which is never passed.
void skipSeparator(MemoryBytes& in) {
    in.advance();
}

// The pixel count when the reader accepts the size; empty (the reader fails) otherwise.
std::optional<std::int32_t> acceptedCount(const Header& header) {
    if (header.width == 0 || header.height == 0 || header.sizeOverflow) return std::nullopt;
    if (maxValueTooLarge(header)) return std::nullopt;
    auto count = moire::CheckedCount(header.width, header.height, sizeof(std::uint32_t));
    if (!count || !BUDGETAllows(*count)) return std::nullopt;
    return count;
}

// Raster bytes from the header: exactly those of a raw raster (two a sample when the samples
// are wide; whole bytes a bitmap row), or the fewest a plain one can take (a digit and a
// separator a sample, less the last separator; a digit a pixel for P1). Both readers agree.
std::int64_t rawBytes(const Header& header) {
    const std::int64_t width = header.width;
    const std::int64_t count = width * header.height;
    const std::int64_t sampleBytes = wideSamples(header) ? 2 : 1;
    switch (header.magic) {
        case '6':
            return count * 3 * sampleBytes;
        case '5':
            return count * sampleBytes;
        case '4':
            return (width + 7) / 8 * header.height;
        default:
            return 0;
    }
}

std::int64_t leastBytes(const Header& header) {
    const std::int64_t count = std::int64_t{header.width} * header.height;
    switch (header.magic) {
        case '3':
            return 6 * count - 1;
        case '2':
            return 2 * count - 1;
        case '1':
            return count;
        default:
            return rawBytes(header);
    }
}

// True when the reader takes an image of the header's size; otherwise false after exactly
// one report with its reason. `remaining` is the number of bytes after the header when the
// reader knows it, or -1.
bool sizeAccepted(const Header& header, std::int64_t remaining) {
    if (header.width == 0 || header.height == 0) {
        return failed(false, "the image has a width or height of 0");
    }
    if (header.sizeOverflow) {
        return failed(false, "the PNM header gives a width or height beyond 2147483647");
    }
    if (maxValueTooLarge(header)) {
        return failed(false, "the PNM header gives a maximum value of %d, beyond %d",
                      header.maxValue, kWidestMaxValue);
    }
    const std::int64_t count = std::int64_t{header.width} * header.height;
    if (!BUDGETAllows(count)) {
        return failed(false, "image of %d x %d pixels exceeds the pixel budget of %lld",
                      header.width, header.height, static_cast<long long>(BUDGETPixels()));
    }
    if (remaining >= 0) {
        const std::int64_t need = leastBytes(header);
        if (IMGPNMFarTooShort(need, remaining)) {
            return failed(false, "the data holds %lld bytes of a %d x %d raster that needs %lld",
                          static_cast<long long>(remaining), header.width, header.height,
                          static_cast<long long>(need));
        }
    }
    return imageSizeAccepted(header.width, header.height);
}

// A raw raster of two-byte samples (most significant first), `channels` a pixel, scaled to
// 0–255, from next() (a byte, or kEnd past the end of the data). A pixel any of whose bytes
// lies past the end has every bit set, as with one-byte samples: once one byte is missing all
// later ones are, so its last sample is kEnd.
template <typename NextByte>
void wideRaw(NextByte next, std::uint32_t* out, std::size_t count, int channels,
             std::int32_t maxValue) {
    for (std::size_t i = 0; i < count; ++i) {
        std::int32_t s[3] = {0, 0, 0};
        for (int c = 0; c < channels; ++c) {
            const int high = next();
            const int low = next();
            s[c] = low == kEnd ? kEnd : scaled((high << 8) | low, maxValue);
        }
        out[i] = channels == 3 ? rgb(s[0], s[1], s[2]) : grey(s[0]);
        if (s[channels - 1] == kEnd) {
            std::fill(out + i, out + count, rgb(kEnd, kEnd, kEnd));
            return;
        }
    }
}

// A plain bitmap pixel, in a file as in memory: bytes up to the first digit are passed over,
// and that one digit is the pixel and is consumed, so digits written with or without
// separators are a pixel each. kEnd when the data ends first.
template <typename Bytes>
int bitmapDigit(Bytes& in) {
    int c = in.peek();
    while (c != kEnd && !isDigit(c)) {
        in.advance();
        c = in.peek();
    }
    in.advance();
    return c;
}

// ---- file raster ----

// A text sample from a file: bytes up to the first digit are passed over, the digits
// accumulate, and the byte that ends them is consumed. 0 when the file ends first.
std::int32_t fileSample(FileBytes& in) {
    int c = in.get();
    while (c != kEnd && !isDigit(c)) c = in.get();
    Decimal number;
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

// One row of a raw bitmap: each row starts on a fresh byte; the unused bits of its last byte
// are skipped.
void fileRawBitmapRow(FileBytes& in, std::uint32_t* out, std::int32_t width) {
    int byte = 0;
    for (std::int32_t x = 0; x < width; ++x) {
        if (x % 8 == 0) byte = in.get();
        out[x] = (byte & (1 << (7 - x % 8))) ? kWhite : 0;
    }
}

// Plain rasters: once the file is exhausted every further sample is 0, so the rest of the
// row is black. A maximum value above 255 scales the samples.
void filePlainRow(FileBytes& in, std::uint32_t* out, std::size_t count, const Header& header) {
    const bool wide = wideSamples(header);
    const auto sample = [&in, wide, &header] {
        const std::int32_t v = fileSample(in);
        return wide ? scaled(v, header.maxValue) : v;
    };
    std::fill_n(out, count, 0u);
    for (std::size_t i = 0; i < count && !in.exhausted(); ++i) {
        if (header.magic == '3') {
            std::int32_t r = sample();
            std::int32_t g = sample();
            std::int32_t b = sample();
            out[i] = rgb(r, g, b);
        } else if (header.magic == '2') {
            out[i] = grey(sample());
        } else {
            const int digit = bitmapDigit(in);
            if (digit != kEnd && digit != '0') out[i] = kWhite;
        }
    }
}

// The next row of the raster, width pixels, into out. Rows are read in order; a row past the
// end of the file reads as a cut raster reads (see pnm.h).
void readFileRow(FileBytes& in, std::uint32_t* out, const Header& header) {
    const auto width = static_cast<std::size_t>(header.width);
    switch (header.magic) {
        case '6':
        case '5':
            if (wideSamples(header)) {
                wideRaw([&in] { return in.get(); }, out, width, header.magic == '6' ? 3 : 1,
                        header.maxValue);
            } else if (header.magic == '6') {
                fileRawPixmap(in, out, width);
            } else {
                fileRawGreymap(in, out, width);
            }
            break;
        case '4':
            fileRawBitmapRow(in, out, header.width);
            break;
        default:
            filePlainRow(in, out, width, header);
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
    Decimal number;
    while (isDigit(c)) {
        number.push(c - '0');
        in.advance();
        c = in.peek();
    }
    return number.value;
}

// The next row of a plain raster in memory. Once the text has ended every further sample is
// 0, so the rest of the row is black.
void memoryPlainRow(MemoryBytes& in, std::uint32_t* out, std::size_t count, const Header& header) {
    const int magic = header.magic;
    const bool wide = wideSamples(header);
    const auto sample = [&in, wide, &header] {
        const std::int32_t v = memorySample(in);
        return wide ? scaled(v, header.maxValue) : v;
    };
    std::fill_n(out, count, 0u);
    for (std::size_t i = 0; i < count && in.peek() != kEnd; ++i) {
        if (magic == '1') {
            const int digit = bitmapDigit(in);
            if (digit == kEnd) return;
            if (digit != '0') out[i] = kWhite;
        } else if (magic == '2') {
            out[i] = grey(sample());
        } else {
            std::int32_t r = sample();
            std::int32_t g = sample();
            std::int32_t b = sample();
            out[i] = rgb(r, g, b);
        }
    }
}

// Row y of a raw raster in memory, of which `available` bytes are there (SIZE_MAX: the caller
// supplies all of it). Bytes past the available ones read as -1, as past the end of a file:
// pixels built from them have every bit set that their shifts reach, P4 pixels turn white.
void memoryRawRow(const unsigned char* p, std::size_t available, std::size_t y, std::uint32_t* out,
                  const Header& header) {
    const int magic = header.magic;
    const auto width = static_cast<std::size_t>(header.width);
    const bool wide = wideSamples(header);
    // Where the row starts and how many of its bytes are there.
    const std::size_t rowBytes = magic == '4'   ? (width + 7) / 8
                                 : magic == '6' ? width * 3 * (wide ? 2 : 1)
                                                : width * (wide ? 2 : 1);
    const std::size_t start = y * rowBytes;
    p += std::min(start, available == SIZE_MAX ? start : available);
    const std::size_t have =
        available == SIZE_MAX ? SIZE_MAX : available - std::min(start, available);
    const auto byte = [p, have](std::size_t i) { return i < have ? int{p[i]} : kEnd; };
    if (wide) {
        std::size_t next = 0;
        wideRaw([&] { return byte(next++); }, out, width, magic == '6' ? 3 : 1, header.maxValue);
    } else if (magic == '6') {
        const std::size_t whole = std::min(width, have / 3);
        for (std::size_t i = 0; i < whole; ++i) out[i] = rgb(p[3 * i], p[3 * i + 1], p[3 * i + 2]);
        if (whole < width) {
            // At most one pixel has some of its bytes; every later one has none.
            out[whole] = rgb(byte(3 * whole), byte(3 * whole + 1), byte(3 * whole + 2));
            std::fill(out + whole + 1, out + width, rgb(kEnd, kEnd, kEnd));
        }
    } else if (magic == '5') {
        const std::size_t whole = std::min(width, have);
        for (std::size_t i = 0; i < whole; ++i) out[i] = grey(p[i]);
        std::fill(out + whole, out + width, grey(kEnd));
    } else {
        // Each row starts on a fresh byte; the unused bits of a row's last byte are skipped.
        for (std::size_t x = 0; x < width; ++x) {
            out[x] = (byte(x / 8) & (0x80 >> (x % 8))) ? kWhite : 0;
        }
    }
}

// Bytes of a regular file from `offset` to its end, or -1 when the file is not a regular one
// (a pipe, a device) or cannot be sized.
std::int64_t remainingInFile(std::FILE* file, std::int64_t offset) {
    struct stat info;
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
    return std::max<std::int64_t>(static_cast<std::int64_t>(info.st_size) - offset, 0);
}

}  // namespace

IMG* IMGLoadPNM(const char* fileName) {
    if (fileName == nullptr) return failed<IMG*>(nullptr, "no file name");
    moire::FileOwner file(std::fopen(fileName, "rb"));
    if (!file) return failed<IMG*>(nullptr, "cannot open the file: %s", std::strerror(errno));
    // The reader reads whole blocks itself; a second buffer inside the stream would only
    // copy every byte once more.
    std::setvbuf(file.get(), nullptr, _IONBF, 0);
    return IMGReadPNM(file.get());
}

struct IMGPNMROWS {
    std::int32_t width = 0;
    std::int32_t height = 0;
    Header header;
    std::int32_t next = 0;  // the row read next
    // The file's bytes, for the file reader.
    std::unique_ptr<FileBytes, moire::FreeWith<ALLOCDelete<FileBytes>>> file;
    // For the memory reader: a plain raster's text, or a raw raster's first byte and how many
    // of its bytes there are (SIZE_MAX: as many as it needs).
    MemoryBytes text{nullptr, 0, true};
    const unsigned char* raster = nullptr;
    std::size_t available = 0;
};

namespace {

// Rows being made, released through IMGPNMRowsFree if they are not handed out.
using RowsOwner = std::unique_ptr<IMGPNMROWS, moire::FreeAt<IMGPNMRowsFree>>;

// The memory reader's rows over `length` bytes, of which the caller vouches for every raw
// raster byte when `sized` is false; null after one report.
IMGPNMROWS* memoryRows(const unsigned char* data, std::size_t length, bool sized) {
    if (data == nullptr) return failed<IMGPNMROWS*>(nullptr, "no data");
    RowsOwner rows(ALLOCNew<IMGPNMROWS>());
    if (!rows) return failed<IMGPNMROWS*>(nullptr, "out of memory for the reader");
    MemoryBytes in(data, length, true);
    Header& header = rows->header;
    if (HeaderFault fault = readHeader(in, false, header); fault != HeaderFault::none) {
        if (fault == HeaderFault::empty && length > 0 && data[0] == 0) {
            return failed<IMGPNMROWS*>(nullptr,
                                       "the data begins with a NUL byte, which ends it in memory");
        }
        headerFailed(fault, header);
        return nullptr;
    }
    skipSeparator(in);
    const std::size_t start = static_cast<std::size_t>(in.offset());
    const std::size_t available = sized ? length - start : SIZE_MAX;
    if (!sizeAccepted(header, sized ? static_cast<std::int64_t>(available) : -1)) return nullptr;
    rows->width = header.width;
    rows->height = header.height;
    rows->text = in;
    rows->raster = data + start;
    rows->available = available;
    return rows.release();
}

// An image filled from rows, which it frees; null after one report.
IMG* imageFromRows(IMGPNMROWS* rows) {
    if (rows == nullptr) return nullptr;
    IMG* image = IMGNewSized(rows->width, rows->height);
    if (image != nullptr) {
        for (std::int32_t y = 0; y < rows->height; ++y) {
            IMGPNMRowsNext(rows, image->pixels + moire::RowMajorIndex(0, y, rows->width));
        }
    }
    IMGPNMRowsFree(&rows);
    return image;
}

}  // namespace

IMGPNMROWS* IMGPNMRowsNew(std::FILE* file) {
    if (file == nullptr) return failed<IMGPNMROWS*>(nullptr, "no stream");
    // Where the data starts in the file, for the bytes that remain after the header.
    const long start = std::ftell(file);
    RowsOwner rows(ALLOCNew<IMGPNMROWS>());
    if (rows) rows->file.reset(ALLOCNew<FileBytes>(file));
    if (!rows || !rows->file) return failed<IMGPNMROWS*>(nullptr, "out of memory for the reader");
    Header& header = rows->header;
    if (HeaderFault fault = readHeader(*rows->file, true, header); fault != HeaderFault::none) {
        // A header cut short by a failed read is the read's fault, not the data's.
        if (const int error = rows->file->readError(); error != 0) {
            return failed<IMGPNMROWS*>(nullptr, "cannot read the file: %s", std::strerror(error));
        }
        headerFailed(fault, header);
        return nullptr;
    }
    const std::int64_t offset = (start > 0 ? std::int64_t{start} : 0) + rows->file->offset();
    if (!sizeAccepted(header, remainingInFile(file, offset))) return nullptr;
    rows->width = header.width;
    rows->height = header.height;
    return rows.release();
}

IMGPNMROWS* IMGPNMRowsParse(const unsigned char* data, std::size_t length) {
    return memoryRows(data, length, true);
}

std::int32_t IMGPNMRowsWidth(const IMGPNMROWS* rows) {
    return rows->width;
}

std::int32_t IMGPNMRowsHeight(const IMGPNMROWS* rows) {
    return rows->height;
}

void IMGPNMRowsNext(IMGPNMROWS* rows, std::uint32_t* out) {
    const std::int32_t y = rows->next;
    if (rows->next < INT32_MAX) ++rows->next;
    if (rows->file) {
        readFileRow(*rows->file, out, rows->header);
    } else if (rows->header.magic >= '4') {
        memoryRawRow(rows->raster, rows->available, static_cast<std::size_t>(y), out, rows->header);
    } else {
        memoryPlainRow(rows->text, out, static_cast<std::size_t>(rows->width), rows->header);
    }
}

void IMGPNMRowsFree(IMGPNMROWS** rows) {
    if (rows == nullptr) return;
    ALLOCDelete(*rows);
    *rows = nullptr;
}

IMG* IMGReadPNM(std::FILE* file) {
    return imageFromRows(IMGPNMRowsNew(file));
}

IMG* IMGParsePNM(const unsigned char* data) {
    return imageFromRows(memoryRows(data, SIZE_MAX, false));
}

IMG* IMGParsePNMSized(const unsigned char* data, std::size_t length) {
    return imageFromRows(memoryRows(data, length, true));
}

bool IMGParsePNMHeader(const unsigned char* data, std::size_t length, bool asFile,
                       IMGPNMHeader* out) {
    if (data == nullptr || out == nullptr) return false;
    MemoryBytes in(data, length, !asFile);
    Header header;
    if (readHeader(in, asFile, header) != HeaderFault::none) return false;
    if (!asFile) skipSeparator(in);
    if (!acceptedCount(header)) return false;
    out->magic = header.magic;
    out->width = header.width;
    out->height = header.height;
    out->rasterStart = in.offset();
    out->rasterBytes = rawBytes(header);
    out->leastRasterBytes = leastBytes(header);
    return true;
}
