// The system file operations of moire/cli/os.h on Windows, through the C runtime and, to put a
// finished file in place over an existing one, MoveFileExA.
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "moire/cli/os.h"

namespace os {
namespace {

Kind KindOfMode(unsigned mode) {
    if ((mode & _S_IFMT) == _S_IFREG) return Kind::Regular;
    if ((mode & _S_IFMT) == _S_IFDIR) return Kind::Directory;
    return Kind::Other;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return ".";
    if (slash == 0) return path.substr(0, 1);
    return path.substr(0, slash);
}

// A new file in folder named .moire-tmp.XXXXXX, opened with flags; its descriptor and name,
// or -1 with errno. Nothing allocates once the file is made, so nothing can fail before the
// caller has it.
int CreateIn(const std::string& folder, int flags, std::string* name) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string buffer = folder + "/.moire-tmp.XXXXXX";
        if (_mktemp_s(buffer.data(), buffer.size() + 1) != 0) return -1;
        int fd = -1;
        const errno_t error = _sopen_s(&fd, buffer.c_str(), flags | _O_CREAT | _O_EXCL | _O_BINARY,
                                       _SH_DENYNO, _S_IREAD | _S_IWRITE);
        if (error == 0) {
            *name = std::move(buffer);
            return fd;
        }
        if (error != EEXIST) {
            errno = error;
            return -1;
        }
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

Kind KindOf(const std::string& path) {
    struct _stat64 info;
    if (_stat64(path.c_str(), &info) != 0) return Kind::Missing;
    return KindOfMode(info.st_mode);
}

bool ReplacementTarget(const std::string& path, std::string* target) {
    *target = path;
    return true;
}

bool CreateBeside(const std::string& dest, NewFile* file) {
    // A read-only file is refused, as the system's own copy refuses it; the new file would
    // take its place only to lose the attribute.
    const DWORD attributes = GetFileAttributesA(dest.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        errno = EACCES;
        return false;
    }
    std::string name;
    const int fd = CreateIn(FolderOf(dest), _O_WRONLY, &name);
    if (fd < 0) return false;
    if (!RemoveOnSignal(name.c_str(), fd)) {
        _close(fd);
        _unlink(name.c_str());
        errno = ENAMETOOLONG;
        return false;
    }
    file->fd = fd;
    file->temp = std::move(name);
    return true;
}

bool Install(NewFile* file, const std::string& dest) {
    const int fd = file->fd;
    const std::string temp = std::move(file->temp);
    file->fd = -1;
    file->temp.clear();
    bool done = _close(fd) == 0;
    if (done) {
        done = MoveFileExA(temp.c_str(), dest.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
        if (!done) errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
    }
    const int error = errno;
    if (!done) _unlink(temp.c_str());
    Forget(temp);
    errno = error;
    return done;
}

void Discard(NewFile* file) {
    if (file->fd >= 0) _close(file->fd);
    file->fd = -1;
    if (!file->temp.empty()) Remove(file->temp);
    file->temp.clear();
}

void UseNamedFilesOnly() {}

int OpenForWriting(const std::string& path) {
    return _open(path.c_str(), _O_WRONLY | _O_BINARY);
}

bool WriteAll(int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const unsigned ask = size < (1u << 30) ? static_cast<unsigned>(size) : 1u << 30;
        const int put = _write(fd, p, ask);
        if (put <= 0) {
            if (put == 0) errno = EIO;
            return false;
        }
        p += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

bool Close(int fd) {
    return _close(fd) == 0;
}

bool WriteStdout(const void* data, std::size_t size) {
    return WriteAll(_fileno(stdout), data, size);
}

Kind KindOfStream(std::FILE* file) {
    struct _stat64 info;
    if (_fstat64(_fileno(file), &info) != 0) return Kind::Missing;
    return KindOfMode(info.st_mode);
}

void BinaryStandardStreams() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
}

namespace {
bool gStandardInputClosed = false;
}  // namespace

void HoldClosedStandardStreams() {
    const struct {
        int fd;
        DWORD handle;
    } streams[] = {{0, STD_INPUT_HANDLE}, {1, STD_OUTPUT_HANDLE}, {2, STD_ERROR_HANDLE}};
    for (const auto& stream : streams) {
        // Asked of the system rather than of the C runtime, which treats a question about a
        // descriptor that is not open as a fault of the program.
        const HANDLE handle = GetStdHandle(stream.handle);
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE) continue;
        if (stream.fd == 0) gStandardInputClosed = true;
        const int null = _open("NUL", stream.fd == 0 ? _O_WRONLY : _O_RDONLY);
        if (null >= 0 && null != stream.fd) {
            _dup2(null, stream.fd);
            _close(null);
        }
    }
}

bool StandardInputWasClosed() {
    return gStandardInputClosed;
}

// ---- standard streams, interrupts and the temporary folder ----

namespace {
void (*gCleanup)() = nullptr;

// The system calls this on a thread of its own for the console's events. Ctrl+C does not come
// here when the program was started with it disabled (as a new process group is).
BOOL WINAPI onConsoleEvent(DWORD event) {
    const int signal = event == CTRL_C_EVENT       ? SIGINT
                       : event == CTRL_BREAK_EVENT ? SIGBREAK
                                                   : SIGTERM;
    if (gCleanup != nullptr) gCleanup();
    _exit(128 + signal);
}
}  // namespace

void OnInterrupt(void (*cleanup)()) {
    gCleanup = cleanup;
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

void RemoveFile(const char* path) {
    _unlink(path);
}

void CloseQuietly(int fd) {
    _close(fd);
}

std::string ProgramPath() {
    std::vector<char> path(MAX_PATH);
    for (;;) {
        const DWORD size = GetModuleFileNameA(nullptr, path.data(), DWORD(path.size()));
        if (size == 0) return {};
        if (size < path.size()) return std::string(path.data(), size);
        path.resize(path.size() * 2);  // cut short: a longer path
    }
}

}  // namespace os
