// ALLOC: the one door through which the libraries take heap blocks, so that a test can make
// any single allocation fail and see what the caller does then.
//
// ALLOCZeroed and ALLOCBlock behave as calloc and malloc (their blocks go back through free()),
// except that each call is counted, and the call a test chose with ALLOCFailAt gives null
// without allocating. A test that also replaces the global operator new sends it through
// ALLOCTake, so the objects made with new (std::nothrow) count in the same sequence. Nothing
// fails unless a test asked for it; counting costs one increment a call. One thread, as
// everywhere in moire.
#pragma once

#include <cstddef>
#include <cstdint>

// calloc(count, size), counted: a zero-filled block released with free(), or null when it
// cannot be allocated or this is the call chosen to fail.
void* ALLOCZeroed(std::size_t count, std::size_t size);

// malloc(size), counted: an uninitialised block released with free(), or null as above.
void* ALLOCBlock(std::size_t size);

// Counts one allocation; true when it is the one chosen to fail, which the caller must then
// refuse without allocating. The seam's own functions call it; a test's operator new may.
bool ALLOCTake();

// Starts a new count: the k-th allocation counted from now on fails (k ≥ 1), and only that
// one; k ≤ 0 lets every allocation through.
void ALLOCFailAt(std::int64_t k);

// Starts a new count in which the k-th allocation and every later one fail (k ≥ 1), as when
// memory has run out for good; k ≤ 0 lets every allocation through.
void ALLOCFailFrom(std::int64_t k);

// Allocations counted since the last ALLOCFailAt (the failed one included).
std::int64_t ALLOCCounted();
