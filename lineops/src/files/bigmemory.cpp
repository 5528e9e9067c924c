// SPDX-License-Identifier: GPL-3.0-or-later
#include "lineops/bigmemory.h"

#include <cstdlib>
#include <sys/mman.h>

namespace lineops::detail {

namespace {
constexpr std::size_t kBigBlock = std::size_t(1) << 21;
}

void* allocateBig(std::size_t bytes)
{
    if (bytes < kBigBlock) {
        // Cache-line aligned, for tables of 64-byte records.
        void* p = std::aligned_alloc(64, (bytes + 63) / 64 * 64 + 64);
        if (p == nullptr)
            throw std::bad_alloc();
        return p;
    }
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    ::madvise(p, bytes, MADV_HUGEPAGE);
    return p;
}

void freeBig(void* p, std::size_t bytes) noexcept
{
    if (p == nullptr)
        return;
    if (bytes < kBigBlock)
        std::free(p);
    else
        ::munmap(p, bytes);
}

} // namespace lineops::detail
