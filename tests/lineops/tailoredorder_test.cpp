// SPDX-License-Identifier: GPL-3.0-or-later
// Model tests of the one order in tailored locales: lines of digits of
// several scripts (numbers by value or not), Thai vowels written before
// their consonant, Vietnamese letters and marks, contractions and Japanese
// length marks, many of them behind a start longer than a key prefix.
// Every operation, in memory and through runs on disk, with 1, 2, 3 and 5
// workers, must write the bytes of a stable sort by whole sort keys.
#include "lineops/collation.h"
#include "lineops/operations.h"

#include "models.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace brimseltest;
using lineops::Duplicates;

struct TailoredSetting {
    const char* name;
    const char* locale;
    bool natural;
};

void PrintTo(const TailoredSetting& setting, std::ostream* os)
{
    *os << setting.name;
}

const TailoredSetting kSettings[] = {
    {"sv_SE_natural", "sv_SE", true}, {"vi_VN", "vi_VN", false},        {"vi_VN_natural", "vi_VN", true},
    {"th_TH", "th_TH", false},        {"th_TH_natural", "th_TH", true}, {"ja_JP_natural", "ja_JP", true},
    {"tr_TR_natural", "tr_TR", true}, {"cs_CZ_natural", "cs_CZ", true}, {"da_DK_natural", "da_DK", true},
    {"hi_IN_natural", "hi_IN", true}, {"zh_CN_natural", "zh_CN", true}, {"fr_CA_natural", "fr_CA", true},
};

const std::vector<std::string> kTailoredPieces = {
    "0", "1", "2", "9", "10", "a", "A", "x", "y", "Y", "c", "h", "ch", "CH", "i", "I", "aa", "-", " ",
    // Devanagari, Arabic-Indic, Thai and fullwidth digits.
    "\xE0\xA5\xA7", "\xE0\xA5\xA8", "\xD9\xA1", "\xD9\xA2", "\xE0\xB9\x91", "\xE0\xB9\x92", "\xEF\xBC\x92",
    // Thai consonants, vowels written before them and a tone mark.
    "\xE0\xB8\x81", "\xE0\xB8\x82", "\xE0\xB9\x80", "\xE0\xB9\x84", "\xE0\xB9\x88",
    // Vietnamese letters, precomposed and with combining marks.
    "\xC6\xA1", "\xC6\xB0", "\xC4\x91", "\xC3\xA1", "\xE1\xBA\xA1", "\xCC\x81", "\xCC\xA3",
    // Nordic, Turkish and Czech letters; katakana and the length mark.
    "\xC3\xA5", "\xC3\x85", "\xC4\xB1", "\xC4\xB0", "\xC5\x99", "\xE3\x82\xA2", "\xE3\x83\xBC"};

// Longer than a key prefix in every locale's keys.
const std::string kLongStart(40, 'p');

std::string generateTailoredSource(std::mt19937& random, std::size_t lines)
{
    const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    std::string text;
    for (std::size_t i = 0; i < lines; ++i) {
        if (pick(3) != 0)
            text += kLongStart;
        const std::size_t count = 1 + pick(4);
        for (std::size_t p = 0; p < count; ++p)
            text += kTailoredPieces[pick(kTailoredPieces.size())];
        text += '\n';
    }
    return text;
}

class TailoredOrderTest : public ::testing::TestWithParam<TailoredSetting> {
protected:
    lineops::LineCollation m_collation{lineops::TextSettings{GetParam().locale, "UTF-8"}};
    // The order the operations take, asked by the model.
    lineops::LineCollation m_ordered = m_collation.cloneFor(lineops::Equality::IgnoringCase, GetParam().natural);
};

// The comparison of folded forms is the order of their whole keys, then
// their bytes, for every pair.
TEST_P(TailoredOrderTest, FormsCompareAsTheirWholeKeys)
{
    std::mt19937 random(9001u);
    const Split split = splitByTheRules(generateTailoredSource(random, 300));
    std::vector<std::string> forms;
    std::vector<std::string> keys;
    for (const std::string& line : split.lines) {
        forms.emplace_back();
        m_ordered.appendFolded(line, forms.back());
        keys.emplace_back();
        m_ordered.appendSortKey(forms.back(), keys.back());
    }
    const auto sign = [](int value) { return (value > 0) - (value < 0); };
    for (std::size_t i = 0; i < forms.size(); ++i) {
        for (std::size_t j = 0; j < forms.size(); ++j) {
            const int byKeys = keys[i] != keys[j] ? sign(keys[i].compare(keys[j])) : sign(forms[i].compare(forms[j]));
            ASSERT_EQ(byKeys, sign(m_ordered.compareFolded(forms[i], forms[j])))
                << ::testing::PrintToString(forms[i]) << " against " << ::testing::PrintToString(forms[j]);
        }
    }
}

// Small sources every way: in memory, and cut into runs of a line or a few
// that are merged in many passes.
TEST_P(TailoredOrderTest, EveryWayWritesTheModelsBytes)
{
    const TempFolder folder;
    const TempFolder temporaries;
    const std::string source = folder.file("source.txt");
    const std::string output = folder.file("output.txt");
    std::mt19937 random(1234u);
    struct Operation {
        const char* name;
        lineops::LineOperation run;
        Duplicates policy;
        bool counts;
    };
    const Operation operations[] = {
        {"dedupe", lineops::deduplicate, Duplicates::Ignored, false},
        {"count", lineops::countDupes, Duplicates::Ignored, true},
        {"sort", lineops::sortOnly, Duplicates::Accepted, false},
    };
    for (int round = 0; round < 4; ++round) {
        const std::string text = generateTailoredSource(random, 12 + static_cast<std::size_t>(round) * 12);
        const Split split = splitByTheRules(text);
        writeFile(source, text);
        lineops::OperationOptions options;
        options.naturalNumbers = GetParam().natural;
        options.temporaryFolder = temporaries.path();
        for (const Operation& operation : operations) {
            SCOPED_TRACE(std::string(operation.name) + ", round " + std::to_string(round) + ", source " +
                         ::testing::PrintToString(text));
            const std::string expected =
                outputOf(split, sortedByKeys(split.lines, operation.policy, m_ordered), operation.counts);
            expectEveryWayWrites(expected, options, everyWay({0, 256, 3000}),
                                 {{"from the file", fromFile(operation.run, source, output, m_collation)}});
            if (::testing::Test::HasFailure())
                return;
        }
    }
    EXPECT_TRUE(entriesOf(temporaries.path()).empty());
}

std::string nameOf(const ::testing::TestParamInfo<TailoredSetting>& setting)
{
    return setting.param.name;
}

INSTANTIATE_TEST_SUITE_P(Tailored, TailoredOrderTest, ::testing::ValuesIn(kSettings), nameOf);

// Sources where ICU's comparison of two strings and their sort keys
// disagree: each group must come out once, with all its lines counted,
// through runs as in memory.
TEST(TailoredOrderCaseTest, GroupsAreOneThroughRunsAsInMemory)
{
    struct Case {
        const char* locale;
        bool natural;
        std::vector<std::string> lines;
    };
    const std::string p = kLongStart;
    const Case cases[] = {
        {"sv_SE",
         true,
         {p + "1\xE0\xA5\xA8"
              "a",
          p + "\xE0\xA5\xA8"
              "a",
          p + "1\xE0\xA5\xA8"
              "1",
          p + "1ya", p + "\xE0\xA5\xA8", p + "1ya"}},
        {"ja_JP",
         true,
         {p + "1x", p + "1\xE0\xA5\xA8",
          p + "1\xE0\xA5\xA8"
              "a",
          p + "10", p + "1x"}},
    };
    const TempFolder folder;
    const std::string source = folder.file("source.txt");
    const std::string output = folder.file("output.txt");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        lineops::LineCollation collation(lineops::TextSettings{c.locale, "UTF-8"});
        lineops::LineCollation ordered = collation.cloneFor(lineops::Equality::IgnoringCase, c.natural);
        std::string text;
        for (const std::string& line : c.lines)
            text += line + "\n";
        writeFile(source, text);
        const Split split = splitByTheRules(text);
        lineops::OperationOptions options;
        options.naturalNumbers = c.natural;
        options.temporaryFolder = folder.path();
        const Listing counted = sortedByKeys(split.lines, Duplicates::Ignored, ordered);
        ASSERT_EQ(counted.lines.size(), c.lines.size() - 1) << "the cases have one line twice";
        expectEveryWayWrites(outputOf(split, counted, true), options, everyWay({0, 4096}),
                             {{"count", fromFile(lineops::countDupes, source, output, collation)}});
        expectEveryWayWrites(outputOf(split, counted, false), options, everyWay({0, 4096}),
                             {{"dedupe", fromFile(lineops::deduplicate, source, output, collation)}});
    }
}

} // namespace
