#include <fcntl.h>
#include <io.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "tools/streams.h"

namespace cli {

void BinaryStandardStreams() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
}

namespace {
void (*gCleanup)() = nullptr;

// The C runtime calls this on a thread of its own for Ctrl+C in the console.
void onInterrupt(int signal) {
    if (gCleanup != nullptr) gCleanup();
    _exit(128 + signal);
}
}  // namespace

void OnInterrupt(void (*cleanup)()) {
    gCleanup = cleanup;
    for (const int signal : {SIGINT, SIGTERM}) {
        if (std::signal(signal, onInterrupt) == SIG_IGN) std::signal(signal, SIG_IGN);
    }
}

void RemoveFile(const char* path) {
    _unlink(path);
}

std::string TemporaryFolder() {
    for (const char* name : {"TEMP", "TMP"}) {
        const char* dir = std::getenv(name);
        if (dir != nullptr && *dir != '\0') return dir;
    }
    return ".";
}

}  // namespace cli
