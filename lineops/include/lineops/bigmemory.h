// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>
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
void freeBig(void* p, std::size_t bytes) noexcept;

// An element made without a value (a vector's resize(n) or its size alone)
// is default-initialised: a number is left as the memory holds it instead
// of zeroed. Big arrays are filled by their users, often by several
// workers at once; zeroing Sort Only's 120 MB of line places first took one
// thread 56 ms on the words corpus, most of it the kernel clearing fresh
// pages (bench/HISTORY.md, step 31). Zeros are asked for with a value:
// resize(n, 0), assign(n, 0).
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
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }

    template <typename U>
    bool operator==(const BigAllocator<U>&) const noexcept
    {
        return true;
    }
};

template <typename T>
using BigVector = std::vector<T, BigAllocator<T>>;

} // namespace lineops::detail
