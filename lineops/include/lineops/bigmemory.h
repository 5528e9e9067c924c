// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <new>
#include <vector>

namespace lineops::detail {

// Every block starts on a boundary of this many bytes (a cache line), so
// that tables of 64-byte records and stores of 16 bytes past the caches can
// rely on it.
inline constexpr std::size_t kBigAlignment = 64;

// Large blocks come straight from the kernel with transparent huge pages
// requested: a file of hundreds of megabytes otherwise costs hundreds of
// thousands of page faults. Small ones come from aligned_alloc. Both start
// on a kBigAlignment boundary.
void* allocateBig(std::size_t bytes);
// The same, or nullptr where the memory cannot be had.
void* allocateBigIfAvailable(std::size_t bytes) noexcept;
void freeBig(void* p, std::size_t bytes) noexcept;

template <typename T>
struct BigAllocator {
    using value_type = T;
    BigAllocator() = default;
    template <typename U>
    BigAllocator(const BigAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t n)
    {
        if (n > static_cast<std::size_t>(-1) / sizeof(T))
            throw std::bad_alloc();
        return static_cast<T*>(allocateBig(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { freeBig(p, n * sizeof(T)); }

    template <typename U>
    bool operator==(const BigAllocator<U>&) const noexcept
    {
        return true;
    }
};

template <typename T>
using BigVector = std::vector<T, BigAllocator<T>>;

} // namespace lineops::detail
