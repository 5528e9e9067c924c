// SPDX-License-Identifier: GPL-3.0-or-later
// Lines past the sizes that 32-bit counts reach: a line of just over 2 GiB
// is folded and kept whole, never merged with the empty line before it; a
// line over 4 GiB, beyond what a line may have, fails with that limit named
// and the output untouched. These need several gigabytes of memory and
// disk, so they carry a label of their own and stay out of the sanitized
// run.
#include "faultsupport.h"

#include "lineops/errors.h"
#include "lineops/files.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::uint64_t kGiB = std::uint64_t(1) << 30;

// Writes an empty line, then a line of `length` letters "a", both ended by LF.
void writeEmptyThenLong(const std::string& name, std::uint64_t length)
{
    const lineops::FileHandle file(::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    ASSERT_GE(file.get(), 0);
    ASSERT_EQ(1, ::write(file.get(), "\n", 1));
    const std::string chunk(64u << 20, 'a');
    for (std::uint64_t left = length; left > 0;) {
        const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk.size()));
        ASSERT_EQ(static_cast<ssize_t>(size), ::write(file.get(), chunk.data(), size));
        left -= size;
    }
    ASSERT_EQ(1, ::write(file.get(), "\n", 1));
}

// How many bytes of `name` from `from` on are `c`, and how many were read.
std::pair<std::uint64_t, std::uint64_t> countOf(const std::string& name, std::uint64_t from, std::uint64_t size, char c)
{
    const lineops::FileHandle file(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
    std::string chunk(64u << 20, '\0');
    std::uint64_t same = 0;
    std::uint64_t read = 0;
    while (read < size) {
        const ssize_t got = ::pread(file.get(), chunk.data(),
                                    static_cast<std::size_t>(std::min<std::uint64_t>(size - read, chunk.size())),
                                    static_cast<off_t>(from + read));
        if (got <= 0)
            break;
        for (ssize_t i = 0; i < got; ++i)
            same += chunk[static_cast<std::size_t>(i)] == c ? 1 : 0;
        read += static_cast<std::uint64_t>(got);
    }
    return {same, read};
}

std::string bytesAt(const std::string& name, std::uint64_t from, std::size_t size)
{
    const lineops::FileHandle file(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
    std::string bytes(size, '\0');
    const ssize_t got = ::pread(file.get(), bytes.data(), size, static_cast<off_t>(from));
    bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return bytes;
}

// The memory the system says it could give without swapping (MemAvailable),
// or nothing where it does not say.
std::optional<std::uint64_t> availableMemory()
{
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::uint64_t kibibytes = 0;
    std::string unit;
    while (meminfo >> key >> kibibytes >> unit) {
        if (key == "MemAvailable:")
            return kibibytes << 10;
    }
    return std::nullopt;
}

TEST(BigLineTest, LinesPastTwoGibibytesAreKeptWholeAndPastFourRefusedByName)
{
    struct Case {
        std::uint64_t length;
        bool fits;
        // What the case takes at its peak: a line kept is worked in about six
        // times its length; the line refused is read whole and its folding
        // begun before its length is known to be too much (about 18 GB, seen
        // on a 16 GB machine where 13.7 GB free were not enough).
        std::uint64_t memory;
    };
    const std::optional<std::uint64_t> available = availableMemory();
    std::string skipped;
    for (const Case& c : {Case{2 * kGiB - 1, true, 12 * kGiB}, Case{2 * kGiB + 5, true, 12 * kGiB},
                          Case{4 * kGiB + 1, false, 17 * kGiB}}) {
        SCOPED_TRACE("a line of " + std::to_string(c.length) + " bytes");
        if (available && *available < c.memory) {
            skipped += " a line of " + std::to_string(c.length) + " bytes needs about " +
                       std::to_string(c.memory / kGiB) + " GiB of memory, and the machine has " +
                       std::to_string(*available / kGiB) + " GiB available;";
            continue;
        }
        const brimseltest::TempFolder folder;
        const std::string source = folder.file("source.txt");
        const std::string output = folder.file("output.txt");
        writeEmptyThenLong(source, c.length);
        brimseltest::writeFile(output, faulttest::kFormerOutput);
        const std::string outcome = brimseltest::outcomeOf(
            [&] { lineops::deduplicate(source, output, faulttest::englishCollation(), lineops::OperationOptions{}); });
        if (!c.fits) {
            EXPECT_EQ("ELineTooLong: A line of " + std::to_string(c.length) +
                          " bytes is longer than the 4 GiB a line may have",
                      outcome);
            EXPECT_EQ(faulttest::kFormerOutput, brimseltest::readFile(output));
            continue;
        }
        ASSERT_EQ("no error", outcome);
        // The empty line first, then the long one whole.
        struct stat info {};
        ASSERT_EQ(0, ::stat(output.c_str(), &info));
        EXPECT_EQ(c.length + 4, static_cast<std::uint64_t>(info.st_size));
        EXPECT_EQ(std::make_pair(c.length, c.length), countOf(output, 2, c.length, 'a'));
        EXPECT_EQ("\r\n", bytesAt(output, 0, 2));
        EXPECT_EQ("\r\n", bytesAt(output, c.length + 2, 2));
    }
    if (!skipped.empty())
        GTEST_SKIP() << "skipped where memory is short:" << skipped;
}

} // namespace
