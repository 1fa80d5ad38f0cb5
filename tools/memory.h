// moire-soak's view of its own memory, one implementation per system (posix/memory.cpp,
// windows/memory.cpp), chosen by the build. Both read into fixed storage and allocate nothing:
// they are called inside the frame loop.
#pragma once

#include <cstdint>

// Resident memory of the process in kB (the working set on Windows), or -1 when it cannot be
// told.
std::int64_t MemoryResidentKb();

// Page faults of the process so far, or -1 when they cannot be told.
std::int64_t MemoryPageFaults();
