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
        // Rounded up to a multiple of the alignment, plus one more so that zero bytes still ask
        // for memory: 0 bytes take one unit, 1 byte takes two.
        void* p = std::aligned_alloc(kBigAlignment,
                                     (bytes + kBigAlignment - 1) / kBigAlignment * kBigAlignment + kBigAlignment);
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

static_assert(kBigBlock % kBigAlignment == 0, "pages are aligned as blocks must be");

void freeBig(void* p, std::size_t bytes) noexcept
{
    if (p == nullptr)
        return;
    // `bytes` must be the size given to allocateBig, as it alone tells how the block was made:
    // 2097151 means aligned_alloc, 2097152 means mmap.
    if (bytes < kBigBlock)
        std::free(p);
    else
        ::munmap(p, bytes);
}

} // namespace lineops::detail
