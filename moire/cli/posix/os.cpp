// The system file operations of moire/cli/os.h on POSIX systems.
#include "moire/cli/os.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <system_error>
#include <vector>

namespace os {
namespace {

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The permissions open(path, O_CREAT, 0666) would give: 0666 less the umask.
mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Holds back SIGINT, SIGTERM and SIGHUP while it lives, so that a file is never there between
// its creation and its registration for removal (or its unlinking) with no one to remove it: a
// signal that comes meanwhile is handled when it is let through, with the file registered.
class InterruptsHeld {
  public:
    InterruptsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, signal);
        pthread_sigmask(SIG_BLOCK, &held, &old_);
    }
    ~InterruptsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    InterruptsHeld(const InterruptsHeld&) = delete;
    InterruptsHeld& operator=(const InterruptsHeld&) = delete;

  private:
    sigset_t old_;
};

Kind KindOfMode(mode_t mode) {
    if (S_ISREG(mode)) return Kind::Regular;
    if (S_ISDIR(mode)) return Kind::Directory;
    return Kind::Other;
}

}  // namespace

Kind KindOf(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return Kind::Missing;
    return KindOfMode(info.st_mode);
}

std::string ReplacementTarget(const std::string& path) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return path;
    std::string target(real);
    std::free(real);
    return target;
}

int CreateBeside(const std::string& dest, std::string* temp) {
    std::string pattern = FolderOf(dest) + "/.moire-tmp.XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const InterruptsHeld held;
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return -1;
    if (!RemoveOnSignal(name.data(), fd)) {
        ::close(fd);
        ::unlink(name.data());
        errno = ENAMETOOLONG;
        return -1;
    }
    if (::fchmod(fd, NewFileMode()) != 0) {
        const int error = errno;
        ::close(fd);
        Remove(name.data());
        errno = error;
        return -1;
    }
    *temp = name.data();
    return fd;
}

int OpenForWriting(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
}

bool WriteAll(int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    while (size > 0) {
        // Linux moves at most about 2 GiB a call; ask for no more than that.
        const std::size_t ask = size < (std::size_t{1} << 30) ? size : std::size_t{1} << 30;
        const ssize_t put = ::write(fd, p, ask);
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (put == 0) {
            errno = EIO;
            return false;
        }
        p += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

bool Close(int fd) {
    return ::close(fd) == 0;
}

bool Replace(const std::string& temp, const std::string& dest) {
    const bool moved = ::rename(temp.c_str(), dest.c_str()) == 0;
    const int error = errno;
    Forget(temp);
    errno = error;
    return moved;
}

std::FILE* UnnamedTemporary() {
    std::string pattern = TemporaryFolder() + "/.moire-tmp.XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // The name lives only between these two calls, which no interrupt comes between.
    int fd;
    {
        const InterruptsHeld held;
        fd = ::mkstemp(name.data());
        if (fd >= 0) ::unlink(name.data());
    }
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "w+b");
    if (file == nullptr) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return file;
}

bool WriteStdout(const void* data, std::size_t size) {
    return WriteAll(STDOUT_FILENO, data, size);
}

long long FileSize(std::FILE* file) {
    struct stat info;
    if (::fstat(::fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
    return static_cast<long long>(info.st_size);
}

Kind KindOfStream(std::FILE* file) {
    struct stat info;
    if (::fstat(::fileno(file), &info) != 0) return Kind::Missing;
    return KindOfMode(info.st_mode);
}

void BinaryStandardStreams() {}

// ---- standard streams, interrupts and the temporary folder ----

namespace {
void (*gCleanup)() = nullptr;

void onInterrupt(int signal) {
    if (gCleanup != nullptr) gCleanup();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}
}  // namespace

void OnInterrupt(void (*cleanup)()) {
    gCleanup = cleanup;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        if (sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = onInterrupt;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
}

void RemoveFile(const char* path) {
    ::unlink(path);
}

void CloseQuietly(int fd) {
    ::close(fd);
}

std::string ProgramPath() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : program.string();
}

std::string TemporaryFolder() {
    const char* dir = std::getenv("TMPDIR");
    return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

}  // namespace os
