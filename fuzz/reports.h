// The harnesses' view of the IMG module's reports: counted by a sink instead of printed, so
// that every input also checks the reporting contract (a failing call reports exactly once,
// a call that succeeds never) and no run spends its time printing "IMG error".
#pragma once

#include <cstdlib>

#include "moire/img/img.h"

namespace fuzz {

inline int gReports = 0;

// Sends every later report to the counter; call once, in LLVMFuzzerInitialize.
inline void CountReports() {
    IMGSetReportSink([](void*, const char*, const char*) { ++gReports; }, nullptr);
}

// Aborts (a finding) unless the calls since the last check reported `want` times; then starts
// counting again.
inline void ExpectReports(int want) {
    if (gReports != want) std::abort();
    gReports = 0;
}

}  // namespace fuzz
