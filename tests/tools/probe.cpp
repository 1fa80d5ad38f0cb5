// What the test builds of the tools (moire-img-probe, moire-shot-probe: each the tool's own
// sources with this file beside them) add, for the tests of what the real build cannot be made
// to meet from outside. Set by the environment the test starts them with:
//
//   MOIRE_PROBE_FAIL_AT=K     the K-th allocation fails, once
//   MOIRE_PROBE_FAIL_FROM=K   the K-th allocation and every later one fail
//   MOIRE_PROBE_COUNT=FILE    at the program's end, the number of allocations it made goes to FILE
//   MOIRE_PROBE_NAMED=1       new files are named ones, as where the file system has no unnamed
//                             files (os::UseNamedFilesOnly)
//
// Allocations are counted in one sequence through the libraries' seam
// (moire/util/alloc_internal.h): what the libraries take with ALLOCZeroed, and every form of the
// global operator new, which tests/support/counted_new.cpp (linked beside this file) replaces, so
// that the standard library's strings, containers and threads count too. What the C library
// allocates for itself (a FILE's buffer) is outside the count.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "moire/cli/os.h"
#include "moire/util/alloc_internal.h"

namespace {

const char* gCountFile = nullptr;

void WriteCount() {
    // The C library's own allocations are not counted: fopen may take one here.
    if (std::FILE* file = std::fopen(gCountFile, "w")) {
        std::fprintf(file, "%lld\n", static_cast<long long>(ALLOCCalls()));
        std::fclose(file);
    }
}

std::int64_t Number(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::strtoll(value, nullptr, 10) : 0;
}

// Armed before main: what the program's start allocates counts as well.
[[maybe_unused]] const bool gArmed = [] {
    if (const std::int64_t k = Number("MOIRE_PROBE_FAIL_FROM"); k > 0) {
        ALLOCFailFrom(k);
    } else {
        ALLOCFailAt(Number("MOIRE_PROBE_FAIL_AT"));
    }
    gCountFile = std::getenv("MOIRE_PROBE_COUNT");
    if (gCountFile != nullptr) std::atexit(WriteCount);
    if (Number("MOIRE_PROBE_NAMED") == 1) os::UseNamedFilesOnly();
    return true;
}();

}  // namespace
