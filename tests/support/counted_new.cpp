// The global operator new, every form, counted and failed through the libraries' allocation seam
// (moire/util/alloc_internal.h), so that what is made with new, new (std::nothrow) and the
// standard library's strings, containers and threads counts in one sequence with what the
// libraries take for themselves. Linked, as an object library, into the programs that make
// allocations fail in turn (tests/alloc, the tools' probe builds): a chosen allocation fails the
// way its form fails, null for the non-throwing forms and std::bad_alloc for the others.
#include <cstddef>
#include <cstdlib>
#include <new>

#include "moire/util/alloc_internal.h"

namespace {

void* NewBlock(std::size_t size) {
    if (ALLOCTake()) return nullptr;
    return std::malloc(size == 0 ? 1 : size);
}

void* NewOrThrow(std::size_t size) {
    if (void* block = NewBlock(size)) return block;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
    return NewOrThrow(size);
}
void* operator new[](std::size_t size) {
    return NewOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return NewBlock(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return NewBlock(size);
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
