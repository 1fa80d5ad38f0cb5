#include <cstdlib>

#include "tests/support/system.h"

void SetEnvironment(const char* name, const char* value) {
    // Sets the C runtime's copy and the process's own, which SDL reads.
    _putenv_s(name, value);
}

bool HasPosixShell() {
    return false;
}

bool HasFullDevice() {
    return false;
}

bool HasUnnamedFiles() {
    return false;
}
