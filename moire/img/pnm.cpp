#include "moire/img/pnm.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "moire/img/img_internal.h"
#include "moire/img/reader_internal.h"
#include "moire/util/alloc_internal.h"
#include "moire/util/owners.h"

using namespace moire::img_internal;

namespace {

constexpr unsigned kMagicSeen = 1;
constexpr unsigned kWidthSeen = 2;
constexpr unsigned kHeightSeen = 4;
constexpr unsigned kMaxSeen = 8;  // or not needed: bitmaps carry no maximum value
constexpr unsigned kHeaderDone = kMagicSeen | kWidthSeen | kHeightSeen | kMaxSeen;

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

// ---- the header ----

struct Header {
    int magic = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t maxValue = 0;  // as read (saturated); 0 when the header gives none
    WrittenNumber written[3];   // width, height and maximum value as the data writes them
    int badMagic = 0;           // the byte after a 'P' that is no magic number
    char token[24] = "";        // a token that is no number, as the data writes it
};

enum class HeaderFault { none, empty, ended, noMagic, badMagic, tooLong, notPnm, notNumber };

// Reports a header fault with its reason; false.
bool headerFailed(HeaderFault fault, const Header& header) {
    switch (fault) {
        case HeaderFault::empty:
            return failed(false, "the data is empty");
        case HeaderFault::ended:
            return failed(false, "the data ends inside the PNM header");
        case HeaderFault::noMagic:
            return failed(false, "not a PNM image: no magic number P1 to P6");
        case HeaderFault::badMagic:
            if (header.badMagic > 0x20 && header.badMagic < 0x7F) {
                return failed(false, "not a PNM image the reader knows: P%c (it reads P1 to P6)",
                              header.badMagic);
            }
            return failed(false, "not a PNM image: 'P' is not followed by a digit 1 to 6");
        case HeaderFault::tooLong:
            return failed(false, "no complete PNM header in the first 1 MiB");
        case HeaderFault::notPnm:
            return failed(false, "not a PNM image: it begins with '%s', not P1 to P6",
                          header.token);
        case HeaderFault::notNumber:
            return failed(false, "the PNM header has '%s' where a number should be", header.token);
        case HeaderFault::none:
            break;
    }
    return true;
}

// The token at the reader, up to white space or a comment, into token (quoted by a reason).
template <typename Text>
void quoteToken(Text& in, char (&token)[24]) {
    int n = 0;
    for (int c = in.peek(); c != kEnd && !isPnmSpace(c) && c != '#'; c = in.peek()) {
        if (n == 20) {
            std::memcpy(token + n, "...", 3);
            return;
        }
        token[n++] = static_cast<char>(c);
        in.advance();
    }
}

// The header grammar of both readers, over a text view. With inFile, a byte that ends a number
// (other than a comment's '#') is consumed, as a file reader reads it and drops it; otherwise it
// stays to start the next token. A comment may follow any token directly. Leaves the reader at
// the first raster byte: after the last header number, past the byte that ends it, or past a
// comment that follows it directly with the comment's line end; after a magic that comes last,
// in a file at the very next byte, in memory one byte further. Names the fault when the header
// is invalid, incomplete or longer than IMGPNMMaxHeaderBytes.
template <typename Text>
HeaderFault readHeader(Text& in, bool inFile, Header& header) {
    unsigned seen = 0;
    bool commentEndsLast = false;  // the last token is a number with a comment right after it
    // Every loop below consumes at least one byte per turn, so asking here and in the loops
    // that run over many bytes bounds the whole header.
    const auto tooLong = [&in] { return in.offset() > IMGPNMMaxHeaderBytes; };
    const auto comment = [&in] {
        switch (skipComment(in, IMGPNMMaxHeaderBytes)) {
            case Comment::closed:
                return HeaderFault::none;
            case Comment::ended:
                return HeaderFault::ended;
            case Comment::tooLong:
                break;
        }
        return HeaderFault::tooLong;
    };
    while (seen != kHeaderDone) {
        int c = in.peek();
        while (isPnmSpace(c)) {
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
            const int magic = in.peek();
            if (magic < '1' || magic > '6') {
                header.badMagic = magic;
                return HeaderFault::badMagic;
            }
            in.advance();
            header.magic = magic;
            seen |= kMagicSeen;
            if (isBitmap(magic)) seen |= kMaxSeen;
            commentEndsLast = false;
            continue;
        }
        if (c == '#') {
            if (const HeaderFault fault = comment(); fault != HeaderFault::none) return fault;
            continue;
        }
        if (!isDigit(c)) {
            quoteToken(in, header.token);
            return seen == 0 ? HeaderFault::notPnm : HeaderFault::notNumber;
        }

        WrittenNumber number;
        while (isDigit(c)) {
            if (tooLong()) return HeaderFault::tooLong;
            number.push(c - '0');
            in.advance();
            c = in.peek();
        }
        if (inFile && c != '#') in.advance();
        commentEndsLast = c == '#';

        if (!(seen & kWidthSeen)) {
            header.width = number.number.value;
            header.written[0] = number;
            seen |= kWidthSeen;
        } else if (!(seen & kHeightSeen)) {
            header.height = number.number.value;
            header.written[1] = number;
            seen |= kHeightSeen;
        } else if (!(seen & kMaxSeen)) {
            header.maxValue = number.number.value;
            header.written[2] = number;
            seen |= kMaxSeen;
        }
    }
    if (commentEndsLast) return comment();
    // The memory reader's one byte after the last token; the text's NUL is never passed.
    if (!inFile) in.advance();
    return HeaderFault::none;
}

// True when the samples are two bytes, most significant first (raw), and are scaled to 0–255
// (raw and plain): a greymap or pixmap whose maximum value is above 255. Bitmaps have no
// maximum value, even when a number stands where it would be.
bool wideSamples(const Header& header) {
    return !isBitmap(header.magic) && header.maxValue > 255;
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

// ---- the size the header declares ----

enum class SizeFault { none, beyond, zero, maxZero, maxBeyond, image, farTooShort };

// The one check of what the header declares. `remaining` is the number of bytes after the
// header when the reader knows it, or -1.
SizeFault sizeFault(const Header& header, std::int64_t remaining) {
    if (header.written[0].number.saturated || header.written[1].number.saturated) {
        return SizeFault::beyond;
    }
    if (header.width == 0 || header.height == 0) return SizeFault::zero;
    if (!isBitmap(header.magic)) {
        if (header.maxValue == 0) return SizeFault::maxZero;
        if (header.maxValue > kWidestMaxValue) return SizeFault::maxBeyond;
    }
    if (!imageSizeAllowed(header.width, header.height)) return SizeFault::image;
    if (remaining >= 0 && IMGPNMFarTooShort(leastBytes(header), remaining)) {
        return SizeFault::farTooShort;
    }
    return SizeFault::none;
}

// True when the reader takes an image of the header's size; otherwise false after exactly
// one report with its reason.
bool sizeAccepted(const Header& header, std::int64_t remaining) {
    switch (sizeFault(header, remaining)) {
        case SizeFault::beyond: {
            const bool width = header.written[0].number.saturated;
            return failed(false, "the PNM header gives a %s of %s, beyond 2147483647",
                          width ? "width" : "height", header.written[width ? 0 : 1].digits);
        }
        case SizeFault::zero:
            return failed(false, "the image has a width or height of 0");
        case SizeFault::maxZero:
            return failed(false, "the PNM header gives a maximum value of 0");
        case SizeFault::maxBeyond:
            return failed(false, "the PNM header gives a maximum value of %s, beyond %d",
                          header.written[2].digits, kWidestMaxValue);
        case SizeFault::image:
            return imageSizeAccepted(header.width, header.height);
        case SizeFault::farTooShort:
            return rasterHeld(leastBytes(header), remaining, header.width, header.height);
        case SizeFault::none:
            break;
    }
    return true;
}

// ---- the raster, over either byte source ----

// A raw raster of two-byte samples (most significant first), `channels` a pixel, scaled to
// 0–255. A pixel any of whose bytes lies past the end has every bit set, as with one-byte
// samples: once one byte is missing all later ones are, so its last sample is kEnd.
template <typename Bytes>
void wideRaw(Bytes& in, std::uint32_t* out, std::size_t count, int channels,
             std::int32_t maxValue) {
    for (std::size_t i = 0; i < count; ++i) {
        std::int32_t s[3] = {0, 0, 0};
        for (int c = 0; c < channels; ++c) {
            const int high = in.get();
            const int low = in.get();
            s[c] = low == kEnd ? kEnd : scaled((high << 8) | low, maxValue);
        }
        out[i] = channels == 3 ? rgb(s[0], s[1], s[2]) : grey(s[0]);
        if (s[channels - 1] == kEnd) {
            std::fill(out + i, out + count, rgb(kEnd, kEnd, kEnd));
            return;
        }
    }
}

template <typename Bytes>
void rawPixmap(Bytes& in, std::uint32_t* out, std::size_t count) {
    while (count > 0) {
        const std::size_t whole = std::min(in.bufferedCount() / 3, count);
        if (whole == 0) {
            // Fewer than three bytes left in the block: this pixel straddles two blocks or
            // the end of the data.
            if (in.exhausted()) {
                std::fill_n(out, count, rgb(kEnd, kEnd, kEnd));
                return;
            }
            const int r = in.get();
            const int g = in.get();
            const int b = in.get();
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

template <typename Bytes>
void rawGreymap(Bytes& in, std::uint32_t* out, std::size_t count) {
    while (count > 0) {
        if (in.exhausted()) {
            std::fill_n(out, count, grey(kEnd));
            return;
        }
        const std::size_t whole = std::min(in.bufferedCount(), count);
        const unsigned char* p = in.buffered();
        for (std::size_t i = 0; i < whole; ++i) out[i] = grey(p[i]);
        in.skip(whole);
        out += whole;
        count -= whole;
    }
}

// One row of a raw bitmap: each row starts on a fresh byte; the unused bits of its last byte
// are skipped. A byte past the end (kEnd) has every bit set.
template <typename Bytes>
void rawBitmapRow(Bytes& in, std::uint32_t* out, std::int32_t width) {
    int byte = 0;
    for (std::int32_t x = 0; x < width; ++x) {
        if (x % 8 == 0) byte = in.get();
        out[x] = (byte & (1 << (7 - x % 8))) ? kWhite : 0;
    }
}

// The samples of a plain raster, one row's worth, through the grammar's text view: white space
// and comments between samples, at most kMostBetweenSamples bytes of them; a sample is a run of
// digits (P2, P3) or one digit 0 or 1 (P1). The byte that ends a run of digits is consumed by
// the file grammar, whatever it is, and left by the memory grammar. Anything else where a
// sample should begin is refused with its place.
template <typename Text>
class PlainSamples {
  public:
    enum Got { sample, ended, fault };

    PlainSamples(Text& in, bool inFile, std::int32_t y) : in_(in), inFile_(inFile), y_(y) {}

    // The number of pixel x's next sample.
    Got number(std::int32_t x, std::int32_t& value) {
        int c;
        if (const Got got = toSample(x, c); got != sample) return got;
        if (!isDigit(c)) return junk(c, x, "the plain raster", "a number");
        Decimal n;
        while (isDigit(c)) {
            n.push(c - '0');
            in_.pass();
            c = in_.peek();
        }
        if (inFile_ && c != '#') in_.advance();
        value = n.value;
        return sample;
    }

    // The bit of pixel x: true for a 1.
    Got bit(std::int32_t x, bool& one) {
        int c;
        if (const Got got = toSample(x, c); got != sample) return got;
        if (c != '0' && c != '1') {
            return junk(c, x, isDigit(c) ? "the plain bitmap" : "the plain raster", "a 0 or 1");
        }
        in_.pass();
        one = c == '1';
        return sample;
    }

  private:
    // Passes what stands before the sample of pixel x; its first byte in c.
    Got toSample(std::int32_t x, int& c) {
        const std::int64_t bound = in_.offset() + kMostBetweenSamples;
        for (c = in_.peek();; c = in_.peek()) {
            if (c == kEnd) return ended;
            if (in_.offset() > bound) {
                return failed(fault,
                              "the plain raster has more than %lld bytes of white space and "
                              "comments before pixel (%d, %d)",
                              static_cast<long long>(kMostBetweenSamples), x, y_);
            }
            if (isPnmSpace(c)) {
                in_.pass();
            } else if (c == '#') {
                if (skipComment(in_, bound) == Comment::ended) return ended;
            } else {
                return sample;
            }
        }
    }

    Got junk(int c, std::int32_t x, const char* what, const char* should) {
        return failed(fault, "%s has '%c' at byte %lld (pixel %d, %d) where %s should be", what, c,
                      static_cast<long long>(in_.offset()), x, y_, should);
    }

    Text& in_;
    bool inFile_;
    std::int32_t y_;
};

// What became of a row: made whole, cut short by the end of the data (the rest as pnm.h says),
// or failed after one report.
enum class Row { whole, cut, failed };

// A plain raster's row: once the text has ended every further sample is 0, so the rest of the
// row is black. A maximum value above 255 scales the samples.
template <typename Bytes>
Row plainRow(Bytes& bytes, const Header& header, bool inFile, std::int32_t y, std::uint32_t* out,
             std::int64_t& end) {
    TextView<Bytes> text(bytes, !inFile);
    using Samples = PlainSamples<TextView<Bytes>>;
    Samples samples(text, inFile, y);
    const bool wide = wideSamples(header);
    std::fill_n(out, header.width, 0u);
    std::int32_t x = 0;
    for (; x < header.width; ++x) {
        if (header.magic == '1') {
            bool one = false;
            const auto got = samples.bit(x, one);
            if (got == Samples::fault) return Row::failed;
            if (got == Samples::ended) break;
            out[x] = one ? kWhite : 0;
            continue;
        }
        std::int32_t s[3] = {0, 0, 0};
        const int channels = header.magic == '3' ? 3 : 1;
        auto got = Samples::sample;
        for (int c = 0; c < channels && got == Samples::sample; ++c) {
            got = samples.number(x, s[c]);
            if (wide) s[c] = scaled(s[c], header.maxValue);
        }
        if (got == Samples::fault) return Row::failed;
        out[x] = channels == 3 ? rgb(s[0], s[1], s[2]) : grey(s[0]);
        if (got == Samples::ended) break;
    }
    if (x == header.width) return Row::whole;
    end = text.offset();
    return Row::cut;
}

// Bytes of one row of a raw raster (rawBytes a row).
std::int64_t rawRowBytes(const Header& header) {
    const std::int64_t width = header.width;
    const std::int64_t sampleBytes = wideSamples(header) ? 2 : 1;
    switch (header.magic) {
        case '6':
            return width * 3 * sampleBytes;
        case '5':
            return width * sampleBytes;
        default:
            return (width + 7) / 8;
    }
}

// Row y of the raster, which starts at offset `start`, into out, the rows read in order; a
// raster cut short reads as pnm.h says, unless the data, once it has ended, proves far too short
// for the raster (IMGPNMFarTooShort; what the header settled was checked against the data's
// size where that was known, but a stream's, or a text's up to its NUL, is known only now). False
// after one report: that, junk in a plain raster, or a read that failed.
template <typename Bytes>
bool readRow(Bytes& in, const Header& header, bool inFile, std::int64_t start, std::int32_t y,
             std::uint32_t* out) {
    const auto width = static_cast<std::size_t>(header.width);
    std::int64_t end = -1;  // where the data ended, when it ended inside this row
    switch (header.magic) {
        case '6':
        case '5':
            if (wideSamples(header)) {
                wideRaw(in, out, width, header.magic == '6' ? 3 : 1, header.maxValue);
            } else if (header.magic == '6') {
                rawPixmap(in, out, width);
            } else {
                rawGreymap(in, out, width);
            }
            break;
        case '4':
            rawBitmapRow(in, out, header.width);
            break;
        default:
            if (plainRow(in, header, inFile, y, out, end) == Row::failed) return false;
            break;
    }
    if (const int error = in.readError(); error != 0) {
        return failed(false, "cannot read the file: %s", std::strerror(error));
    }
    if (header.magic != '1' && header.magic != '2' && header.magic != '3' &&
        in.offset() < start + (y + 1) * rawRowBytes(header)) {
        end = in.offset();
    }
    return end < 0 || rasterHeld(leastBytes(header), end - start, header.width, header.height);
}

}  // namespace

// ---- the readers' rows ----

struct moire::img_internal::PnmRows {
    Header header;
    bool inFile = true;            // the file grammar
    std::int64_t rasterStart = 0;  // offset of the raster's first byte
    // The bytes: a stream's (owned), or a buffer's.
    std::unique_ptr<FileBytes, moire::FreeWith<ALLOCDelete<FileBytes>>> file;
    MemoryBytes memory{nullptr, 0};
};

bool moire::img_internal::nextRow(PnmRows& rows, std::int32_t y, std::uint32_t* out) {
    return rows.file ? readRow(*rows.file, rows.header, rows.inFile, rows.rasterStart, y, out)
                     : readRow(rows.memory, rows.header, rows.inFile, rows.rasterStart, y, out);
}

void moire::img_internal::freeState(PnmRows* rows) {
    ALLOCDelete(rows);
}

namespace {

// Reads the header from in by the chosen grammar and checks what it declares, the bytes left
// after it included where the source knows them; false after one report.
template <typename Bytes>
bool startRaster(Bytes& in, bool inFile, Header& header) {
    TextView<Bytes> text(in, !inFile);
    if (const HeaderFault fault = readHeader(text, inFile, header); fault != HeaderFault::none) {
        // A header cut short by a failed read is the read's fault, not the data's.
        if (const int error = in.readError(); error != 0) {
            return failed(false, "cannot read the file: %s", std::strerror(error));
        }
        if (fault == HeaderFault::empty && in.peek() == 0) {
            return failed(false, "the data begins with a NUL byte, which ends it in memory");
        }
        return headerFailed(fault, header);
    }
    return sizeAccepted(header, in.left());
}

// Rows over a stream by the chosen grammar; null after one report.
IMGROWS* streamRows(std::FILE* file, bool inFile) {
    if (file == nullptr) return failed<IMGROWS*>(nullptr, "no stream");
    std::unique_ptr<PnmRows, moire::FreeWith<ALLOCDelete<PnmRows>>> rows(ALLOCNew<PnmRows>());
    if (rows) rows->file.reset(ALLOCNew<FileBytes>(file));
    if (!rows || !rows->file) return failed<IMGROWS*>(nullptr, "out of memory for the reader");
    rows->inFile = inFile;
    if (!startRaster(*rows->file, inFile, rows->header)) return nullptr;
    rows->rasterStart = rows->file->offset();
    const Header& header = rows->header;
    return newRows(rows.release(), header.width, header.height);
}

// The memory reader's rows over `length` bytes (SIZE_MAX: the caller vouches for every raw
// raster byte); null after one report.
IMGROWS* memoryRows(const unsigned char* data, std::size_t length) {
    if (data == nullptr) return failed<IMGROWS*>(nullptr, "no data");
    std::unique_ptr<PnmRows, moire::FreeWith<ALLOCDelete<PnmRows>>> rows(ALLOCNew<PnmRows>());
    if (!rows) return failed<IMGROWS*>(nullptr, "out of memory for the reader");
    rows->inFile = false;
    rows->memory = MemoryBytes(data, length);
    if (!startRaster(rows->memory, false, rows->header)) return nullptr;
    rows->rasterStart = rows->memory.offset();
    const Header& header = rows->header;
    return newRows(rows.release(), header.width, header.height);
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

IMG* IMGReadPNM(std::FILE* stream) {
    return IMGRowsImage(IMGPNMRowsNew(stream));
}

IMG* IMGParsePNM(const unsigned char* data) {
    return IMGRowsImage(memoryRows(data, SIZE_MAX));
}

IMG* IMGParsePNMSized(const unsigned char* data, std::size_t length) {
    return IMGRowsImage(memoryRows(data, length));
}

IMGROWS* IMGPNMRowsNew(std::FILE* stream) {
    return streamRows(stream, true);
}

IMGROWS* IMGPNMRowsParse(const unsigned char* data, std::size_t length) {
    return memoryRows(data, length);
}

IMGROWS* IMGPNMRowsParseStream(std::FILE* stream) {
    return streamRows(stream, false);
}

bool IMGParsePNMHeader(const unsigned char* data, std::size_t length, bool asFile,
                       IMGPNMHeader* out) {
    if (data == nullptr || out == nullptr) return false;
    MemoryBytes bytes(data, length);
    TextView<MemoryBytes> text(bytes, !asFile);
    Header header;
    if (readHeader(text, asFile, header) != HeaderFault::none) return false;
    if (sizeFault(header, -1) != SizeFault::none) return false;
    out->magic = header.magic;
    out->width = header.width;
    out->height = header.height;
    out->rasterStart = bytes.offset();
    out->rasterBytes = rawBytes(header);
    out->leastRasterBytes = leastBytes(header);
    return true;
}
