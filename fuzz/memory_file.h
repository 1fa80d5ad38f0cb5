// One memory-backed file (memfd_create) that holds each input in turn, for the harnesses whose
// readers read files or streams: writing it costs microseconds where a scratch file on disk
// costs milliseconds to reopen, and a reader that opens it by its /proc/self/fd path sees a
// regular file of exactly the input's size, as it would any file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace fuzz {

class MemoryFile {
  public:
    // Makes the file; aborts when it cannot (no harness can run without it).
    explicit MemoryFile(const char* name) : fd_(memfd_create(name, 0)) {
        if (fd_ < 0) std::abort();
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }

    const std::string& Path() const { return path_; }

    // Replaces what the file holds with the input.
    void Hold(const std::uint8_t* data, std::size_t size) const {
        if (ftruncate(fd_, 0) != 0) std::abort();
        for (std::size_t done = 0; done < size;) {
            const ssize_t wrote = pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
            if (wrote <= 0) std::abort();
            done += static_cast<std::size_t>(wrote);
        }
    }

    // A stream over the file from its start, unbuffered (the readers read whole blocks); the
    // caller closes it.
    std::FILE* Open() const {
        std::FILE* stream = std::fopen(path_.c_str(), "rb");
        if (stream == nullptr) std::abort();
        std::setvbuf(stream, nullptr, _IONBF, 0);
        return stream;
    }

  private:
    int fd_;
    std::string path_;
};

}  // namespace fuzz
