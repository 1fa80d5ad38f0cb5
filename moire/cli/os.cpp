// The files to remove on an interrupt (moire/cli/os.h), the same on every system. The handler may
// run between any two instructions of the program, so a slot is filled before it is marked
// used, and the handler reads only the marks and the slots.
#include <csignal>
#include <cstring>

#include "moire/cli/os.h"

namespace os {
namespace {

constexpr int kSlots = 4;
constexpr std::size_t kPathRoom = 4096;
char gPaths[kSlots][kPathRoom];
int gFds[kSlots];
volatile std::sig_atomic_t gUsed[kSlots];

}  // namespace

bool RemoveOnSignal(const char* path, int fd) {
    const std::size_t size = std::strlen(path);
    if (size >= kPathRoom) return false;
    for (int i = 0; i < kSlots; ++i) {
        if (gUsed[i]) continue;
        std::memcpy(gPaths[i], path, size + 1);
        gFds[i] = fd;
        gUsed[i] = 1;
        return true;
    }
    return false;
}

void Forget(const std::string& path) {
    for (int i = 0; i < kSlots; ++i) {
        if (gUsed[i] && path == gPaths[i]) gUsed[i] = 0;
    }
}

void Remove(const std::string& path) {
    RemoveFile(path.c_str());
    Forget(path);
}

void RemoveRegistered() {
    for (int i = 0; i < kSlots; ++i) {
        if (!gUsed[i]) continue;
        CloseQuietly(gFds[i]);
        RemoveFile(gPaths[i]);
    }
}

}  // namespace os
