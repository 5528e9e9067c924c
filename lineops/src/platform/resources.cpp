// SPDX-License-Identifier: GPL-3.0-or-later
#include "lineops/resources.h"

#include <algorithm>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <limits>
#include <sched.h>
#include <sstream>
#include <sys/resource.h>
#include <thread>

namespace lineops {

namespace {

// Works out how much memory, how many cores and how many descriptors the process may still use,
// from /proc, the control groups and the resource limits. A source that cannot be read or sets no
// limit gives kUnlimited, so the memory budget is simply the least of them, less a reserve. Sizes
// given as text are parsed against that budget when they are percentages. Apart from this, one
// function changes how the whole process treats a signal.
constexpr std::uint64_t kUnlimited = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kMiB = 1024 * 1024;

// A whole number of bytes from the start of `text`, or kUnlimited.
std::uint64_t numberIn(const std::string& text)
{
    std::uint64_t value = 0;
    // The word "max" of a version 2 group, the empty line of a missing file and a number too large
    // for 64 bits all end as kUnlimited.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end != text.data() ? value : kUnlimited;
}

std::string firstLineOf(const std::string& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// A "Name:   1234 kB" field of a /proc status file, in bytes.
std::uint64_t kilobyteField(const std::string& file, const std::string& name)
{
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with(name + ":")) {
            std::istringstream fields(line.substr(name.size() + 1));
            std::uint64_t kilobytes = 0;
            if (fields >> kilobytes)
                return kilobytes * 1024;
        }
    }
    return kUnlimited;
}

// The limit of the process's memory control group, version 2 or 1, less
// what the group uses already.
std::uint64_t controlGroupRoom()
{
    std::ifstream groups("/proc/self/cgroup");
    std::string line;
    std::uint64_t room = kUnlimited;
    while (std::getline(groups, line)) {
        const auto first = line.find(':');
        // A line reads id:controllers:path. With no first colon, first + 1 wraps to 0 and the
        // check below skips the line.
        const auto second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos)
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        std::uint64_t limit = kUnlimited;
        std::uint64_t used = 0;
        // Version 2 leaves the controllers empty: "0::/a" leads to /sys/fs/cgroup/a/memory.max.
        if (controllers.empty()) {
            const std::string folder = "/sys/fs/cgroup" + path;
            limit = numberIn(firstLineOf(folder + "/memory.max"));
            used = numberIn(firstLineOf(folder + "/memory.current"));
        } else if (controllers == "memory") {
            const std::string folder = "/sys/fs/cgroup/memory" + path;
            limit = numberIn(firstLineOf(folder + "/memory.limit_in_bytes"));
            used = numberIn(firstLineOf(folder + "/memory.usage_in_bytes"));
        }
        // A known limit with an unreadable usage counts as no room, as does usage above the limit,
        // where the subtraction would wrap.
        if (limit != kUnlimited)
            room = std::min(room, used == kUnlimited || used > limit ? 0 : limit - used);
    }
    return room;
}

// Room under a resource limit, given what the process holds of it now.
std::uint64_t roomUnder(int resource, std::uint64_t held)
{
    struct rlimit limit {};
    if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return kUnlimited;
    const auto cur = static_cast<std::uint64_t>(limit.rlim_cur);
    // Here kUnlimited means that the usage could not be read, so it leaves no room instead of the
    // whole limit.
    return held == kUnlimited || held >= cur ? 0 : cur - held;
}

} // namespace

std::uint64_t defaultMemoryBudget()
{
    // Address space beyond the data itself: thread stacks, the collation
    // data mapped in, libraries.
    constexpr std::uint64_t kKeptBack = 64 * kMiB;
    std::uint64_t room = kilobyteField("/proc/meminfo", "MemAvailable");
    room = std::min(room, controlGroupRoom());
    room = std::min(room, roomUnder(RLIMIT_AS, kilobyteField("/proc/self/status", "VmSize")));
    room = std::min(room, roomUnder(RLIMIT_DATA, kilobyteField("/proc/self/status", "VmData")));
    // No source gave a figure, so 1 GiB is assumed: less 64 MiB that is 960, and nine tenths of it
    // 864 MiB.
    if (room == kUnlimited)
        room = 1024 * kMiB;
    room = room > kKeptBack ? room - kKeptBack : 0;
    // A tenth more is kept back for what the estimates do not see.
    return std::max<std::uint64_t>(room / 10 * 9, 16 * kMiB);
}

// Takes digits with at most one unit letter or a percent sign; signs, leading blanks, zero and
// "10MB" give nullopt.
std::optional<std::uint64_t> parseMemorySize(const std::string& text)
{
    std::uint64_t value = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    const auto [rest, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || rest == begin || value == 0)
        return std::nullopt;
    std::uint64_t unit = 1;
    if (rest != end) {
        if (rest + 1 != end)
            return std::nullopt;
        switch (*rest) {
        case 'k':
        case 'K': unit = 1024; break;
        case 'm':
        case 'M': unit = kMiB; break;
        case 'g':
        case 'G': unit = 1024 * kMiB; break;
        case 't':
        case 'T': unit = 1024 * 1024 * kMiB; break;
        // The share is of the default budget, not of the machine's memory.
        case '%': {
            if (value > 100)
                return std::nullopt;
            // Split so that the product cannot overflow; the default is at
            // least 16 MB, so even 1% is some memory.
            const std::uint64_t whole = defaultMemoryBudget();
            // With whole = 1050 and value = 25 this is 250 + 12 = 262.
            return whole / 100 * value + whole % 100 * value / 100;
        }
        default: return std::nullopt;
        }
    }
    // Dividing tests for overflow without causing it: with 't', 16777215 passes and 16777216 is
    // refused.
    if (value > kUnlimited / unit)
        return std::nullopt;
    return value * unit;
}

// Counts the cores the scheduler lets this thread run on, which may be fewer than the machine has.
// The fallback may report 0, so both ways are raised to at least 1.
unsigned availableCores()
{
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (::sched_getaffinity(0, sizeof cores, &cores) == 0)
        return static_cast<unsigned>(std::max(CPU_COUNT(&cores), 1));
    return std::max(std::thread::hardware_concurrency(), 1u);
}

std::uint64_t availableDescriptors()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return kUnlimited;
    const auto most = static_cast<std::uint64_t>(limit.rlim_cur);
    DIR* folder = ::opendir("/proc/self/fd");
    // Without the listing, only the three standard streams are taken to be open.
    if (folder == nullptr)
        return most > 3 ? most - 3 : 0;
    // The listing shows the descriptor that reads it, which is closed again before the return and
    // so must not count.
    const int own = ::dirfd(folder);
    std::uint64_t open = 0;
    while (const dirent* entry = ::readdir(folder)) {
        char* end = nullptr;
        const unsigned long number = std::strtoul(entry->d_name, &end, 10);
        // Descriptors at or above the limit, left from before it was lowered, take none of the
        // numbers still to be given out. With a limit of 256 and 0, 1 and 2 open, 253 remain.
        if (entry->d_name[0] != '.' && *end == '\0' && number < most && static_cast<long>(number) != own)
            ++open;
    }
    ::closedir(folder);
    return most > open ? most - open : 0;
}

// With SIGXFSZ ignored, a write beyond the file size limit fails with EFBIG, which the caller can
// handle, instead of ending the process.
void ignoreFileSizeSignal()
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
}

} // namespace lineops
