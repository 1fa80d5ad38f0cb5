// The stream source of the readers (moire/img/reader_internal.h).
#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <sys/stat.h>

#include "moire/img/reader_internal.h"

namespace moire::img_internal {

FileBytes::FileBytes(std::FILE* file) : file_(file) {
    // Only a regular file tells its size; a pipe, a FIFO or a terminal has none to tell.
    struct stat info;
    const long start = std::ftell(file);
    if (start >= 0 && fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode)) {
        size_ = std::max<std::int64_t>(static_cast<std::int64_t>(info.st_size) - start, 0);
    }
}

std::int64_t FileBytes::left() const {
    return size_ < 0 ? -1 : std::max<std::int64_t>(size_ - offset(), 0);
}

bool FileBytes::refill() {
    if (atEnd_) return false;
    before_ += static_cast<std::int64_t>(end_);
    errno = 0;
    end_ = std::fread(block_, 1, kBlockSize, file_);
    pos_ = 0;
    // The reason is taken at the read that failed, which may still have handed out bytes.
    if (readError_ == 0 && std::ferror(file_)) readError_ = errno != 0 ? errno : EIO;
    atEnd_ = end_ == 0;
    return end_ != 0;
}

}  // namespace moire::img_internal
