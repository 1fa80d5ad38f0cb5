/*
 * Reads the running process's resident memory from /proc/self/status and its page faults, minor
 * and major together, from getrusage; either result is -1 when the system does not give it.
 */
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/memory.h"

std::int64_t MemoryResidentKb() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return -1;
    char line[256];
    std::int64_t kb = -1;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, "VmRSS:", 6) == 0) {
            // strtoll skips the blanks before the number and stops at the unit after it.
            kb = std::strtoll(line + 6, nullptr, 10);
            break;
        }
    }
    std::fclose(status);
    return kb;
}

std::int64_t MemoryPageFaults() {
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0) return -1;
    return static_cast<std::int64_t>(usage.ru_minflt) + static_cast<std::int64_t>(usage.ru_majflt);
}
