// SPDX-License-Identifier: GPL-3.0-or-later
// The ASCII characters a comparison may not start after, made from what a
// locale tailors, are those of ICU's whole set of unsafe code points, for
// every collation ICU offers: a character missed there would let two lines
// be compared from the middle of a contraction.
#include "text/unsafeascii.h"

#include <gtest/gtest.h>

#include <string>
#include <unicode/uset.h>
#include <vector>

namespace {

std::string asText(const std::array<bool, 128>& unsafe)
{
    std::string text;
    for (std::size_t c = 0; c < unsafe.size(); ++c) {
        if (unsafe[c])
            text += static_cast<char>(c);
    }
    return text;
}

std::string icuUnsafeAscii(const UCollator* collator)
{
    std::array<bool, 128> unsafe{};
    UErrorCode status = U_ZERO_ERROR;
    const icu::LocalUSetPointer set(uset_openEmpty());
    ucol_getUnsafeSet(collator, set.getAlias(), &status);
    EXPECT_TRUE(U_SUCCESS(status));
    for (UChar32 c = 0; c < 128; ++c)
        unsafe[static_cast<std::size_t>(c)] = uset_contains(set.getAlias(), c) != 0;
    return asText(unsafe);
}

TEST(UnsafeAsciiTest, MatchesIcusSetForEveryCollation)
{
    std::vector<std::string> locales = {"",
                                        "root",
                                        "de@collation=phonebook",
                                        "es@collation=traditional",
                                        "zh@collation=pinyin",
                                        "zh@collation=stroke",
                                        "ja@collation=unihan"};
    for (int32_t i = 0; i < ucol_countAvailable(); ++i)
        locales.emplace_back(ucol_getAvailable(i));
    std::size_t withUnsafe = 0;
    for (const std::string& locale : locales) {
        UErrorCode status = U_ZERO_ERROR;
        const icu::LocalUCollatorPointer collator(ucol_open(locale.c_str(), &status));
        ASSERT_TRUE(U_SUCCESS(status)) << locale;
        const std::string expected = icuUnsafeAscii(collator.getAlias());
        EXPECT_EQ(asText(lineops::detail::unsafeAsciiOf(collator.getAlias())), expected) << locale;
        withUnsafe += expected.empty() ? 0 : 1;
    }
    // The check means something only where some locales have such letters
    // (Czech, Hungarian, Spanish traditional among them).
    EXPECT_GT(withUnsafe, 10u);
}

} // namespace
