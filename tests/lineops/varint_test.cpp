// SPDX-License-Identifier: GPL-3.0-or-later
// The varints of the records on disk and in memory: their exact bytes at
// the edges of each length, the way back from them, and records cut short
// or damaged, which a reader of a file must refuse rather than read past.
#include "io/varint.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

using lineops::detail::appendVarint;
using lineops::detail::kMostVarintBytes;
using lineops::detail::putVarint;
using lineops::detail::takeOwnVarint;
using lineops::detail::takeVarint;

struct Case {
    std::uint64_t value;
    std::string bytes;
};

const Case kCases[] = {
    {0, std::string(1, '\0')},
    {1, "\x01"},
    {127, "\x7F"},
    {128, "\x80\x01"},
    {300, "\xAC\x02"},
    {16383, "\xFF\x7F"},
    {16384, std::string("\x80\x80\x01")},
    {std::uint64_t(1) << 32, "\x80\x80\x80\x80\x10"},
    {std::uint64_t(1) << 63, std::string("\x80\x80\x80\x80\x80\x80\x80\x80\x80\x01")},
    {std::numeric_limits<std::uint64_t>::max(), "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x01"},
};

TEST(Varint, WritesEachValueInItsBytesAndReadsItBack)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.value);
        std::string out = "head";
        appendVarint(out, c.value);
        EXPECT_EQ(out.substr(4), c.bytes);
        char direct[kMostVarintBytes];
        EXPECT_EQ(std::string(direct, putVarint(c.value, direct)), c.bytes);

        // After something else, and followed by more, as in a record.
        out += "tail";
        std::size_t at = 4;
        std::uint64_t value = 0;
        ASSERT_TRUE(takeVarint(out, at, value));
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(at, 4 + c.bytes.size());
        at = 4;
        EXPECT_EQ(takeOwnVarint(out, at), c.value);
        EXPECT_EQ(at, 4 + c.bytes.size());
    }
}

TEST(Varint, SeveralInARowReadBackInTurn)
{
    std::string record;
    for (const Case& c : kCases)
        appendVarint(record, c.value);
    std::size_t at = 0;
    for (const Case& c : kCases) {
        std::uint64_t value = 0;
        ASSERT_TRUE(takeVarint(record, at, value));
        EXPECT_EQ(value, c.value);
    }
    EXPECT_EQ(at, record.size());
}

TEST(Varint, RefusesANumberCutShort)
{
    for (const Case& c : kCases) {
        for (std::size_t kept = 0; kept < c.bytes.size(); ++kept) {
            SCOPED_TRACE(testing::Message() << c.value << " cut to " << kept << " bytes");
            std::size_t at = 0;
            std::uint64_t value = 0;
            EXPECT_FALSE(takeVarint(std::string_view(c.bytes).substr(0, kept), at, value));
        }
    }
}

TEST(Varint, RefusesMoreThanTenBytesOfOneNumber)
{
    // Ten bytes that all say more follows: no 64-bit number is written so.
    const std::string damaged(kMostVarintBytes, '\x80');
    std::size_t at = 0;
    std::uint64_t value = 0;
    EXPECT_FALSE(takeVarint(damaged + '\x01', at, value));

    // The same read from a reader that hands out bytes one at a time, as
    // a run's reader does, asks for no byte beyond the tenth.
    std::size_t asked = 0;
    EXPECT_FALSE(takeVarint(
        [&]() -> int {
            ++asked;
            return 0x80;
        },
        value));
    EXPECT_EQ(asked, kMostVarintBytes);
}

} // namespace
