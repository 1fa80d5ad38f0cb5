/*
 * Implements the cli functions with POSIX calls. OnInterrupt stores the cleanup before it installs
 * one handler for three signals; that handler runs the cleanup, restores the default action and
 * raises the signal again, so that the program ends by it.
 */
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <initializer_list>

#include "tools/streams.h"

namespace cli {

void BinaryStandardStreams() {}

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
        // This call only reads the present action, to leave an ignored signal ignored.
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

std::string TemporaryFolder() {
    const char* dir = std::getenv("TMPDIR");
    return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

}  // namespace cli
