// The system file operations of moire/cli/os.h on POSIX systems.
#include "moire/cli/os.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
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

// Every signal that ends the program by default and can be caught, f(signal) for each:
// OnInterrupt's, and those held back while a file has a name that no handler knows of yet.
template <typename Each>
void ForEachEndingSignal(Each f) {
    for (const int signal :
         {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXFSZ, SIGXCPU,
          SIGVTALRM, SIGPROF, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS}) {
        f(signal);
    }
    // Linux's own.
#ifdef SIGPOLL
    f(SIGPOLL);
#endif
#ifdef SIGSTKFLT
    f(SIGSTKFLT);
#endif
#ifdef SIGPWR
    f(SIGPWR);
#endif
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) f(signal);
}

// The ending signals as a set.
sigset_t EndingSignals() {
    sigset_t set;
    sigemptyset(&set);
    ForEachEndingSignal([&set](int signal) { sigaddset(&set, signal); });
    return set;
}

// Holds back the ending signals while it lives, so that a file is never there between its
// creation and its registration for removal (or its renaming) with no one to remove it: a
// signal that comes meanwhile is handled when it is let through, with the file registered or
// in place.
class SignalsHeld {
  public:
    SignalsHeld() {
        const sigset_t held = EndingSignals();
        pthread_sigmask(SIG_BLOCK, &held, &old_);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

  private:
    sigset_t old_;
};

Kind KindOfMode(mode_t mode) {
    if (S_ISREG(mode)) return Kind::Regular;
    if (S_ISDIR(mode)) return Kind::Directory;
    return Kind::Other;
}

bool gNamedOnly = false;  // UseNamedFilesOnly

// The name by which a descriptor's file can be linked into a folder, made without allocating.
struct DescriptorPath {
    explicit DescriptorPath(int fd) { std::snprintf(text, sizeof text, "/proc/self/fd/%d", fd); }
    char text[32];
};

// Gives the unnamed file open as fd the name path; false with errno (EEXIST when the name is
// taken). Through /proc, which any user may do; else by the descriptor itself, which needs a
// privilege.
bool LinkUnnamed(int fd, const char* path) {
    if (::linkat(AT_FDCWD, DescriptorPath(fd).text, AT_FDCWD, path, AT_SYMLINK_FOLLOW) == 0) {
        return true;
    }
    if (errno == EEXIST) return false;
    const int error = errno;
    if (::linkat(fd, "", AT_FDCWD, path, AT_EMPTY_PATH) == 0) return true;
    if (errno != EEXIST) errno = error;
    return false;
}

// Writes into name, which ends in six characters to replace, a name for a new file that is
// different on each call: six letters or digits.
void MakeTemporaryName(std::string& name) {
    static unsigned long counter = 0;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    unsigned long long mix = static_cast<unsigned long long>(now.tv_nsec) ^
                             (static_cast<unsigned long long>(::getpid()) << 20) ^
                             (++counter * 0x9E3779B97F4A7C15ull);
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (std::size_t i = name.size() - 6; i < name.size(); ++i) {
        name[i] = kLetters[mix % 62];
        mix /= 62;
    }
}

// A new file in folder for writing: unnamed where it may be, else named (*temp) and registered
// for removal on a signal; with the permissions a new file gets under the umask. The
// descriptor, or -1 with errno.
int CreateIn(const std::string& folder, std::string* temp) {
    if (!gNamedOnly) {
        const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        // It can be named only through /proc (or with a privilege): where /proc is not there,
        // a named file is surer.
        if (fd >= 0 && ::access(DescriptorPath(fd).text, F_OK) == 0) return fd;
        if (fd >= 0) ::close(fd);
    }
    // A file system without unnamed files (or an old system): a named one. Nothing between its
    // making and its registration allocates, so nothing can fail there.
    std::string name = folder + "/.moire-tmp.XXXXXX";
    const SignalsHeld held;
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    if (!RemoveOnSignal(name.c_str(), fd)) {
        ::close(fd);
        ::unlink(name.c_str());
        errno = ENAMETOOLONG;
        return -1;
    }
    if (::fchmod(fd, NewFileMode()) != 0) {
        const int error = errno;
        ::close(fd);
        Remove(name);
        errno = error;
        return -1;
    }
    *temp = std::move(name);
    return fd;
}

// Gives the new file fd what the file it replaces is: its owner and group where the program
// may set them, and its permissions (the set-ID bits only with both). False with errno.
bool TakeOver(int fd, const struct stat& old) {
    bool owned = old.st_uid == ::geteuid() && old.st_gid == ::getegid();
    if (!owned) {
        // The owner only with a privilege; the group where the program's user belongs to it.
        owned = ::fchown(fd, old.st_uid, old.st_gid) == 0;
        if (!owned) ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    }
    const mode_t mode = old.st_mode & (owned ? 07777 : 01777);
    return ::fchmod(fd, mode) == 0;
}

}  // namespace

Kind KindOf(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return Kind::Missing;
    return KindOfMode(info.st_mode);
}

bool ReplacementTarget(const std::string& path, std::string* target) {
    // As many links as the system itself follows in one path.
    constexpr int kMostLinks = 40;
    std::string at = path;
    for (int links = 0; links <= kMostLinks; ++links) {
        struct stat info;
        if (::lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            *target = at;
            return true;
        }
        std::vector<char> to(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : PATH_MAX) +
                             1);
        const ssize_t size = ::readlink(at.c_str(), to.data(), to.size());
        if (size < 0) return false;
        if (static_cast<std::size_t>(size) >= to.size()) {
            errno = ENAMETOOLONG;  // the link grew meanwhile
            return false;
        }
        const std::string next(to.data(), static_cast<std::size_t>(size));
        if (next.empty()) {
            errno = ENOENT;
            return false;
        }
        if (next[0] == '/') {
            at = next;
        } else {
            const std::string folder = FolderOf(at);
            at = (folder == "/" ? "" : folder) + "/" + next;
        }
    }
    errno = ELOOP;
    return false;
}

bool CreateBeside(const std::string& dest, NewFile* file) {
    struct stat old;
    const bool exists = ::stat(dest.c_str(), &old) == 0;
    // Refused as writing to it would be: cp and a shell's redirection say the same.
    if (exists && ::faccessat(AT_FDCWD, dest.c_str(), W_OK, AT_EACCESS) != 0) return false;
    std::string temp;
    const int fd = CreateIn(FolderOf(dest), &temp);
    if (fd < 0) return false;
    if (exists && !TakeOver(fd, old)) {
        const int error = errno;
        ::close(fd);
        if (!temp.empty()) Remove(temp);
        errno = error;
        return false;
    }
    file->fd = fd;
    file->temp = std::move(temp);
    return true;
}

bool Install(NewFile* file, const std::string& dest) {
    const int fd = file->fd;
    file->fd = -1;
    const std::string temp = std::move(file->temp);
    file->temp.clear();
    if (!temp.empty()) {
        // A named file: closed, then renamed over dest.
        const bool done = ::close(fd) == 0 && ::rename(temp.c_str(), dest.c_str()) == 0;
        const int error = errno;
        if (!done) ::unlink(temp.c_str());
        Forget(temp);
        errno = error;
        return done;
    }
    // An unnamed file is named through a second descriptor, so that the first one's close can
    // report what it has to (a full disk) before the file has any name.
    const int keep = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (::close(fd) != 0 || keep < 0) {
        const int error = errno;
        if (keep >= 0) ::close(keep);
        errno = error;
        return false;
    }
    // A new dest takes the name at once; an existing one is replaced through a name beside it,
    // since a link cannot take the place of a file. Made first: nothing that allocates comes
    // after the naming.
    std::string name = FolderOf(dest) + "/.moire-tmp.XXXXXX";
    // Renamed over an existing file, ext4 first writes the new file's data out (so that a crash
    // cannot leave dest empty), and the old file's blocks are freed as its last name goes:
    // tens of milliseconds for a large file, all the while named beside dest. So the data is
    // written out here, while the file has no name, and the old file is held open across the
    // rename, which then frees nothing: the rename is quick.
    struct stat existing;
    int old = -1;
    if (::stat(dest.c_str(), &existing) == 0) {
        ::sync_file_range(
            keep, 0, 0,
            SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
        old = ::open(dest.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    }
    bool done;
    {
        // No signal that can be caught comes between the naming and the renaming.
        const SignalsHeld held;
        done = LinkUnnamed(keep, dest.c_str());
        for (int attempt = 0; !done && errno == EEXIST && attempt < 100; ++attempt) {
            MakeTemporaryName(name);
            if (!LinkUnnamed(keep, name.c_str())) continue;
            done = ::rename(name.c_str(), dest.c_str()) == 0;
            if (!done) {
                const int error = errno;
                ::unlink(name.c_str());
                errno = error;
                break;
            }
        }
    }
    const int error = errno;
    ::close(keep);
    if (old >= 0) ::close(old);
    errno = error;
    return done;
}

void Discard(NewFile* file) {
    if (file->fd >= 0) ::close(file->fd);
    file->fd = -1;
    if (!file->temp.empty()) Remove(file->temp);
    file->temp.clear();
}

void UseNamedFilesOnly() {
    gNamedOnly = true;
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

bool WriteStdout(const void* data, std::size_t size) {
    return WriteAll(STDOUT_FILENO, data, size);
}

Kind KindOfStream(std::FILE* file) {
    struct stat info;
    if (::fstat(::fileno(file), &info) != 0) return Kind::Missing;
    return KindOfMode(info.st_mode);
}

void BinaryStandardStreams() {}

namespace {
bool gStandardInputClosed = false;
}  // namespace

void HoldClosedStandardStreams() {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        if (fd == STDIN_FILENO) gStandardInputClosed = true;
        // The lowest free descriptor, so fd itself while the ones below it are open.
        const int null = ::open("/dev/null", (fd == STDIN_FILENO ? O_WRONLY : O_RDONLY));
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
}

bool StandardInputWasClosed() {
    return gStandardInputClosed;
}

// ---- standard streams, interrupts and the temporary folder ----

namespace {
void (*gCleanup)() = nullptr;

void onInterrupt(int signal) {
    if (gCleanup != nullptr) gCleanup();
    // Held back until the handler returns, the signal then ends the program as it would have.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}
}  // namespace

void OnInterrupt(void (*cleanup)()) {
    gCleanup = cleanup;
    ForEachEndingSignal([](int signal) {
        struct sigaction old {};
        if (sigaction(signal, nullptr, &old) != 0) return;
        // Ignored by the parent, or handled already (by a sanitizer): as it is.
        if ((old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL) return;
        struct sigaction action {};
        action.sa_handler = onInterrupt;
        // One cleanup at a time: every other ending signal waits for it (and then ends
        // nothing, the first one having ended the program).
        action.sa_mask = EndingSignals();
        sigaction(signal, &action, nullptr);
    });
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

}  // namespace os
