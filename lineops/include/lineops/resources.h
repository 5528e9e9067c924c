// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace lineops {

// What the process may really use: the smallest of the memory the system has
// available (MemAvailable), the memory limit of its control group, and its
// address-space and data limits (RLIMIT_AS, RLIMIT_DATA) less what it holds
// already, with room kept back for everything else. At least 16 MB.
std::uint64_t defaultMemoryBudget();

// "512K", "256M", "2G", "1T", "1048576" (bytes): K, M, G and T multiply by
// 1024, 1024², 1024³ and 1024⁴, in either case. "50%" is that share, in whole
// percent from 1 to 100, of defaultMemoryBudget(). Nothing for anything else:
// zero, a fraction, a size beyond 64 bits.
std::optional<std::uint64_t> parseMemorySize(const std::string& text);

// The cores this process may run on (its affinity mask), at least 1.
unsigned availableCores();

// The descriptors this process may still open: the numbers below its
// open-file limit (RLIMIT_NOFILE) that no open descriptor holds. The most
// a std::uint64_t holds where there is no limit.
std::uint64_t availableDescriptors();

// Ignores SIGXFSZ, so that a write beyond the process's file-size limit
// (ulimit -f) fails with EFBIG, which the operations report ("File too
// large", with the file's name) keeping the former output, instead of the
// signal ending the program without a word. A program calls it once at
// start, before any thread.
void ignoreFileSizeSignal();

} // namespace lineops
