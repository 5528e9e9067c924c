// SPDX-License-Identifier: GPL-3.0-or-later
#include "lineops/bigmemory.h"

#include <cstdint>
#include <cstdlib>
#include <new>
#include <sys/mman.h>

namespace lineops::detail {

namespace {

// The size of a transparent huge page on x86-64 and most arm64 kernels.
constexpr std::size_t kBigBlock = std::size_t(1) << 21;

// A large block's mapping: whole huge pages, at a huge page's boundary. The
// kernel backs only the aligned huge pages inside a mapping with huge
// pages, and places a mapping anywhere, so up to a huge page at each end of
// a block fell back to small pages. Small pages cost far more to fault in:
// 64 MB touched a page at a time took 23 ms in small pages and 1.7 ms in
// huge ones on the benchmark machine (bench/HISTORY.md, step 49).
std::size_t mappedBytes(std::size_t bytes)
{
    return (bytes + kBigBlock - 1) / kBigBlock * kBigBlock;
}

} // namespace

void* allocateBigIfAvailable(std::size_t bytes) noexcept
{
    if (bytes < kBigBlock)
        return std::aligned_alloc(kBigAlignment,
                                  (bytes + kBigAlignment - 1) / kBigAlignment * kBigAlignment + kBigAlignment);
    if (bytes > SIZE_MAX - 2 * kBigBlock)
        return nullptr;
    // A huge page more than needed, to cut the block out at a boundary;
    // what lies before and after it goes back at once.
    const std::size_t length = mappedBytes(bytes);
    void* const mapped =
        ::mmap(nullptr, length + kBigBlock, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kBigBlock - 1) / kBigBlock * kBigBlock;
    if (aligned != start)
        ::munmap(mapped, aligned - start);
    if (const std::size_t after = start + kBigBlock - aligned; after != 0)
        ::munmap(reinterpret_cast<void*>(aligned + length), after);
    void* const p = reinterpret_cast<void*>(aligned);
    ::madvise(p, length, MADV_HUGEPAGE);
    return p;
}

void* allocateBig(std::size_t bytes)
{
    void* const p = allocateBigIfAvailable(bytes);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

static_assert(kBigBlock % kBigAlignment == 0, "pages are aligned as blocks must be");

void freeBig(void* p, std::size_t bytes) noexcept
{
    if (p == nullptr)
        return;
    if (bytes < kBigBlock)
        std::free(p);
    else
        ::munmap(p, mappedBytes(bytes));
}

} // namespace lineops::detail
