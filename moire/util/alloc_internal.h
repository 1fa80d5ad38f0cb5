// The one allocator of the libraries' own records and arrays, so that a test can make any
// single allocation fail and watch each operation end with its neutral result. Shared by the
// libraries' sources and the allocation-failure tests; not installed: no public header
// includes it, and a program using the libraries has no need of it.
//
// ALLOCZeroed is calloc, counted. ALLOCFailAt(k) arms a failure: the k-th call of ALLOCZeroed
// from then on returns null (once), as calloc does when memory runs out; ALLOCFailFrom(k) makes
// the k-th and every later call fail, as when memory has run out for good; ALLOCFailAt(0)
// disarms both. A test that replaces the global operator new sends it through ALLOCTake, so
// that what the libraries make with new (std::nothrow) and the standard library's containers
// count and fail in the same sequence. The count and the arming are the module's only state
// (one thread, as everywhere). Memory from ALLOCZeroed is released with free().
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

// ---- What the libraries allocate with

// A zero-filled block of count × size bytes, released with free(); null when the product
// cannot be represented, the allocation fails, or an armed failure falls on this call. A
// product of 0 still gives a (one-byte) block.
void* ALLOCZeroed(std::size_t count, std::size_t size);

// A T made in a block from ALLOCZeroed, or null when it cannot be allocated; T's constructor
// must not throw. Released with ALLOCDelete.
template <typename T, typename... Args>
T* ALLOCNew(Args&&... args) {
    void* block = ALLOCZeroed(1, sizeof(T));
    return block == nullptr ? nullptr : new (block) T(std::forward<Args>(args)...);
}

// Destroys and releases a T from ALLOCNew; null does nothing. As the deleter of a
// std::unique_ptr: moire::FreeWith<ALLOCDelete<T>> (moire/util/owners.h).
void ALLOCRelease(void* block);
template <typename T>
void ALLOCDelete(T* object) {
    if (object == nullptr) return;
    object->~T();
    ALLOCRelease(object);
}

// ---- The seam of the allocation-failure tests

// From now on, the k-th call of ALLOCZeroed fails (k ≥ 1), once; 0 or less disarms. Resets the
// count of ALLOCCalls.
void ALLOCFailAt(std::int64_t k);

// From now on, the k-th call and every later one fail (k ≥ 1); 0 or less disarms. Resets the
// count of ALLOCCalls.
void ALLOCFailFrom(std::int64_t k);

// Calls of ALLOCZeroed (and of ALLOCTake) since the last ALLOCFailAt or ALLOCFailFrom.
std::int64_t ALLOCCalls();

// Counts one allocation made elsewhere (a test's operator new) as ALLOCZeroed counts its own;
// true when an armed failure falls on it, and the caller must then fail without allocating.
bool ALLOCTake();
