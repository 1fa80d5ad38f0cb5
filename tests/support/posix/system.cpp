/*
 * Sets environment variables and answers capability questions with constants.
 */
#include <cstdlib>

#include "tests/support/system.h"

void SetEnvironment(const char* name, const char* value) {
    // The 1 replaces an existing value.
    setenv(name, value, 1);
}

bool HasPosixShell() {
    return true;
}

bool HasFullDevice() {
    return true;
}

bool HasUnnamedFiles() {
    return true;
}
