// moire/moire.hpp: the C++ layer over moire's image and text toolkit.
//
// Owning, move-only types for the toolkit's records, each released by its own module's Free
// when it goes: Image (IMG), Font (FONT, with its image) and TextScreen (TXTSCR). Functions
// that can fail return a Result: the value, or the reason of the failure in words, as the
// image module reports it (IMGLastError's words), or the layer's own where the C function
// fails without a report. Each function is a thin wrapper over the C-style API of moire/img
// and moire/text, which stays as it is; Get() hands a record to it, and the constructors from
// a raw pointer take one over from it.
//
// The reports of a call that returns a Result go to that Result: the image module's "IMG
// error" line is not printed for them, unless the program set a report sink of its own
// (IMGSetReportSink), which still gets every report. Other calls (a blit, a pixel, given a
// moved-from object) report as they do for C callers. The sink is one for the process, so the
// layer, like the module, is for one thread at a time.
//
// Constructors that can fail, Image(w, h), TextScreen(w, h) and Font(image, ...), throw
// moire::Error with the reason, as a standard container that cannot get its memory throws;
// Image::Blank, TextScreen::Blank and Font::Make are the same with a Result. Nothing else
// throws, except Value() on a failed Result: not even when memory has run out, when a
// failure's reason may be no more than "out of memory" (see Failure).
//
// A moved-from object holds no record: only assigning to it and destroying it are meant;
// its Width() and Height() are 0, and a function returning a Result refuses it with a reason.
//
// Use it with find_package(moire COMPONENTS cpp) and target moire::cpp, or pkg-config
// moire-cpp.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "moire/img/blit.h"
#include "moire/img/geometry.h"
#include "moire/img/img.h"
#include "moire/img/img_owner.h"
#include "moire/img/pnm.h"
#include "moire/img/writers.h"
#include "moire/text/font.h"
#include "moire/text/txtscr.h"
#include "moire/util/budget.h"
#include "moire/util/owners.h"

namespace moire {

// What a failing constructor, or Value() of a failed Result, throws; what() is the reason.
class Error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A failure with its reason, convertible to a Result of any type: `return Failure{"why"};`.
// Making one never throws: when memory has run out so far that even the reason's words cannot
// be stored, the reason is kNoMemory, which is short enough to need none.
struct Failure {
    static constexpr const char kNoMemory[] = "out of memory";

    Failure(const char* why) noexcept { Keep(why); }
    Failure(const std::string& why) noexcept { Keep(why.c_str()); }
    Failure(std::string&& why) noexcept : reason(std::move(why)) {}

    // The reason that words() puts together, or kNoMemory when putting it together runs out
    // of memory: `return Failure::Of([&] { return "size " + std::to_string(n); });`.
    template <typename Words>
    static Failure Of(Words words) noexcept {
        try {
            return Failure(words());
        } catch (const std::bad_alloc&) {
            return Failure(kNoMemory);
        }
    }

    std::string reason;

  private:
    void Keep(const char* why) noexcept {
        try {
            reason = why;
        } catch (const std::bad_alloc&) {
            reason = kNoMemory;  // within the string's own storage: no allocation
        }
    }
};

namespace detail {

// While it lives, the image module's reports come to it: it keeps the reason of the first for
// the Result that carries the failure, and hands each on to the sink the program set, if it
// set one (IMGSetReportSink); with the default sink in place nothing is printed, since the
// Result says it all. It puts back the sink it found. Nested captures each see the report.
class ReportCapture {
  public:
    ReportCapture() noexcept : previous_(IMGGetReportSink(&previousUser_)) {
        IMGSetReportSink(&ReportCapture::take, this);
    }
    ~ReportCapture() { IMGSetReportSink(previous_, previousUser_); }
    ReportCapture(const ReportCapture&) = delete;
    ReportCapture& operator=(const ReportCapture&) = delete;

    // The reason the first report gave, or `otherwise` when none came or it gave none (a call
    // that fails without a report). Never throws: see Failure.
    Failure Reason(const char* otherwise) const noexcept {
        return Failure(reason_[0] != '\0' ? reason_ : otherwise);
    }

  private:
    // Runs inside the module, so it copies into a fixed buffer and cannot throw.
    static void take(void* user, const char* line, const char* reason) noexcept {
        auto* self = static_cast<ReportCapture*>(user);
        if (!self->reported_) {
            self->reported_ = true;
            std::snprintf(self->reason_, sizeof self->reason_, "%s",
                          reason != nullptr ? reason : "");
        }
        if (self->previous_ != nullptr) self->previous_(self->previousUser_, line, reason);
    }

    void* previousUser_ = nullptr;
    IMGReportSink previous_;
    bool reported_ = false;
    char reason_[256] = "";
};

}  // namespace detail

// A value of T, or the reason why there is none.
template <typename T>
class [[nodiscard]] Result {
  public:
    Result(T value) : value_(std::move(value)) {}
    Result(Failure failure) : reason_(std::move(failure.reason)) {}

    bool Ok() const noexcept { return value_.has_value(); }
    explicit operator bool() const noexcept { return Ok(); }

    // The value; throws moire::Error with the reason when there is none.
    T& Value() & { return check(), *value_; }
    const T& Value() const& { return check(), *value_; }
    T&& Value() && { return check(), std::move(*value_); }
    T& operator*() & { return Value(); }
    const T& operator*() const& { return Value(); }
    T&& operator*() && { return std::move(*this).Value(); }
    T* operator->() { return &Value(); }
    const T* operator->() const { return &Value(); }

    // Why there is no value, in words; empty when there is one.
    const std::string& Reason() const noexcept { return reason_; }

  private:
    void check() const {
        if (!value_) throw Error(reason_);
    }
    std::optional<T> value_;
    std::string reason_;
};

// Done, or the reason why not.
template <>
class [[nodiscard]] Result<void> {
  public:
    Result() = default;
    Result(Failure failure) : failed_(true), reason_(std::move(failure.reason)) {}

    bool Ok() const noexcept { return !failed_; }
    explicit operator bool() const noexcept { return Ok(); }
    // Throws moire::Error with the reason when it failed.
    void Value() const {
        if (failed_) throw Error(reason_);
    }
    const std::string& Reason() const noexcept { return reason_; }

  private:
    bool failed_ = false;
    std::string reason_;
};

using Status = Result<void>;

// ---------------------------------------------------------------------------------------------
// Image

// An owned IMG: a true-colour raster of 32-bit pixels 0x00RRGGBB, row-major, black (0) when
// made; 0 is the transparent value of the blits unless another is given.
class Image {
  public:
    // A black image of width × height pixels; Blank's failures as moire::Error.
    Image(std::int32_t width, std::int32_t height) : Image(Blank(width, height).Value()) {}

    // Takes over an image the C API made (IMGFree releases it); null gives an empty handle.
    explicit Image(IMG* owned) noexcept : image_(owned) {}

    // A black image of width × height pixels (IMGNewSized), or why not: a negative size, a
    // count beyond the pixel budget (moire/util/budget.h) or no memory for it.
    static Result<Image> Blank(std::int32_t width, std::int32_t height) {
        detail::ReportCapture capture;
        IMG* image = IMGNewSized(width, height);
        if (image == nullptr) return Failure{capture.Reason("cannot make the image")};
        return Image(image);
    }

    Image(Image&&) noexcept = default;
    Image& operator=(Image&&) noexcept = default;

    // An image of the same size and pixels with its own raster (IMGCopy), or why not.
    Result<Image> Copy() const {
        detail::ReportCapture capture;
        IMG* copy = IMGCopy(image_.get());
        if (copy == nullptr) return Failure{capture.Reason("cannot copy the image")};
        return Image(copy);
    }

    std::int32_t Width() const noexcept { return image_ ? image_->width : 0; }
    std::int32_t Height() const noexcept { return image_ ? image_->height : 0; }

    // The pixel at (x, y); 0 outside the image (IMGGetPixel).
    std::uint32_t At(std::int32_t x, std::int32_t y) const {
        return IMGGetPixel(image_.get(), x, y);
    }
    // Stores value at (x, y) when that lies in the image (IMGPutPixel); elsewhere nothing.
    void Put(std::int32_t x, std::int32_t y, std::uint32_t value) {
        IMGPutPixel(image_.get(), x, y, value);
    }
    // Every pixel black (IMGClear).
    void Clear() { IMGClear(image_.get()); }

    // The Width() × Height() pixels, row-major.
    std::span<std::uint32_t> Pixels() noexcept { return {data(), count()}; }
    std::span<const std::uint32_t> Pixels() const noexcept { return {data(), count()}; }

    // The record, for the C-style API; the image keeps it.
    IMG* Get() noexcept { return image_.get(); }
    const IMG* Get() const noexcept { return image_.get(); }
    // Gives the record up: the caller frees it with IMGFree.
    IMG* Release() noexcept { return image_.release(); }

    // Same size and same pixels (IMGEqual).
    friend bool operator==(const Image& a, const Image& b) { return IMGEqual(a.Get(), b.Get()); }

  private:
    std::uint32_t* data() const noexcept { return image_ ? image_->pixels : nullptr; }
    std::size_t count() const noexcept {
        if (!image_ || image_->pixels == nullptr || image_->width <= 0 || image_->height <= 0)
            return 0;
        return static_cast<std::size_t>(image_->width) * static_cast<std::size_t>(image_->height);
    }

    IMGOwner image_;
};

// ---------------------------------------------------------------------------------------------
// Reading and writing

// The PNM image (P1 to P6) in the file at path (IMGLoadPNM), or why not.
inline Result<Image> ReadPNM(const char* path) {
    detail::ReportCapture capture;
    IMG* image = IMGLoadPNM(path);
    if (image == nullptr) return Failure{capture.Reason("cannot read the image")};
    return Image(image);
}
inline Result<Image> ReadPNM(const std::string& path) {
    return ReadPNM(path.c_str());
}

// The PNM image in bytes, read by the memory grammar and never past their end
// (IMGParsePNMSized; moire/img/pnm.h tells where it differs from the file reader), or why not.
inline Result<Image> ReadPNM(std::span<const std::uint8_t> bytes) {
    static const std::uint8_t kNothing = 0;
    detail::ReportCapture capture;
    IMG* image = IMGParsePNMSized(bytes.empty() ? &kNothing : bytes.data(), bytes.size());
    if (image == nullptr) return Failure{capture.Reason("cannot read the image")};
    return Image(image);
}

// The PNM image in an open stream from its position on, read as a file is (IMGReadPNM); the
// stream stays open and may have been read past the image. Or why not.
inline Result<Image> ReadPNM(std::FILE* stream) {
    detail::ReportCapture capture;
    IMG* image = IMGReadPNM(stream);
    if (image == nullptr) return Failure{capture.Reason("cannot read the image")};
    return Image(image);
}

// Writes image as a raw P6 file at path (IMGSavePPM); or why not (among the reasons, an image
// with no pixels, which P6 cannot hold).
inline Status WriteP6(const Image& image, const char* path) {
    detail::ReportCapture capture;
    if (!IMGSavePPM(image.Get(), path)) return Failure{capture.Reason("cannot write the image")};
    return {};
}
inline Status WriteP6(const Image& image, const std::string& path) {
    return WriteP6(image, path.c_str());
}

// Writes image as P6 data to an open stream and flushes it (IMGWritePPM); the stream stays
// open. Or why not.
inline Status WriteP6(const Image& image, std::FILE* stream) {
    detail::ReportCapture capture;
    if (!IMGWritePPM(image.Get(), stream)) {
        return Failure{capture.Reason("cannot write the image")};
    }
    return {};
}

// The P6 data WriteP6 would write, in memory (IMGEncodePPM), or why not.
inline Result<std::vector<std::uint8_t>> EncodeP6(const Image& image) {
    std::size_t size = 0;
    detail::ReportCapture capture;
    const Malloced<unsigned char[]> bytes(IMGEncodePPM(image.Get(), &size));
    if (!bytes) return Failure{capture.Reason("cannot encode the image")};
    try {
        return std::vector<std::uint8_t>(bytes.get(), bytes.get() + size);
    } catch (const std::bad_alloc&) {
        return Failure{"out of memory for the P6 data"};
    }
}

// ---------------------------------------------------------------------------------------------
// Drawing and geometry

// Copies the w × h rectangle at (sx, sy) of source to (dx, dy) of destination, skipping the
// source pixels of value `transparent` (IMGBlitKey; black by default, as IMGBlit). Whatever
// lies outside either image is clipped away silently.
inline void Blit(const Image& source, Image& destination, std::int32_t sx, std::int32_t sy,
                 std::int32_t dx, std::int32_t dy, std::int32_t w, std::int32_t h,
                 std::uint32_t transparent = 0) {
    IMGBlitKey(source.Get(), destination.Get(), sx, sy, dx, dy, w, h, transparent);
}

// The whole of source to (dx, dy) of destination, skipping `transparent` pixels.
inline void Blit(const Image& source, Image& destination, std::int32_t dx, std::int32_t dy,
                 std::uint32_t transparent = 0) {
    Blit(source, destination, 0, 0, dx, dy, source.Width(), source.Height(), transparent);
}

// Draws the straight line from (x0, y0) to (x1, y1), both ends included, in colour: the
// points of IMGLinePoints, each stored with IMGPutPixel, so the parts outside the image are
// clipped. Fails, drawing nothing, when the line has more points than the pixel budget allows
// or there is no image (a moved-from one).
inline Status DrawLine(Image& image, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                       std::int32_t y1, std::uint32_t colour) {
    if (image.Get() == nullptr) return Failure{"no image to draw the line in"};
    const Malloced<std::int32_t[]> points(IMGLinePoints(x0, y0, x1, y1));
    if (!points) {
        return Failure{"cannot list the points of the line: too long for the pixel budget"};
    }
    const std::int32_t* values = points.get();
    for (std::int32_t i = 1; i + 1 <= values[0]; i += 2)
        image.Put(values[i], values[i + 1], colour);
    return {};
}

// A width × height copy of source made by repeating and dropping pixels (IMGScale), or why
// not.
inline Result<Image> Scale(const Image& source, std::int32_t width, std::int32_t height) {
    detail::ReportCapture capture;
    IMG* scaled = IMGScale(source.Get(), width, height);
    if (scaled == nullptr) return Failure{capture.Reason("cannot scale the image")};
    return Image(scaled);
}

namespace detail {

// The side of the square padded source that Rotate gives IMGRotate for a w × h source: at
// least the longer side, and large enough that IMGRotate's result, (side × 92667) >> 16
// square, holds the source's diagonal and 6 pixels more, for the rounding of the centres and
// the floor of the sampling (4 let a 4 × 11 source touch the edge; 6 keeps every source up to
// 48 × 48, and the larger ones tried, clear of it at every angle).
inline std::int64_t RotatePaddedSide(std::int32_t w, std::int32_t h) {
    const std::int64_t diagonalSquared = std::int64_t{w} * w + std::int64_t{h} * h;
    // The least integer at or above the diagonal, from the floating-point root made exact.
    auto diagonal = static_cast<std::int64_t>(std::sqrt(static_cast<double>(diagonalSquared)));
    while (diagonal * diagonal < diagonalSquared) ++diagonal;
    while (diagonal > 0 && (diagonal - 1) * (diagonal - 1) >= diagonalSquared) --diagonal;
    const std::int64_t need = diagonal + 6;
    std::int64_t side = std::max<std::int64_t>({w, h, need * 65536 / 92667});
    while ((side * 92667) >> 16 < need) ++side;
    return side;
}

}  // namespace detail

// The source turned by angle 1024ths of a turn, anticlockwise as seen on the screen: 0 leaves
// it as it is, 256 is a quarter turn anticlockwise, 512 half a turn, -128 an eighth clockwise;
// angles count modulo 1024. The result is a black square canvas holding the whole source at
// every angle, its centre on the canvas centre, and its size depends only on the source's:
// the source padded to a square goes through IMGRotate (whose angles count from upside down),
// at angle 0 it is copied unchanged. Nearest-pixel sampling. Or why not.
inline Result<Image> Rotate(const Image& source, std::int32_t angle) {
    const std::int32_t w = source.Width(), h = source.Height();
    if (source.Get() == nullptr || source.Get()->pixels == nullptr) {
        return Failure{"no image to turn"};
    }
    const std::int64_t side = detail::RotatePaddedSide(w, h);
    if (side > INT32_MAX) return Failure{"image too large to turn"};
    const auto p = static_cast<std::int32_t>(side);
    Result<Image> padded = Image::Blank(p, p);
    if (!padded) return Failure{padded.Reason()};
    // The source's centre (w / 2, h / 2) on the padded square's, which IMGRotate turns about.
    const std::int32_t ox = p / 2 - w / 2, oy = p / 2 - h / 2;
    IMGBlit(source.Get(), padded->Get(), 0, 0, ox, oy, w, h);

    const std::int32_t turn = ((angle % 1024) + 1024) % 1024;
    detail::ReportCapture capture;
    IMG* turned = IMGRotate(padded->Get(), turn + 512);
    if (turned == nullptr) return Failure{capture.Reason("cannot turn the image")};
    Image result(turned);
    if (turn == 0) {
        // IMGRotate's upright picture repeats its centre column and row; the unchanged one
        // goes where that picture's top-left part lies.
        result.Clear();
        const std::int32_t shift = result.Width() / 2 - p / 2;
        IMGBlit(source.Get(), result.Get(), 0, 0, ox + shift, oy + shift, w, h);
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Fonts and text screens

// An owned FONT: an image of glyph cells in a grid, cellWidth × cellHeight pixels each, the
// cell of code n being the n-th in reading order (moire/text/font.h; the shipped font's layout
// is described there). Black glyph pixels are transparent.
class Font {
  public:
    // The cell of the shipped font, font8x8.ppm.
    static constexpr std::int32_t kShippedCell = 8;

    // A font over image, which it takes, with cells of cellWidth × cellHeight pixels; Make's
    // failures as moire::Error.
    explicit Font(Image image, std::int32_t cellWidth = kShippedCell,
                  std::int32_t cellHeight = kShippedCell)
        : Font(Make(std::move(image), cellWidth, cellHeight).Value()) {}

    // A font over image, which it takes, or why not: no image (a moved-from one), a cell size
    // below 1 × 1, or no memory.
    static Result<Font> Make(Image image, std::int32_t cellWidth = kShippedCell,
                             std::int32_t cellHeight = kShippedCell) {
        if (image.Get() == nullptr) return Failure{"no image for the font"};
        if (cellWidth < 1 || cellHeight < 1) {
            return Failure::Of([&] {
                return "a font cell of " + std::to_string(cellWidth) + " x " +
                       std::to_string(cellHeight) + " pixels";
            });
        }
        FONT* font = FONTNew();
        if (font == nullptr) return Failure{"out of memory for a font"};
        font->cellWidth = cellWidth;
        font->cellHeight = cellHeight;
        font->image = image.Release();
        return Font(font);
    }

    // The font whose image is the PNM file at path, with cells of cellWidth × cellHeight
    // pixels (8 × 8, the shipped font's, unless told), or why not.
    static Result<Font> Load(const char* path, std::int32_t cellWidth = kShippedCell,
                             std::int32_t cellHeight = kShippedCell) {
        Result<Image> image = ReadPNM(path);
        if (!image) return Failure{image.Reason()};
        return Make(std::move(image).Value(), cellWidth, cellHeight);
    }
    static Result<Font> Load(const std::string& path, std::int32_t cellWidth = kShippedCell,
                             std::int32_t cellHeight = kShippedCell) {
        return Load(path.c_str(), cellWidth, cellHeight);
    }

    // Takes over a font the C API made (FONTFree releases it with its image).
    explicit Font(FONT* owned) noexcept : font_(owned) {}
    Font(Font&&) noexcept = default;
    Font& operator=(Font&&) noexcept = default;

    std::int32_t CellWidth() const noexcept { return font_ ? font_->cellWidth : 0; }
    std::int32_t CellHeight() const noexcept { return font_ ? font_->cellHeight : 0; }

    // Draws the cell of code with its top-left corner at (x, y) of target (FONTDrawChar).
    void Draw(std::int32_t code, std::int32_t x, std::int32_t y, Image& target) const {
        FONTDrawChar(font_.get(), code, x, y, target.Get());
    }
    // Draws text up to its first newline, one cell apart from (x, y) (FONTDrawLine).
    void DrawText(const char* text, std::int32_t x, std::int32_t y, Image& target) const {
        FONTDrawLine(font_.get(), text, x, y, target.Get());
    }

    FONT* Get() noexcept { return font_.get(); }
    const FONT* Get() const noexcept { return font_.get(); }
    FONT* Release() noexcept { return font_.release(); }

  private:
    std::unique_ptr<FONT, FreeAt<FONTFree>> font_;
};

// An owned TXTSCR: a grid of character codes, 32 the blank cell. Making one makes it the
// current text screen, the one the effects of moire/fx bind to. Every drawing operation clips
// silently at the edges (moire/text/txtscr.h).
class TextScreen {
  public:
    // A blank screen of width × height cells; Blank's failures as moire::Error.
    TextScreen(std::int32_t width, std::int32_t height)
        : TextScreen(Blank(width, height).Value()) {}

    // A blank screen of width × height cells (TXTSCRNew, TXTSCRSetSize), or why not: a
    // negative size, a count beyond the pixel budget or no memory.
    static Result<TextScreen> Blank(std::int32_t width, std::int32_t height) {
        if (width < 0 || height < 0) {
            return Failure::Of([&] {
                return "negative text screen size " + std::to_string(width) + " x " +
                       std::to_string(height);
            });
        }
        const std::int64_t cells = std::int64_t{width} * height;
        if (!BUDGETAllows(cells)) {
            return Failure::Of([&] {
                return "text screen of " + std::to_string(width) + " x " + std::to_string(height) +
                       " cells exceeds the pixel budget of " + std::to_string(BUDGETPixels());
            });
        }
        TextScreen screen(TXTSCRNew());
        if (screen.Get() == nullptr) return Failure{"out of memory for a text screen"};
        TXTSCRSetSize(screen.Get(), width, height);
        if (screen.Width() != width || screen.Height() != height) {
            return Failure::Of(
                [&] { return "out of memory for " + std::to_string(cells) + " text cells"; });
        }
        return screen;
    }

    // Takes over a screen the C API made (TXTSCRFree releases it).
    explicit TextScreen(TXTSCR* owned) noexcept : screen_(owned) {}
    TextScreen(TextScreen&&) noexcept = default;
    TextScreen& operator=(TextScreen&&) noexcept = default;

    std::int32_t Width() const noexcept { return screen_ ? screen_->width : 0; }
    std::int32_t Height() const noexcept { return screen_ ? screen_->height : 0; }

    // The code in cell (x, y); 32 (blank) outside the screen.
    std::int32_t At(std::int32_t x, std::int32_t y) const noexcept {
        if (x < 0 || y < 0 || x >= Width() || y >= Height()) return 32;
        return screen_->cells[static_cast<std::size_t>(y) * static_cast<std::size_t>(Width()) +
                              static_cast<std::size_t>(x)];
    }

    // The drawing operations of moire/text/txtscr.h. Codes given as std::int8_t pass through
    // a signed 8-bit character (200 is stored as -56); Fill and PutValue store the whole value.
    void Fill(std::int32_t value) { TXTSCRFill(Get(), value); }
    void Put(std::int32_t x, std::int32_t y, std::int8_t code) { TXTSCRPut(Get(), x, y, code); }
    void PutValue(std::int32_t x, std::int32_t y, std::int32_t value) {
        TXTSCRPutValue(Get(), x, y, value);
    }
    void Print(std::int32_t x, std::int32_t y, const char* text) { TXTSCRPrint(Get(), x, y, text); }
    void HLine(std::int32_t x1, std::int32_t x2, std::int32_t y, std::int8_t code) {
        TXTSCRHLine(Get(), x1, x2, y, code);
    }
    void VLine(std::int32_t y1, std::int32_t y2, std::int32_t x, std::int8_t code) {
        TXTSCRVLine(Get(), y1, y2, x, code);
    }
    void FillRect(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                  std::int8_t code) {
        TXTSCRFillRect(Get(), x1, y1, x2, y2, code);
    }
    void Line(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
              std::int8_t code) {
        TXTSCRLine(Get(), x1, y1, x2, y2, code);
    }

    TXTSCR* Get() noexcept { return screen_.get(); }
    const TXTSCR* Get() const noexcept { return screen_.get(); }
    TXTSCR* Release() noexcept { return screen_.release(); }

  private:
    std::unique_ptr<TXTSCR, FreeAt<TXTSCRFree>> screen_;
};

// Draws every cell of screen through font into target, row by row: the cell in column c and
// row r at pixel (c × cell width, r × cell height), with FONTDrawChar. Adds pixels only;
// target is not cleared. With an 8 × 8 font it draws what SCENERenderScreen draws.
inline void Render(const TextScreen& screen, const Font& font, Image& target) {
    const std::int64_t cw = font.CellWidth(), ch = font.CellHeight();
    for (std::int32_t row = 0; row < screen.Height(); ++row) {
        const std::int64_t y = row * ch;
        if (y > INT32_MAX) break;  // below every image
        for (std::int32_t column = 0; column < screen.Width(); ++column) {
            const std::int64_t x = column * cw;
            if (x > INT32_MAX) break;  // right of every image
            font.Draw(screen.At(column, row), static_cast<std::int32_t>(x),
                      static_cast<std::int32_t>(y), target);
        }
    }
}

// A new image the size of the screen's cells in pixels, black, with the screen rendered into
// it; or why not (among the reasons, a moved-from screen or font).
inline Result<Image> Render(const TextScreen& screen, const Font& font) {
    if (screen.Get() == nullptr) return Failure{"no text screen to render"};
    if (font.Get() == nullptr || font.Get()->image == nullptr) {
        return Failure{"no font to render with"};
    }
    const std::int64_t w = std::int64_t{screen.Width()} * font.CellWidth();
    const std::int64_t h = std::int64_t{screen.Height()} * font.CellHeight();
    if (w > INT32_MAX || h > INT32_MAX) return Failure{"the rendered screen is too large"};
    Result<Image> image = Image::Blank(static_cast<std::int32_t>(w), static_cast<std::int32_t>(h));
    if (!image) return image;
    Render(screen, font, *image);
    return image;
}

}  // namespace moire
