// The system file operations of tools/os.h for POSIX systems.
#include "tools/os.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace os {
namespace {

// The files to remove on a signal. The handler may run between any two instructions, so a slot
// is filled before it is marked used, and the table is changed only with the signals blocked.
constexpr int kSlots = 4;
constexpr std::size_t kPathRoom = 4096;
char gPaths[kSlots][kPathRoom];
volatile sig_atomic_t gUsed[kSlots];
bool gInstalled = false;

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void OnSignal(int signal) {
    for (int i = 0; i < kSlots; ++i) {
        if (gUsed[i]) ::unlink(gPaths[i]);
    }
    // End as the signal would have ended the program: its parent sees the same status.
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    ::sigaction(signal, &plain, nullptr);
    ::raise(signal);
}

// Blocks the signals of the table while it lives.
class Blocked {
  public:
    Blocked() {
        sigset_t set;
        sigemptyset(&set);
        for (int s : kSignals) sigaddset(&set, s);
        ::sigprocmask(SIG_BLOCK, &set, &old_);
    }
    ~Blocked() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }
    Blocked(const Blocked&) = delete;
    Blocked& operator=(const Blocked&) = delete;

  private:
    sigset_t old_;
};

void Install() {
    if (gInstalled) return;
    gInstalled = true;
    for (int s : kSignals) {
        struct sigaction now {};
        // A signal the program's caller chose to ignore (nohup) stays ignored.
        if (::sigaction(s, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) continue;
        struct sigaction handler {};
        handler.sa_handler = OnSignal;
        sigemptyset(&handler.sa_mask);
        for (int t : kSignals) sigaddset(&handler.sa_mask, t);
        ::sigaction(s, &handler, nullptr);
    }
}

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
    int fd;
    {
        // No signal between making the file and registering it.
        Blocked blocked;
        fd = ::mkstemp(name.data());
        if (fd < 0) return -1;
        if (!RemoveOnSignal(name.data())) {
            ::close(fd);
            ::unlink(name.data());
            errno = ENAMETOOLONG;
            return -1;
        }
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

void Remove(const std::string& path) {
    ::unlink(path.c_str());
    Forget(path);
}

bool RemoveOnSignal(const std::string& path) {
    if (path.size() >= kPathRoom) return false;
    Blocked blocked;
    Install();
    for (int i = 0; i < kSlots; ++i) {
        if (gUsed[i]) continue;
        std::memcpy(gPaths[i], path.c_str(), path.size() + 1);
        gUsed[i] = 1;
        return true;
    }
    return false;
}

void Forget(const std::string& path) {
    Blocked blocked;
    for (int i = 0; i < kSlots; ++i) {
        if (gUsed[i] && path == gPaths[i]) gUsed[i] = 0;
    }
}

std::FILE* UnnamedTemporary() {
    const char* dir = std::getenv("TMPDIR");
    std::string pattern =
        std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/.moire-tmp.XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd;
    {
        Blocked blocked;  // the name lives only between these two calls
        fd = ::mkstemp(name.data());
        if (fd < 0) return nullptr;
        ::unlink(name.data());
    }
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

bool IsRegularFile(std::FILE* file) {
    return KindOfStream(file) == Kind::Regular;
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

}  // namespace os
