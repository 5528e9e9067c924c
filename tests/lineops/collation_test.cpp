// SPDX-License-Identifier: GPL-3.0-or-later
// Equality and order of lines: simple case folding, ICU secondary strength,
// ties broken by code points, undecodable bytes keeping their identity.
#include "lineops/collation.h"
#include "lineops/errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

struct EqualityCase {
    std::string a;
    std::string b;
    bool equal;
    const char* why;
};

void PrintTo(const EqualityCase& c, std::ostream* os)
{
    *os << c.why;
}

const EqualityCase kUtf8EqualityCases[] = {
    {"Apple", "APPLE", true, "letter case only"},
    {"apple", "aPPle", true, "letter case only"},
    {"", "", true, "two empty lines"},
    {"\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89", true, "Été / éTÉ: accented letters fold too"},
    {"\xCE\xA3", "\xCF\x83", true, "Σ / σ"},
    {"\xCF\x82", "\xCF\x83", true, "final sigma folds to σ"},
    {"\xE2\x84\xAA", "k", true, "Kelvin sign folds to k"},
    {"\xE1\xBA\x9E", "\xC3\x9F", true, "capital sharp s folds to ß"},
    {"a\0b"s, "A\0B"s, true, "NUL is an ordinary byte"},
    {"a\xFF", "A\xFF", true, "case differs, the undecodable byte is the same"},
    {"\xC3\x9F", "ss", false, "ß is no ss (simple folding)"},
    {"STRASSE",
     "stra\xC3\x9F"
     "e",
     false, "ß is no SS"},
    {"ab", "a b", false, "a space counts"},
    {"ab", "a-b", false, "punctuation counts"},
    {"a b", "a-b", false, "space and hyphen differ"},
    {"ab", "ab ", false, "a trailing space counts"},
    {"\xEF\xBC\xA1", "A", false, "fullwidth Ａ is no A"},
    {"\xEF\xBC\xA1", "a", false, "fullwidth Ａ is no a"},
    {"\xC3\xA9", "e", false, "accents count"},
    {"\xC3\xA9", "e\xCC\x81", false, "no normalisation: é precomposed / decomposed"},
    {"\xC4\xB0", "i", false, "İ has no simple folding to i"},
    {"a\0b"s, "ab", false, "NUL is not dropped"},
    {"a\xFF", "a\xFE", false, "different undecodable bytes"},
    {"\xFF", "", false, "an undecodable byte is not dropped"},
    {"\xC3", "\xC3\xA9", false, "a truncated sequence is its own byte"},
    {"\xED\xB3\xBF", "\xFF", false, "an encoded surrogate is three bytes, not the byte FF"},
    {"\xC0\xAF", "/", false, "an overlong form is no slash"},
    {"\xFF"
     "A",
     "\xFF"
     "a",
     true, "case folds after an undecodable byte"},
};

class Utf8EqualityTest : public ::testing::TestWithParam<EqualityCase> {
protected:
    lineops::LineCollation m_collation{lineops::TextSettings{"en_US", "UTF-8"}};
};

TEST_P(Utf8EqualityTest, EqualExactlyWhenSimpleFoldingsAreEqual)
{
    const auto& c = GetParam();
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.equal, m_collation.equal(c.a, c.b));
    EXPECT_EQ(c.equal, m_collation.equal(c.b, c.a));
    EXPECT_EQ(c.equal, m_collation.compare(c.a, c.b) == 0);
    EXPECT_EQ(c.equal, m_collation.compare(c.b, c.a) == 0);
    // The order is antisymmetric.
    EXPECT_EQ(m_collation.compare(c.a, c.b) < 0, m_collation.compare(c.b, c.a) > 0);

    std::string foldedA;
    std::string foldedB;
    m_collation.appendFolded(c.a, foldedA);
    m_collation.appendFolded(c.b, foldedB);
    EXPECT_EQ(c.equal, foldedA == foldedB);
}

INSTANTIATE_TEST_SUITE_P(Decisions, Utf8EqualityTest, ::testing::ValuesIn(kUtf8EqualityCases));

TEST(LegacyCharsetTest, LinesAreDecodedFromTheGivenCharset)
{
    lineops::LineCollation latin1(lineops::TextSettings{"root", "ISO-8859-1"});
    EXPECT_TRUE(latin1.equal("\xC4pfel", "\xE4PFEL")) << "Ä and ä in ISO-8859-1";
    EXPECT_FALSE(latin1.equal("\xDF", "ss"));
    EXPECT_FALSE(latin1.equal("\xE9", "e"));
    EXPECT_LT(latin1.compare("\xE4pfel", "Birne"), 0) << "ä sorts with a, not after z";
    std::string folded;
    latin1.appendFolded("\xC4", folded);
    EXPECT_EQ("\xC3\xA4", folded);

    lineops::LineCollation shiftJis(lineops::TextSettings{"ja_JP", "Shift_JIS"});
    EXPECT_TRUE(shiftJis.equal("\x82\x60", "\x82\x81")) << "fullwidth Ａ and ａ";
    EXPECT_FALSE(shiftJis.equal("\x82\x60", "A")) << "fullwidth Ａ is no A";
    EXPECT_TRUE(shiftJis.equal("A\x82", "a\x82")) << "a truncated lead byte keeps its identity";
    EXPECT_FALSE(shiftJis.equal("x\x82", "x\x83"));
    EXPECT_FALSE(shiftJis.equal("x\x82", "x"));
}

// Shift_JIS read as the C library reads it: control bytes as themselves
// (not swapped, as one of ICU's tables does with 0x1A, 0x1C and 0x7F), 0x5C
// as YEN SIGN and 0x7E as OVERLINE.
TEST(LegacyCharsetTest, ShiftJisReadsBytesAsTheCLibraryDoes)
{
    for (const char* name : {"Shift_JIS", "SHIFT_JIS", "SJIS"}) {
        SCOPED_TRACE(name);
        lineops::LineCollation shiftJis(lineops::TextSettings{"ja_JP", name});
        std::string folded;
        shiftJis.appendFolded("\x1A\x1C\x7F\x01\x5C\x7E", folded);
        EXPECT_EQ("\x1A\x1C\x7F\x01\xC2\xA5\xE2\x80\xBE", folded);
        EXPECT_LT(shiftJis.compare("\x1A", "\x1C"), 0);
        EXPECT_LT(shiftJis.compare("\x1C", "\x7F"), 0);
    }
}

TEST(LegacyCharsetTest, AnUnknownCharsetIsRefused)
{
    EXPECT_THROW(lineops::LineCollation(lineops::TextSettings{"root", "no-such-charset-at-all"}), lineops::Error);
}

TEST(FoldedFormTest, UndecodableBytesBecomeLoneSurrogates)
{
    lineops::LineCollation collation(lineops::TextSettings{"root", "UTF-8"});
    std::string folded;
    collation.appendFolded("A\xFF"
                           "B",
                           folded);
    EXPECT_EQ("a\xED\xB3\xBF"
              "b",
              folded);
    folded.clear();
    collation.appendFolded("\xC3\x89", folded);
    EXPECT_EQ("\xC3\xA9", folded);
}

// Lines of every length up to a few words, with and without a letter
// beyond ASCII at each place: folding word by word and byte by byte must
// give the same as folding each letter alone.
TEST(FoldedFormTest, EveryLengthAndPlacesOfTwoLettersBeyondAscii)
{
    lineops::LineCollation collation(lineops::TextSettings{"root", "UTF-8"});
    // Capital E acute folds to as many bytes, capital sharp s to fewer, an
    // undecodable byte to more. Each pair goes before every two places of
    // the letters (the same place too, and the end), whose capitals take
    // turns with small letters both ways.
    const std::pair<std::string, std::string> others[] = {
        {"\xC3\x89", "\xC3\xA9"}, {"\xE1\xBA\x9E", "\xC3\x9F"}, {"\xFF", "\xED\xB3\xBF"}};
    for (const std::string letters : {"AbCdEfGhIjKlMnOpQrStUvWxYz", "aBcDeFgHiJkLmNoPqRsTuVwXyZ"}) {
        for (const auto& [first, firstFolded] : others) {
            for (const auto& [second, secondFolded] : others) {
                for (std::size_t length = 0; length <= 20; ++length) {
                    for (std::size_t at = 0; at <= length + 1; ++at) {
                        for (std::size_t secondAt = at; secondAt <= length + 1; ++secondAt) {
                            std::string line;
                            std::string expected;
                            for (std::size_t i = 0; i <= length; ++i) {
                                if (i == at) {
                                    line += first;
                                    expected += firstFolded;
                                }
                                if (i == secondAt) {
                                    line += second;
                                    expected += secondFolded;
                                }
                                if (i == length)
                                    break;
                                line += letters[i];
                                expected += static_cast<char>(std::tolower(static_cast<unsigned char>(letters[i])));
                            }
                            std::string folded;
                            collation.appendFolded(line, folded);
                            EXPECT_EQ(expected, folded) << ::testing::PrintToString(line);
                        }
                    }
                }
            }
        }
    }
}

// Each row must come strictly before the next.
void expectAscending(lineops::LineCollation& collation, const std::vector<std::string>& lines)
{
    for (std::size_t i = 0; i < lines.size(); ++i) {
        for (std::size_t j = i + 1; j < lines.size(); ++j) {
            EXPECT_LT(collation.compare(lines[i], lines[j]), 0)
                << ::testing::PrintToString(lines[i]) << " before " << ::testing::PrintToString(lines[j]);
            EXPECT_GT(collation.compare(lines[j], lines[i]), 0)
                << ::testing::PrintToString(lines[j]) << " after " << ::testing::PrintToString(lines[i]);
        }
    }
}

TEST(OrderTest, AlphabeticalWithCaseIgnoredInEnglish)
{
    lineops::LineCollation collation(lineops::TextSettings{"en_US", "UTF-8"});
    expectAscending(collation, {"", "apple", "Banana", "cherry"});
    expectAscending(collation, {"", "APPLE", "banana", "CHERRY"});
    expectAscending(collation, {"a", "ab", "b"});
    // Accents count at secondary strength, the first difference deciding.
    expectAscending(collation, {"cote", "cot\xC3\xA9", "c\xC3\xB4te", "c\xC3\xB4t\xC3\xA9"});
    // Spaces and punctuation are never ignored.
    expectAscending(collation, {"a b", "a-b", "ab"});
}

TEST(OrderTest, TiesOfTheSortKeysGoByFoldedCodePoints)
{
    lineops::LineCollation collation(lineops::TextSettings{"en_US", "UTF-8"});
    // Fullwidth and plain letters differ only beyond secondary strength.
    expectAscending(collation, {"A", "\xEF\xBC\xA1"});
    expectAscending(collation, {"ss", "\xC3\x9F"});
    // NUL is ignorable in the keys; by code points it comes before b.
    expectAscending(collation, {"a\0b"s, "ab"});
    expectAscending(collation, {"ab", "ab\0"s});
}

TEST(OrderTest, TheLocaleDecides)
{
    // In Swedish å, ä and ö follow z; in English they sort with a and o.
    lineops::LineCollation swedish(lineops::TextSettings{"sv_SE", "UTF-8"});
    lineops::LineCollation english(lineops::TextSettings{"en_US", "UTF-8"});
    EXPECT_GT(swedish.compare("\xC3\xB6l", "zebra"), 0);
    EXPECT_LT(english.compare("\xC3\xB6l", "zebra"), 0);
}

TEST(OrderTest, ACloneComparesAlike)
{
    lineops::LineCollation collation(lineops::TextSettings{"sv_SE", "UTF-8"});
    lineops::LineCollation copy = collation.clone();
    EXPECT_EQ("sv_SE", copy.settings().icuLocale);
    EXPECT_EQ("UTF-8", copy.settings().charset);
    EXPECT_GT(copy.compare("\xC3\xB6l", "zebra"), 0);
    EXPECT_EQ(0, copy.compare("Apple", "APPLE"));
}

// Lines that share a long start are compared from where they part; a
// contraction or a combining mark there must still weigh as in the whole
// line. Each pair must order as its whole keys do, the first line first.
struct SharedStartCase {
    const char* locale;
    std::string first;
    std::string second;
    const char* why;
};

void PrintTo(const SharedStartCase& c, std::ostream* os)
{
    *os << c.locale << ": " << c.why;
}

const SharedStartCase kSharedStartCases[] = {
    {"cs_CZ", "https://example.org/xcz", "https://example.org/xch", "Czech ch follows every c"},
    {"cs_CZ", "https://example.org/xh", "https://example.org/xCH", "Czech ch follows h"},
    {"da_DK", "https://example.org/az", "https://example.org/aa", "Danish aa is \xC3\xA5, after z"},
    {"en_US", "https://example.org/resume", "https://example.org/resume\xCC\x81x", "a combining acute"},
    {"en_US", "https://example.org/resume\xCC\x81", "https://example.org/resumf", "a combining acute"},
    {"en_US", "https://example.org/a-b", "https://example.org/a/b", "punctuation counts"},
    {"en_US", "https://example.org/\xFF", "https://example.org/\xEF\xBF\xBD", "an undecodable byte first"},
    {"ja_JP", "https://example.org/\xE3\x82\xAB\xE3\x82\xA2", "https://example.org/\xE3\x82\xAB\xE3\x83\xBC",
     "a long vowel mark weighs by what precedes it"},
};

class SharedStartTest : public ::testing::TestWithParam<SharedStartCase> {};

TEST_P(SharedStartTest, OrdersAsTheWholeKeysDo)
{
    const SharedStartCase& c = GetParam();
    lineops::LineCollation collation(lineops::TextSettings{c.locale, "UTF-8"});
    std::string first;
    std::string second;
    collation.appendFolded(c.first, first);
    collation.appendFolded(c.second, second);
    ASSERT_LT(collation.compare(c.first, c.second), 0) << "the case itself";
    EXPECT_LT(collation.compareFolded(first, second), 0);
    EXPECT_GT(collation.compareFolded(second, first), 0);
    EXPECT_EQ(0, collation.compareFolded(first, first));
}

INSTANTIATE_TEST_SUITE_P(Pairs, SharedStartTest, ::testing::ValuesIn(kSharedStartCases));

int signOf(int value)
{
    return (value > 0) - (value < 0);
}

// Forms that part at a plain ASCII character are often ordered by that
// character alone, or by the primary places of eight characters from the
// end of their shared start or from one before it; whatever follows (a
// combining mark, the second letter of a contraction) and whatever the
// locale tailors must still order them as their whole keys do.
TEST(SharedStartTest, PartingAtAsciiOrdersAsTheWholeKeysDoInEveryLocale)
{
    const std::string parting = " !\"#'()*+,-./09:;<=>?@AZ[\\]^_`agchyz{|}~";
    const std::string tails[] = {"",
                                 "a",
                                 "h",
                                 "z",
                                 "s",
                                 "\xCC\x8A",
                                 "\xCC\x81"
                                 "b",
                                 "\xC3\xA9",
                                 "\x01",
                                 "\xFF"};
    for (const char* locale : {"en_US", "cs_CZ", "da_DK", "et_EE", "hu_HU", "lt_LT", "tr_TR", "ja_JP", "root"}) {
        lineops::LineCollation collation(lineops::TextSettings{locale, "UTF-8"});
        for (const char first : parting) {
            for (std::size_t j = 0; j < parting.size(); ++j) {
                for (std::size_t t = 0; t < std::size(tails); ++t) {
                    // Every tail after the first character, and after the
                    // second the same tail and one of a spread; the shared
                    // start ends in a letter that may begin a contraction
                    // (Czech ch, Hungarian cs) or in one that does not.
                    const std::string start = t % 2 == 0 ? "https://example.org/x" : "https://example.org/c";
                    const std::string a = start + first + tails[t];
                    for (const std::size_t u : {t, (t + j) % std::size(tails)}) {
                        const std::string b = start + parting[j] + tails[u];
                        std::string foldedA;
                        std::string foldedB;
                        collation.appendFolded(a, foldedA);
                        collation.appendFolded(b, foldedB);
                        const int order = signOf(collation.compare(a, b));
                        ASSERT_EQ(order, signOf(collation.compareFolded(foldedA, foldedB)))
                            << locale << ": " << a << " / " << b;
                        for (const std::size_t at : {start.size(), start.size() - 1}) {
                            const auto placesA = collation.primaryPlaces(foldedA, at);
                            const auto placesB = collation.primaryPlaces(foldedB, at);
                            if (placesA && placesB && *placesA != *placesB) {
                                ASSERT_EQ(order, *placesA < *placesB ? -1 : 1)
                                    << locale << ": " << a << " / " << b << " from " << at;
                            }
                        }
                    }
                }
            }
        }
    }
}

TEST(SortKeyTest, KeysOfFoldedFormsOrderLikeTheirLinesUpToTies)
{
    lineops::LineCollation collation(lineops::TextSettings{"en_US", "UTF-8"});
    const auto keyOf = [&](std::string_view line) {
        std::string folded;
        collation.appendFolded(line, folded);
        std::string key;
        collation.appendSortKey(folded, key);
        EXPECT_FALSE(key.empty());
        return key;
    };
    EXPECT_LT(keyOf("apple"), keyOf("Banana"));
    EXPECT_LT(keyOf("Banana"), keyOf("cherry"));
    EXPECT_EQ(keyOf("Apple"), keyOf("aPPLE"));
    EXPECT_EQ(keyOf("A"), keyOf("\xEF\xBC\xA1")) << "fullwidth differs only at tertiary strength";
}

// The start of a key is made without ICU where plain ASCII fills it; it must
// be the start of ICU's own key in every locale: tailored letters,
// contractions, digits put before or after letters, punctuation.
TEST(SortKeyTest, KeyStartsAreTheStartsOfTheWholeKeys)
{
    std::mt19937 random(7u);
    const std::string ascii = " !\"#$%&'()*+,-./0123456789:;<=>?@ABCXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";
    const std::string others[] = {"\xC3\xA9", "\xCC\x8A", "\x01", "\xFF", "\xE3\x82\xAB"};
    const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    for (const char* locale : {"en_US", "cs_CZ", "da_DK", "hu_HU", "ja_JP", "th_TH", "tr_TR", "root",
                               "de@collation=phonebook", "en@colReorder=digit-latn", "en@colReorder=Zyyy-Latn"}) {
        lineops::LineCollation collation(lineops::TextSettings{locale, "UTF-8"});
        for (int i = 0; i < 2000; ++i) {
            std::string line;
            const std::size_t length = pick(70);
            while (line.size() < length)
                line += ascii[pick(ascii.size())];
            // Now and then a character beyond plain ASCII, early or late.
            if (pick(4) == 0)
                line.insert(pick(line.size() + 1), others[pick(std::size(others))]);
            std::string folded;
            collation.appendFolded(line, folded);
            std::string whole;
            collation.appendSortKey(folded, whole);
            whole.resize(32, '\0');
            unsigned char start[32];
            collation.sortKeyPrefix(folded, start, 32);
            ASSERT_EQ(whole, std::string(reinterpret_cast<const char*>(start), 32)) << locale << ": " << line;
        }
    }
}

} // namespace

namespace {

// Under a code-point collation the key is the form itself (with natural
// numbers, its digit runs recast), and its first bytes, zeros after a
// shorter key, never order two lines against the whole comparison: keys
// may hold zero bytes, a key that begins another comes first.
struct CodePointOrderCase {
    bool exact;
    bool natural;
    std::string less;
    std::string more;
    const char* why;
    // Whether the order holds only where the bytes decode as UTF-8.
    bool utf8Only = false;
};

void PrintTo(const CodePointOrderCase& c, std::ostream* os)
{
    *os << c.why;
}

const CodePointOrderCase kCodePointOrderCases[] = {
    {true, false, "B", "a", "bytes: capitals before small letters"},
    {true, false, "[", "a", "bytes: punctuation between the letters"},
    {true, false, "a", "a\0"s, "a line that begins another comes first"},
    {true, false, "a\0"s, "a\x01", "NUL is the least byte"},
    {true, false, "a\0\0"s, "a\0\x01"s, "NULs at the end of the key start"},
    {true, false, "z", "\x80", "bytes above 0x7F after ASCII"},
    {true, false, "\xC3\xA9", "\xFF", "valid UTF-8 before an invalid byte, as bytes"},
    {true, false, std::string(32, 'a'), std::string(32, 'a') + "\0"s, "alike beyond the key prefix"},
    {false, false, "a", "B", "case ignored: folded code points"},
    {false, false, "A", "a", "case ignored: equal folded forms by their bytes"},
    {false, false, "\xE2\x84\xAA", "l", "case ignored: the Kelvin sign is k", true},
    {false, false, "\xFF", "\xEF\xBF\xBF", "a byte that does not decode (U+DCFF) before U+FFFF", true},
    {false, false, "\x80", "\xFF", "case ignored: bytes that do not decode by their value"},
    {true, true, "file2", "file10", "numbers by value"},
    {true, true, "file19", "file100", "numbers that share their first digit"},
    {true, true, std::string(40, 'x') + "219", std::string(40, 'x') + "2100", "sharing digits past the prefix"},
    {true, true, "file0", "file00", "equal values by their bytes"},
    {true, true, "file02", "file2", "leading zeros only in the tie-break"},
    {true, true, "file9", "file9a", "a line that begins another comes first"},
    {true, true, "file9\0"s, "file10", "the number decides before what follows it"},
    {true, true, "file 10", "file10", "a space before a digit, as bytes"},
    {true, true, "file10", "file_1", "a digit before an underscore, as bytes"},
    {true, true, std::string(254, '9'), "1" + std::string(254, '0'), "254 digits before 255"},
    {true, true, "1" + std::string(300, '0'), "2" + std::string(300, '0'), "long numbers by value"},
    {true, true, std::string(400, '0') + "7", "8", "many leading zeros"},
    {false, true, "FILE2", "file10", "case ignored, numbers by value"},
};

class CodePointOrderTest : public ::testing::TestWithParam<CodePointOrderCase> {};

TEST_P(CodePointOrderTest, KeysAndPrefixesOrderAsTheLinesDo)
{
    const CodePointOrderCase& c = GetParam();
    for (const char* charset : {"UTF-8", "ANSI_X3.4-1968"}) {
        SCOPED_TRACE(charset);
        if (std::string(charset) != "UTF-8" && c.utf8Only)
            continue;
        const lineops::LineCollation locale(lineops::TextSettings{"root", charset, true});
        lineops::LineCollation collation =
            locale.cloneFor(c.exact ? lineops::Equality::ExactBytes : lineops::Equality::IgnoringCase, c.natural);
        std::string less;
        std::string more;
        collation.appendFolded(c.less, less);
        collation.appendFolded(c.more, more);
        EXPECT_LT(collation.compareFolded(less, more) != 0 ? collation.compareFolded(less, more)
                                                           : collation.compareExact(c.less, c.more),
                  0);
        EXPECT_GT(collation.compareFolded(more, less) != 0 ? collation.compareFolded(more, less)
                                                           : collation.compareExact(c.more, c.less),
                  0);
        if (less != more) {
            EXPECT_LT(collation.compare(c.less, c.more), 0);
        }
        std::string keyLess;
        std::string keyMore;
        collation.appendSortKey(less, keyLess);
        collation.appendSortKey(more, keyMore);
        EXPECT_LE(keyLess, keyMore);
        unsigned char prefixLess[32];
        unsigned char prefixMore[32];
        collation.sortKeyPrefix(less, prefixLess, 32);
        collation.sortKeyPrefix(more, prefixMore, 32);
        EXPECT_LE(std::memcmp(prefixLess, prefixMore, 32), 0);
        EXPECT_EQ(0, std::memcmp(prefixLess, (keyLess + std::string(32, '\0')).data(), 32));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CodePointOrderTest, ::testing::ValuesIn(kCodePointOrderCases));

TEST(CodePointOrderTest, LinesAreTheirOwnFormsOnlyWhereTheyAreOneByTheirBytes)
{
    const lineops::LineCollation c(lineops::TextSettings{"root", "ANSI_X3.4-1968", true});
    EXPECT_TRUE(c.ordersByCodePoints());
    std::string storage;
    EXPECT_EQ("apple\xED\xB3\xBF", c.clone().fold("APPLE\xFF", storage));
    EXPECT_EQ("APPLE\xFF", c.cloneFor(lineops::Equality::ExactBytes, false).fold("APPLE\xFF", storage));
    // A locale's collation keeps its folded forms whatever the equality.
    const lineops::LineCollation root(lineops::TextSettings{"root", "UTF-8"});
    EXPECT_FALSE(root.ordersByCodePoints());
    EXPECT_EQ("apple", root.cloneFor(lineops::Equality::ExactBytes, false).fold("APPLE", storage));
}

// ICU's numeric order, its keys and their prefixes agree, where numbers
// sit at and beyond the prefix and a shared start is skipped.
TEST(NaturalOrderTest, TheLocalesNumbersGoByValueInKeysAndComparisons)
{
    const lineops::LineCollation english(lineops::TextSettings{"en_US", "UTF-8"});
    lineops::LineCollation collation = english.cloneFor(lineops::Equality::IgnoringCase, true);
    EXPECT_TRUE(collation.ordersNaturalNumbers());
    const std::string start(40, 'x');
    const std::vector<std::string> ordered = {
        "file1", "file02", "file2", "file10", "File11", "file100", start + "9", start + "19", start + "100", "y",
    };
    for (std::size_t i = 0; i + 1 < ordered.size(); ++i) {
        SCOPED_TRACE(ordered[i] + " before " + ordered[i + 1]);
        std::string less;
        std::string more;
        collation.appendFolded(ordered[i], less);
        collation.appendFolded(ordered[i + 1], more);
        EXPECT_LT(collation.compareFolded(less, more), 0);
        EXPECT_GT(collation.compareFolded(more, less), 0);
        std::string keyLess;
        std::string keyMore;
        collation.appendSortKey(less, keyLess);
        collation.appendSortKey(more, keyMore);
        EXPECT_LE(keyLess, keyMore);
        unsigned char prefixLess[32];
        unsigned char prefixMore[32];
        collation.sortKeyPrefix(less, prefixLess, 32);
        collation.sortKeyPrefix(more, prefixMore, 32);
        EXPECT_LE(std::memcmp(prefixLess, prefixMore, 32), 0);
    }
    // Without numbers by value the same lines go digit by digit.
    lineops::LineCollation plain = collation.cloneFor(lineops::Equality::IgnoringCase, false);
    EXPECT_FALSE(plain.ordersNaturalNumbers());
    EXPECT_LT(plain.compare("file10", "file2"), 0);
    EXPECT_GT(collation.compare("file10", "file2"), 0);
}

} // namespace
