// cli::Output (files.h), and the thread of its own that writes its blocks to a file.
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "moire/cli/files.h"
#include "moire/cli/os.h"
#include "moire/img/writers.h"

namespace cli {

// Writes the blocks handed to it to a file, one at a time, on a thread of its own.
class Output::Writer {
  public:
    explicit Writer(int fd) : fd_(fd), thread_([this] { Run(); }) {}
    ~Writer() { Finish(); }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Waits while the thread still writes the block before; then, unless a write has failed,
    // takes block for writing and gives back in its place the emptied one before, to fill
    // next. The errno of the first failed write, or 0.
    int HandOver(std::vector<unsigned char>& block) {
        std::unique_lock<std::mutex> held(lock_);
        changed_.wait(held, [this] { return !busy_; });
        if (error_ != 0) return error_;
        std::swap(handed_, block);
        busy_ = true;
        changed_.notify_all();
        return 0;
    }

    // Waits for the last block to be written and ends the thread; the errno of the first
    // failed write, or 0.
    int Finish() {
        if (thread_.joinable()) {
            {
                const std::lock_guard<std::mutex> held(lock_);
                stopping_ = true;
            }
            changed_.notify_all();
            thread_.join();
        }
        return error_;
    }

  private:
    void Run() {
        std::unique_lock<std::mutex> held(lock_);
        for (;;) {
            changed_.wait(held, [this] { return busy_ || stopping_; });
            if (!busy_) return;
            held.unlock();
            errno = 0;
            const bool written = os::WriteAll(fd_, handed_.data(), handed_.size());
            const int error = written ? 0 : errno != 0 ? errno : EIO;
            held.lock();
            if (error_ == 0) error_ = error;
            handed_.clear();
            busy_ = false;
            changed_.notify_all();
        }
    }

    const int fd_;
    // Shared with the thread, under lock_.
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<unsigned char> handed_;
    bool busy_ = false;      // handed_ holds a block still to be written
    bool stopping_ = false;  // the thread is to end once idle
    int error_ = 0;          // errno of the first failed write
    std::thread thread_;     // last: it starts once the fields above are made
};

Output::Output() = default;

Output::~Output() {
    writer_.reset();  // before the file it writes is closed
    if (replacing_) {
        os::Discard(&file_);
    } else if (fd_ >= 0) {
        os::Close(fd_);
    }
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
            if (!os::ReplacementTarget(arg, &target_) || !os::CreateBeside(target_, &file_)) {
                FailErrno(name_, errno);
                return false;
            }
            replacing_ = true;
            fd_ = file_.fd;
            break;
    }
    buffer_.reserve(kWriteBlock);
    return true;
}

bool Output::Flush() {
    if (error_ == 0 && !buffer_.empty()) {
        if (!toStdout_) {
            if (!writer_) {
                try {
                    writer_ = std::make_unique<Writer>(fd_);
                } catch (const std::system_error& failure) {
                    // No thread to be had (a limit on processes): the output fails, with the
                    // reason said by Commit, and the program stops making more of it.
                    error_ = failure.code().value() != 0 ? failure.code().value() : EAGAIN;
                    threadFailed_ = true;
                }
            }
            if (writer_) error_ = writer_->HandOver(buffer_);
        } else {
            errno = 0;
            // Standard output may hold text of the program's own in its stdio buffer: that first.
            if (std::fflush(stdout) != 0 || !os::WriteStdout(buffer_.data(), buffer_.size())) {
                error_ = errno != 0 ? errno : EIO;
            }
        }
    }
    buffer_.clear();
    return error_ == 0;
}

bool Output::Push() {
    return gather_ ? error_ == 0 : Flush();
}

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

int Output::Commit() {
    Flush();
    if (writer_) {
        const int error = writer_->Finish();
        if (error_ == 0) error_ = error;
    }
    if (toStdout_) {
        if (error_ == 0 && std::fflush(stdout) != 0) error_ = errno != 0 ? errno : EIO;
        return error_ != 0 ? FailErrno(name_, error_) : kExitOk;
    }
    const int fd = fd_;
    fd_ = -1;
    if (replacing_) {
        replacing_ = false;
        if (error_ == 0 && !os::Install(&file_, target_)) error_ = errno != 0 ? errno : EIO;
        os::Discard(&file_);  // when it was not put in place
    } else if (!os::Close(fd) && error_ == 0) {
        error_ = errno != 0 ? errno : EIO;
    }
    if (threadFailed_) {
        // In words that need no memory: there may be none left.
        char reason[160];
        std::snprintf(reason, sizeof reason, "cannot start the writing thread: %s",
                      std::strerror(error_));
        return FailPlain(reason);
    }
    return error_ != 0 ? FailErrno(name_, error_) : kExitOk;
}
}  // namespace cli
