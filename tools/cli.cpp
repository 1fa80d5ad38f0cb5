/*
 * Gives command-line programs their common input, output and error reporting. SetProgram comes
 * first, since the messages carry the name it stores. An Input opens a file or standard input,
 * making a seekable temporary copy of a stream when the reader needs one. An Output collects bytes
 * in blocks, which a second thread writes to files while the caller makes the next block; standard
 * output is written on the caller's own thread. Nothing counts as delivered until Commit returns
 * success: an Output destroyed before that removes its temporary file. Failures are printed to
 * standard error and come back as exit statuses or false.
 */
#include "tools/cli.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "moire/img/img.h"
#include "moire/img/writers.h"
#include "moire/util/owners.h"
#include "moire_version.h"
#include "tools/os.h"

namespace cli {
namespace {

// Holds the caller's pointer, not a copy, so the string given to SetProgram must live as long as
// messages can be printed.
const char* gProgram = "moire";

// A string_view need not end in NUL, so both texts are printed with an explicit length.
void Say(std::string_view file, std::string_view reason) {
    std::fprintf(stderr, "%s: %.*s: %.*s\n", gProgram, static_cast<int>(file.size()), file.data(),
                 static_cast<int>(reason.size()), reason.data());
}

// Copies of in what the PNM file reader can read (see Input) to out. 0, or the errno of the
// first failure (*inFailed tells which side); *tooLong, with nothing more copied, when a plain
// raster runs past PlainRasterEnd.
int CopyForReader(std::FILE* in, std::FILE* out, bool* inFailed, bool* tooLong) {
    // Static, which keeps 64 KiB off the stack but means that two copies must not run at the same
    // time.
    static unsigned char block[1 << 16];
    // Past this the reader has refused a header that is not yet complete.
    constexpr std::int64_t kHeadLimit = IMGPNMMaxHeaderBytes + 2;
    // Used for parsing alone: the same bytes are also written to out as they arrive. Until the
    // header is known, its size equals copied.
    std::vector<unsigned char> head;  // the input while its header is not yet known
    bool known = false;
    std::int64_t copied = 0;
    std::int64_t limit = INT64_MAX;  // where the copy stops
    std::int64_t plainEnd = -1;      // for a plain raster its latest end, else -1
    PlainSamples samples(0, false);
    std::size_t got;
    while (copied < limit && (got = std::fread(block, 1, sizeof block, in)) > 0) {
        std::size_t from = 0;  // where this block's raster starts
        if (!known) {
            // Cannot go negative: once head reaches kHeadLimit, limit is set to the same value and
            // the loop ends after that block.
            const auto room = static_cast<std::size_t>(kHeadLimit - std::int64_t(head.size()));
            head.insert(head.end(), block, block + std::min(got, room));
            IMGPNMHeader header;
            // The byte after the last number must be there: more digits could still follow.
            if (IMGParsePNMHeader(head.data(), head.size(), true, &header) &&
                header.rasterStart < std::int64_t(head.size())) {
                known = true;
                head.clear();
                // Turns a position in the whole input into one in this block. It is not negative,
                // because an earlier block that already held the byte at rasterStart would have
                // settled the header then.
                from = static_cast<std::size_t>(header.rasterStart - copied);
                // A raw raster has a known length: for "P5 3 2 255" and a line feed, 11 header
                // bytes and 6 raster bytes stop the copy at 17. A plain one can be spaced freely,
                // so its end is found by counting samples, with plainEnd as the bound.
                if (header.rasterBytes > 0) {
                    limit = header.rasterStart + header.rasterBytes;
                } else {
                    plainEnd = PlainRasterEnd(header);
                    samples = PlainSamples(header);
                }
            } else if (std::int64_t(head.size()) >= kHeadLimit) {
                // The copy ends here without an error; refusing the header is left to the reader.
                limit = kHeadLimit;
            }
        }
        auto take = static_cast<std::size_t>(std::min<std::int64_t>(got, limit - copied));
        if (plainEnd >= 0) {
            // The file reader consumes the byte that ends a sample: the copy keeps it too.
            take = from + samples.Take(block + from, take - from);
            if (samples.Done()) {
                // This block is still written up to the end of the last sample, and then the loop
                // condition fails.
                limit = copied + std::int64_t(take);
            } else if (copied + std::int64_t(take) > plainEnd) {
                *tooLong = true;
                // Zero here means only that no read or write failed, so the caller must look at
                // *tooLong as well.
                return 0;
            }
        }
        if (std::fwrite(block, 1, take, out) != take) {
            *inFailed = false;
            // errno may still be 0 after a failed stream call, and returning that would pass for
            // success.
            return errno != 0 ? errno : EIO;
        }
        copied += std::int64_t(take);
    }
    // fread returns 0 at the end of input and on an error alike; only ferror tells them apart.
    // Input that simply ends early is no failure here.
    if (std::ferror(in)) {
        *inFailed = true;
        return errno != 0 ? errno : EIO;
    }
    return 0;
}

}  // namespace

void SetProgram(const char* name) {
    gProgram = name;
    os::BinaryStandardStreams();
    os::OnInterrupt(os::RemoveRegistered);
}
const char* Program() {
    return gProgram;
}

void KeepLibraryReportsOffStdout() {
    // Dropped: each failure the program meets reaches its user as the program's own line,
    // which names the file and takes the reason from IMGLastError.
    IMGSetReportSink([](void*, const char*, const char*) {}, nullptr);
}

// The width is widened first, so the product is made in 64 bits: 46340 x 46340 x 3 is 6442186800,
// beyond 32 bits.
PlainSamples::PlainSamples(const IMGPNMHeader& header)
    : PlainSamples(std::int64_t{header.width} * header.height * (header.magic == '3' ? 3 : 1),
                   header.magic == '1') {}

// Returns how many bytes belong to the samples still wanted: all of size while more are needed, or
// up to and including the byte that ends the last one, or 0 if none was wanted. With two samples
// left, "7 9" and a line feed gives 4: the space ends the 7, the line feed the 9. In a plain
// bitmap each digit is a sample, so "101" holds three. inDigits_ outlives the call, so a number
// split between two blocks counts once.
std::size_t PlainSamples::Take(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size && left_ > 0; ++i) {
        const bool digit = bytes[i] >= '0' && bytes[i] <= '9';
        const bool ends = digits_ ? digit : !digit && inDigits_;
        inDigits_ = digit;
        if (ends && --left_ == 0) return i + 1;
    }
    return left_ > 0 ? size : 0;
}

int Fail(std::string_view file, std::string_view reason) {
    Say(file, reason);
    return kExitFailed;
}

// The error is passed as a value so that later calls cannot change it before it is printed.
int FailErrno(std::string_view file, int error) {
    return Fail(file, std::strerror(error));
}

int FailPlain(std::string_view message) {
    std::fprintf(stderr, "%s: %.*s\n", gProgram, static_cast<int>(message.size()), message.data());
    return kExitFailed;
}

int UsageError(std::string_view what, std::string_view usage) {
    std::fprintf(stderr, "%s: %.*s\nusage: %.*s\n", gProgram, static_cast<int>(what.size()),
                 what.data(), static_cast<int>(usage.size()), usage.data());
    return kExitUsage;
}

void PrintVersion(std::FILE* out) {
    std::fprintf(out, "%s (moire) %s\n%s", gProgram, kMoireVersion, kMoireLicenceNote);
}

// Accepts an optional minus sign and digits to the end of the text; a plus sign, spaces or an
// empty text give nullopt, as does a value outside lo to hi.
std::optional<std::int64_t> ParseInteger(std::string_view text, std::int64_t lo, std::int64_t hi) {
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    // Accumulated as a negative number, whose range reaches one further than the positive one.
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        // Tests before multiplying, so value never overflows. From -922337203685477580, a digit 8
        // still fits and gives INT64_MIN; for a digit 9 the bound is -922337203685477579, and the
        // number is refused.
        if (value < (INT64_MIN + (c - '0')) / 10) return std::nullopt;
        value = value * 10 - (c - '0');
    }
    if (!negative) {
        // 9223372036854775808 without a minus sign arrives here as INT64_MIN, which has no
        // positive counterpart.
        if (value == INT64_MIN) return std::nullopt;
        value = -value;
    }
    if (value < lo || value > hi) return std::nullopt;
    return value;
}

std::string InputName(std::string_view arg) {
    return arg == "-" ? "standard input" : std::string(arg);
}

std::string OutputName(std::string_view arg) {
    return arg == "-" ? "standard output" : std::string(arg);
}

Input::~Input() {
    if (owned_) std::fclose(file_);
}

// When this returns false the reason has already been printed, so the caller only has to exit.
bool Input::Open(const char* arg, Reader reader) {
    name_ = InputName(arg);
    if (std::strcmp(arg, "-") != 0) {
        // A FIFO blocks here until its writer comes; it is opened once, so no trial open can
        // end that writer first.
        file_ = std::fopen(arg, "rb");
        if (file_ == nullptr) {
            // Windows refuses to open a folder at all, with "Permission denied": say what it is.
            const bool folder = errno == EACCES && os::KindOf(arg) == os::Kind::Directory;
            FailErrno(name_, folder ? EISDIR : errno);
            return false;
        }
        // Set before the folder check, so the destructor closes the stream on that return too.
        owned_ = true;
        if (os::KindOfStream(file_) == os::Kind::Directory) {
            FailErrno(name_, EISDIR);
            return false;
        }
        std::setvbuf(file_, nullptr, _IONBF, 0);
        return true;
    }
    std::setvbuf(stdin, nullptr, _IONBF, 0);
    // A regular file on standard input can be rewound and is used in place; a pipe is copied first
    // unless the reader takes it directly.
    if (reader == Reader::Direct || os::IsRegularFile(stdin)) {
        file_ = stdin;
        return true;
    }
    file_ = os::UnnamedTemporary();
    if (file_ == nullptr) {
        Fail(name_, std::string("cannot make a temporary copy: ") + std::strerror(errno));
        return false;
    }
    owned_ = true;
    bool inFailed = false;
    bool tooLong = false;
    errno = 0;
    int error = CopyForReader(stdin, file_, &inFailed, &tooLong);
    // The flush brings out write errors still held in the buffer, such as a full disk, and the
    // seek lets the reader start at the first byte.
    if (error == 0 && (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0)) {
        error = errno != 0 ? errno : EIO;
    }
    if (error != 0) {
        if (inFailed) {
            FailErrno(name_, error);
        } else {
            Fail(name_, std::string("cannot make a temporary copy: ") + std::strerror(error));
        }
        return false;
    }
    if (tooLong) {
        Fail(name_, kPlainTooLong);
        return false;
    }
    return true;
}

// The thread is joined first because it writes to fd_, and the file is closed before its name is
// removed. After a successful Commit there is nothing left to undo.
Output::~Output() {
    StopWriter();
    if (fd_ >= 0) os::Close(fd_);
    if (!temp_.empty()) os::Remove(temp_);
}

bool Output::Open(const char* arg, Stdout stdoutMode) {
    name_ = OutputName(arg);
    if (std::strcmp(arg, "-") == 0) {
        toStdout_ = true;
        gather_ = stdoutMode == Stdout::Whole;
        buffer_.reserve(kWriteBlock);
        return true;
    }
    switch (os::KindOf(arg)) {
        case os::Kind::Directory:
            FailErrno(name_, EISDIR);
            return false;
        case os::Kind::Other:
            // A device or a FIFO cannot be replaced; it takes the bytes as they come.
            fd_ = os::OpenForWriting(arg);
            if (fd_ < 0) {
                FailErrno(name_, errno);
                return false;
            }
            break;
        case os::Kind::Missing:
        case os::Kind::Regular:
            // The bytes go to a temporary file beside the target, so an existing target keeps its
            // old content until Commit replaces it.
            target_ = os::ReplacementTarget(arg);
            fd_ = os::CreateBeside(target_, &temp_);
            if (fd_ < 0) {
                FailErrno(name_, errno);
                return false;
            }
            break;
    }
    buffer_.reserve(kWriteBlock);
    return true;
}

// Two buffers circulate: the caller fills buffer_ while the thread writes handed_. At most one
// block is in flight, so a caller faster than the disk waits here instead of using more memory.
void Output::HandOver() {
    if (!writer_.joinable()) {
        writer_ = std::thread([this] {
            std::unique_lock<std::mutex> held(lock_);
            for (;;) {
                changed_.wait(held, [this] { return busy_ || stopping_; });
                // busy_ is looked at before stopping, so a block handed over just before
                // StopWriter is still written.
                if (!busy_) return;
                // The lock is released during the write; busy_ alone keeps the caller away from
                // handed_ meanwhile.
                held.unlock();
                errno = 0;
                const bool written = os::WriteAll(fd_, handed_.data(), handed_.size());
                const int error = written ? 0 : errno != 0 ? errno : EIO;
                held.lock();
                if (writerError_ == 0) writerError_ = error;
                handed_.clear();
                busy_ = false;
                changed_.notify_all();
            }
        });
    }
    std::unique_lock<std::mutex> held(lock_);
    changed_.wait(held, [this] { return !busy_; });
    // A failed write is noticed at the next handover or in StopWriter, not by the call that
    // supplied the block.
    if (writerError_ != 0) {
        error_ = writerError_;
        buffer_.clear();
        return;
    }
    // The emptied block the thread gave back becomes the next one to fill.
    std::swap(handed_, buffer_);
    busy_ = true;
    changed_.notify_all();
}

// May be called repeatedly: once joined, the thread is no longer joinable and the stored error is
// returned. After the join, writerError_ can be read without the lock.
int Output::StopWriter() {
    if (writer_.joinable()) {
        {
            std::lock_guard<std::mutex> held(lock_);
            stopping_ = true;
        }
        changed_.notify_all();
        writer_.join();
        if (error_ == 0) error_ = writerError_;
    }
    return error_;
}

// For a file, true means that the block was accepted by the thread, not that it was written;
// Commit gives the final answer.
bool Output::Flush() {
    if (error_ == 0 && !buffer_.empty() && !toStdout_) {
        HandOver();
        return error_ == 0;
    }
    if (error_ == 0 && !buffer_.empty()) {
        errno = 0;
        // Standard output may hold text of the program's own in its stdio buffer: that first.
        const bool written =
            toStdout_ ? std::fflush(stdout) == 0 && os::WriteStdout(buffer_.data(), buffer_.size())
                      : os::WriteAll(fd_, buffer_.data(), buffer_.size());
        if (!written) error_ = errno != 0 ? errno : EIO;
    }
    buffer_.clear();
    return error_ == 0;
}

// While gathering, the bytes stay in buffer_ until Commit flushes them, so a run that fails
// earlier leaves standard output empty.
bool Output::Push() {
    return gather_ ? error_ == 0 : Flush();
}

// The block size is a threshold, not a maximum: the write that crosses it is added whole before
// the flush. After a failure further bytes are refused.
bool Output::Write(const void* data, std::size_t size) {
    if (error_ != 0) return false;
    const auto* bytes = static_cast<const unsigned char*>(data);
    buffer_.insert(buffer_.end(), bytes, bytes + size);
    return gather_ || buffer_.size() < kWriteBlock || Flush();
}

bool Output::WriteP6Header(std::int32_t width, std::int32_t height) {
    char header[IMGPPMHeaderRoom];
    return Write(header, IMGPPMHeader(width, height, header, sizeof header));
}

// Packs straight into the buffer, three bytes a pixel. The address is taken after the resize,
// which may move the storage.
bool Output::WriteP6Pixels(const std::uint32_t* pixels, std::size_t count) {
    if (error_ != 0) return false;
    const std::size_t at = buffer_.size();
    buffer_.resize(at + 3 * count);
    IMGPackRGB(pixels, count, buffer_.data() + at);
    return gather_ || buffer_.size() < kWriteBlock || Flush();
}

bool Output::WriteP6(const IMG* image) {
    const auto width = static_cast<std::size_t>(image->width);
    if (gather_)
        buffer_.reserve(buffer_.size() + IMGPPMHeaderRoom + 3 * width * std::size_t(image->height));
    bool written = WriteP6Header(image->width, image->height);
    for (std::int32_t y = 0; written && y < image->height; ++y) {
        written = WriteP6Pixels(image->pixels + width * static_cast<std::size_t>(y), width);
    }
    return written;
}

// The order matters: remaining bytes are handed over, the thread is joined so that its error is
// known, the file is closed, and only then does it replace the target.
int Output::Commit() {
    Flush();
    StopWriter();
    if (toStdout_) {
        if (error_ == 0 && std::fflush(stdout) != 0) error_ = errno != 0 ? errno : EIO;
        return error_ != 0 ? FailErrno(name_, error_) : kExitOk;
    }
    const int fd = fd_;
    // Cleared before closing, so the destructor cannot close the same descriptor again.
    fd_ = -1;
    if (!os::Close(fd) && error_ == 0) error_ = errno != 0 ? errno : EIO;
    // The temporary file is still named in temp_, so the destructor removes it.
    if (error_ != 0) return FailErrno(name_, error_);
    if (!temp_.empty()) {
        if (!os::Replace(temp_, target_)) {
            // Saved first, since the removal may change errno.
            const int error = errno;
            os::Remove(temp_);
            temp_.clear();
            return FailErrno(name_, error);
        }
        temp_.clear();
    }
    return kExitOk;
}

// nullopt means that the program should go on; a number is the status to exit with.
std::optional<int> Answer(const Parsed& parsed, std::string_view usage, void (*help)(),
                          bool takesOperands) {
    switch (parsed.ask) {
        case Parsed::Ask::Help:
            help();
            // Writes no bytes of its own, but flushes the help text and turns a failed write into
            // a failing status.
            return WriteStdout("");
        case Parsed::Ask::Version:
            PrintVersion(stdout);
            return WriteStdout("");
        case Parsed::Ask::Usage:
            return UsageError(parsed.problem, usage);
        case Parsed::Ask::Run:
            break;
    }
    if (!takesOperands && !parsed.operands.empty()) {
        return UsageError("unexpected argument '" + std::string(parsed.operands[0]) + "'", usage);
    }
    return std::nullopt;
}

int WriteStdout(std::string_view bytes) {
    errno = 0;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
    // fwrite may only fill the stdio buffer, so an error such as a full disk can first appear in
    // the flush.
    if (!written || std::fflush(stdout) != 0) {
        return FailErrno(OutputName("-"), errno != 0 ? errno : EIO);
    }
    return kExitOk;
}

}  // namespace cli
