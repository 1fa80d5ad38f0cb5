// IMG: the system's one pixel image, a true-colour raster of 32-bit pixels 0x00RRGGBB.
//
// The record owns its pixel array: `width` × `height` entries, row-major (pixel (x, y) is
// entry y × width + x), zero-filled (black) whenever it is made. Black (0) is the transparent
// value of IMGBlit. The array is null only after an allocation failed; an image with a width
// or height of 0 still has an (empty) array. A size whose element or byte count cannot be
// represented, or that exceeds the pixel budget of moire/util/budget.h (by default 2^28 pixels),
// counts as a failed allocation: the array is never smaller than the size.
//
// Failures are reported by IMGError, once per failure, before the neutral result (null, 0,
// false, nothing) is returned: the line "IMG error\n" goes to the report sink, which prints it
// on standard output unless the program chose another (IMGSetReportSink). Positions outside
// the image and images of different sizes are not failures and report nothing.
//
// Further operations of the module: moire/img/pnm.h (PNM reading), moire/img/blit.h (the blit),
// moire/img/geometry.h (scale, rotate, lines), moire/img/writers.h (P6 writing and the IMG text
// format).
#pragma once

#include <cstdint>

struct IMG {
    std::int32_t width;
    std::int32_t height;
    std::uint32_t* pixels;  // owned; width × height entries, or null after a failed allocation
};

// A new 16 × 16 black image, or null (reported) when it cannot be allocated.
IMG* IMGNew();

// A new black image of w × h pixels, or null after one report whose reason names the fault:
// a negative size, a pixel count that cannot be represented or exceeds the pixel budget, or
// a failed allocation. (IMGNew then IMGSetSize leaves such faults unreported.)
IMG* IMGNewSized(std::int32_t w, std::int32_t h);

// Frees *image with its pixel array and sets *image to null. A null address or a null
// *image is reported and changes nothing.
void IMGFree(IMG** image);

// Replaces the pixel array by a black one of w × h pixels; the old content is lost even
// when the size is unchanged. Reports a null image. If the array cannot be allocated (or
// w × h is negative, not representable or beyond the pixel budget) width and height still
// take the requested values and the image is left without an array, unreported here.
void IMGSetSize(IMG* image, std::int32_t w, std::int32_t h);

// Sets every pixel to 0. Reports a null image or one without a pixel array.
void IMGClear(IMG* image);

// Stores value at (x, y) when the position lies in the image; elsewhere does nothing,
// silently. Reports a null image or one without a pixel array.
void IMGPutPixel(IMG* image, std::int32_t x, std::int32_t y, std::uint32_t value);

// The pixel at (x, y); 0, silently, for a position outside the image. Reports and returns
// 0 for a null image, or an inside position of an image without a pixel array.
std::uint32_t IMGGetPixel(const IMG* image, std::int32_t x, std::int32_t y);

// True when a and b have the same size and the same pixel values. Reports and returns false
// when either is null, or when their shared non-zero size lacks a pixel array.
bool IMGEqual(const IMG* a, const IMG* b);

// A new image of the source's size and pixels, owning its own array; null (reported) for a
// null source, a source without its pixel array, or when the copy cannot be allocated.
IMG* IMGCopy(const IMG* source);

// ---- Images a row at a time ----
//
// A row source hands out an image's rows in order, the top row first, without holding the
// image whole: the PNM readers (moire/img/pnm.h), the IMG text reader (moire/img/writers.h),
// the scale and the rotation (moire/img/geometry.h) each make one with a New of their own, and
// every one is read and released through the functions below. A New checks what it can before
// a row is asked for (for a reader: the header, the size, the pixel budget), so that a source
// that cannot be made is refused before any of its raster is read.
struct IMGROWS;

// The size of the image the rows make.
std::int32_t IMGRowsWidth(const IMGROWS* rows);
std::int32_t IMGRowsHeight(const IMGROWS* rows);

// The next row, IMGRowsWidth pixels, into out. False, reported once, when the row cannot be
// made (a read that failed, a fault in the data the header could not tell); the rows are then
// spent, and every later call gives a black row and false without a further report. Past the
// last row, black rows (true).
bool IMGRowsNext(IMGROWS* rows, std::uint32_t* out);

// Releases the rows (and what they own, but nothing they borrow) and sets *rows to null; a
// null address or null *rows does nothing.
void IMGRowsFree(IMGROWS** rows);

// A new image of every row, the rows freed whatever the outcome, so that a New can be passed
// straight in: IMGRowsImage(IMGPNMRowsNew(stream)). Null for null rows (their New has
// reported), or, reported once, when the image cannot be made or a row fails. The rows must
// be fresh (none taken yet). An image 0 wide or 0 high asks for no row.
IMG* IMGRowsImage(IMGROWS* rows);

// IMGRowsImage that gives way: stop, unless null, is asked before each row, and once it answers
// true the rows are freed and null is returned, reported ("stopped before row Y of H"). For a
// program that must end at once when asked to while it reads, whatever the data (a FIFO whose
// writer sends rows without end): stop may read a flag that a signal handler sets.
IMG* IMGRowsImageUntil(IMGROWS* rows, bool (*stop)());

// Hands the line "IMG error\n" to the report sink (by default: prints it on standard output).
// The module's own failures record their reason for IMGLastError first; a call from outside
// the module leaves none.
void IMGError();

// Where reports go: called once per report with the user pointer given to IMGSetReportSink,
// the line ("IMG error\n", newline included) and the reason in words (as IMGLastError gives it;
// "" when there is none). Both strings are valid only during the call. A sink must not call
// back into the module's reporting operations (IMGSetReportSink may not be called from it).
// The module allocates nothing to report: the line and the reason lie in fixed storage, so a
// failure for want of memory reaches the sink too (what the sink itself needs is its own).
typedef void (*IMGReportSink)(void* user, const char* line, const char* reason);

// Sends every later report to sink with user; a null sink restores the default, which prints
// the line on standard output with printf (as the demo needs). One sink for the whole process,
// set from its one thread; never fails.
void IMGSetReportSink(IMGReportSink sink, void* user);

// The sink in use, its user pointer stored in *user when user is not null; null while the
// default is in use. So a caller can put back what it found.
IMGReportSink IMGGetReportSink(void** user);

// The reason of the failure reported last, in words, for a program that tells its user more
// than "IMG error" (for example "image of 46340 x 46340 pixels exceeds the pixel budget of
// 268435456"); "" when the last report gave none or before any. Valid until the next report.
const char* IMGLastError();
