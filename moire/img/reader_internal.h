// What the IMG module's readers share (pnm.cpp reads PNM, writers.cpp IMG text): the two byte
// sources that every grammar is written once over, the text view of the grammars whose text
// ends at a NUL byte, comments, and the bounds that keep a reader of data of unknown size
// (a pipe, a FIFO, a terminal) from reading without end. Not part of the module's API.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "moire/img/img_internal.h"

namespace moire::img_internal {

constexpr int kEnd = -1;  // what a byte source yields once its data is exhausted

// Bytes of white space, comments or other characters that may stand between two samples of a
// text raster (a plain PNM raster, IMG text) or before its first. Real files hold a few; the
// bound lets a stream of nothing but separators end within milliseconds, whatever the size.
constexpr std::int64_t kMostBetweenSamples = std::int64_t{1} << 16;

// Block size of the file reader: big enough that a large raster costs few reads, small
// enough to be the reader's only memory besides the image. The fuzz build makes it tiny, so
// that inputs of a few hundred bytes already split pixels and tokens across refills.
#ifndef MOIRE_PNM_BLOCK_SIZE
#define MOIRE_PNM_BLOCK_SIZE 65536
#endif
constexpr std::size_t kBlockSize = MOIRE_PNM_BLOCK_SIZE;
static_assert(kBlockSize > 0);

// The bytes of an open stream from its position on, a block at a time: peek and advance like
// a pointer, kEnd once the stream is exhausted or a read has failed.
class FileBytes {
  public:
    explicit FileBytes(std::FILE* file);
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
        const int c = peek();
        advance();
        return c;
    }
    bool exhausted() { return peek() == kEnd; }

    // Bytes handed out so far.
    std::int64_t offset() const { return before_ + static_cast<std::int64_t>(pos_); }
    // Bytes after offset() when the stream is a regular file, whose size is known; else -1.
    std::int64_t left() const;

    // Bytes already in the block, for the raw raster loops.
    const unsigned char* buffered() const { return block_ + pos_; }
    std::size_t bufferedCount() const { return end_ - pos_; }
    void skip(std::size_t n) { pos_ += n; }

    // The errno of a read that failed (a folder opened as a file, an I/O error), 0 while
    // every read has only reached the end.
    int readError() const { return readError_; }

  private:
    bool refill();

    std::FILE* file_;
    std::int64_t size_ = -1;   // bytes from the stream's first position to its end, or -1
    std::int64_t before_ = 0;  // bytes of the blocks before this one
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool atEnd_ = false;
    int readError_ = 0;
    unsigned char block_[kBlockSize];
};

// The bytes of a buffer, as FileBytes hands out a stream's: `length` of them, or as many as
// the reader asks for when the length is SIZE_MAX (the caller vouches for them).
class MemoryBytes {
  public:
    MemoryBytes(const unsigned char* data, std::size_t length) : data_(data), length_(length) {}

    int peek() const { return pos_ < length_ ? int{data_[pos_]} : kEnd; }
    void advance() {
        if (pos_ < length_) ++pos_;
    }
    int get() {
        const int c = peek();
        advance();
        return c;
    }
    bool exhausted() const { return pos_ >= length_; }

    std::int64_t offset() const { return static_cast<std::int64_t>(pos_); }
    std::int64_t left() const {
        return length_ == SIZE_MAX ? -1 : static_cast<std::int64_t>(length_ - pos_);
    }

    const unsigned char* buffered() const { return data_ + pos_; }
    std::size_t bufferedCount() const { return length_ - pos_; }
    void skip(std::size_t n) { pos_ += n; }

    int readError() const { return 0; }

  private:
    const unsigned char* data_;
    std::size_t length_;
    std::size_t pos_ = 0;
};

// A grammar's view of a byte source: with nulEnds, its text ends at the first NUL byte, which
// is never passed (the memory grammars); otherwise every byte is text.
template <typename Bytes>
class TextView {
  public:
    TextView(Bytes& in, bool nulEnds) : in_(in), nulEnds_(nulEnds) {}

    int peek() {
        const int c = in_.peek();
        return c == 0 && nulEnds_ ? kEnd : c;
    }
    void advance() {
        if (peek() != kEnd) in_.advance();
    }
    // advance() for the byte that peek() has just given, which is no kEnd: the hot loops' step.
    void pass() { in_.advance(); }
    std::int64_t offset() const { return in_.offset(); }

  private:
    Bytes& in_;
    bool nulEnds_;
};

// How a comment ended: at the carriage return or line feed that closes it, at the end of the
// text, or once the reader passed the bound it was given.
enum class Comment { closed, ended, tooLong };

// A comment, at its '#': passed up to and including the carriage return or line feed that
// ends it, unless the text ends first or the offset passes `bound`.
template <typename Text>
Comment skipComment(Text& in, std::int64_t bound) {
    for (int c = in.peek(); c != kEnd; c = in.peek()) {
        if (in.offset() > bound) return Comment::tooLong;
        in.advance();
        if (c == '\n' || c == '\r') return Comment::closed;
    }
    return Comment::ended;
}

// Header and raster white space of the PNM grammars: control characters, space, DEL and every
// byte with the top bit set.
constexpr bool isPnmSpace(int c) {
    return c != kEnd && (c <= 0x20 || c >= 0x7F);
}

static_assert(isPnmSpace(0x00) && isPnmSpace(' ') && isPnmSpace(0x7F) && isPnmSpace(0xFF) &&
              !isPnmSpace('!') && !isPnmSpace('~') && !isPnmSpace(kEnd));

// A number as the data writes it: its value (saturated as Decimal's) and its first digits, so
// that a reason can quote a number beyond what 32 bits hold.
struct WrittenNumber {
    Decimal number;
    char digits[24] = "";  // up to 20 digits, then "..."

    void push(int digit) {
        number.push(digit);
        if (count_ < 20) {
            digits[count_] = static_cast<char>('0' + digit);
        } else if (count_ == 20) {
            digits[20] = digits[21] = digits[22] = '.';
        }
        ++count_;
    }

  private:
    int count_ = 0;
};

}  // namespace moire::img_internal
