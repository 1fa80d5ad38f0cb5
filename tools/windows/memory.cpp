/*
 * Reports the process's working set in KiB and its page fault count, both through one helper
 * around GetProcessMemoryInfo, and -1 when that call fails.
 */
#include <windows.h>
// After windows.h, whose types it uses.
#include <psapi.h>

#include "tools/memory.h"

namespace {
bool counters(PROCESS_MEMORY_COUNTERS* out) {
    return GetProcessMemoryInfo(GetCurrentProcess(), out, sizeof *out) != 0;
}
}  // namespace

std::int64_t MemoryResidentKb() {
    PROCESS_MEMORY_COUNTERS c{};
    return counters(&c) ? static_cast<std::int64_t>(c.WorkingSetSize / 1024) : -1;
}

std::int64_t MemoryPageFaults() {
    PROCESS_MEMORY_COUNTERS c{};
    return counters(&c) ? static_cast<std::int64_t>(c.PageFaultCount) : -1;
}
