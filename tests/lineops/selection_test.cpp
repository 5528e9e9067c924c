// SPDX-License-Identifier: GPL-3.0-or-later
// Model tests of the lines chosen by count and by other lists: every order
// and operation against the listing of the whole source cut to what the
// selection keeps, in memory, through runs and through buckets on disk,
// small sources and large ones.
#include "lineops/errors.h"
#include "lineops/operations.h"

#include "models.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace brimseltest;
using lineops::Duplicates;

// The tests here run once for each setting, with m_collation supplied by the fixture. Each builds
// its expected output without the operation under test: the source is split into lines, a model
// lists them in the order asked for, the listing is cut to what the selection keeps, and the
// result is joined to text. The operation then has to write exactly these bytes in each way it is
// run. The order matters: occurrences are counted over the whole source before any list removes a
// line.
class SelectionModelTest : public ModelFixture {};

// Every order and operation with lines chosen by count and by other lists,
// in memory, through runs and through buckets on disk (tiny budgets).
TEST_P(SelectionModelTest, SelectedLinesAreThoseOfTheirModels)
{
    const brimseltest::TempFolder folder;
    // The temporary files get a folder of their own, apart from sources and output, so that the
    // check at the end can demand that it is empty.
    const brimseltest::TempFolder temporaries;
    const std::string source = folder.file("source.txt");
    const std::string first = folder.file("first.txt");
    const std::string second = folder.file("second.txt");
    const std::string output = folder.file("output.txt");
    // The shared table is extended by the three operations with default ordering; the last field
    // says whether the output carries counts.
    std::vector<OrderCase> cases(std::begin(kOrderCases), std::end(kOrderCases));
    cases.push_back({"dedupe", lineops::deduplicate, {}, false});
    cases.push_back({"count", lineops::countDupes, {}, true});
    cases.push_back({"sort", lineops::sortOnly, {}, false});
    // The fixed seed gives the same sources and lists on each run, so a failure can be repeated.
    std::mt19937 random(4242u);
    for (int round = 0; round < 8; ++round) {
        const std::string text = generateSource(random);
        const std::string firstText = generateSource(random);
        const std::string secondText = generateSource(random);
        // One split serves all cases of the round, for the listing as well as for joining the
        // expected output.
        const Split split = splitByTheRules(text);
        brimseltest::writeFile(source, text);
        brimseltest::writeFile(first, firstText);
        brimseltest::writeFile(second, secondText);
        SCOPED_TRACE("round " + std::to_string(round) + ", source " + ::testing::PrintToString(text) + ", lists " +
                     ::testing::PrintToString(firstText) + " and " + ::testing::PrintToString(secondText));
        // The lists are cut into lines by the same rules as the source, so a difference in line
        // breaks alone never keeps a line from matching.
        const std::vector<std::string> firstLines = splitByTheRules(firstText).lines;
        const std::vector<std::string> secondLines = splitByTheRules(secondText).lines;
        for (const OrderCase& c : cases) {
            SCOPED_TRACE(c.name);
            // The cases of other orders hold Sort Only reversed only.
            const Listing whole = c.operation == lineops::sortOnly && c.ordering.isPlain() &&
                                          c.equality == lineops::Equality::IgnoringCase
                                      ? sortedByModel(split.lines, Duplicates::Accepted, m_collation)
                                      : modelFor(c, split.lines, m_collation);
            // The whole listing depends on the order case only, so it is made once and cut anew
            // for each selection.
            for (const SelectionCase& s : kSelectionCases) {
                // Sort Only refuses a choice by count with an error, which the next test checks,
                // so these pairs have no output to compare.
                if (c.operation == lineops::sortOnly && s.occurrences != lineops::Occurrences::Any)
                    continue;
                SCOPED_TRACE(s.name);
                const std::string expected =
                    outputOf(split, selectedBy(s, whole, firstLines, secondLines, c.equality, m_collation), c.counts);
                lineops::OperationOptions options = optionsFor(c);
                options.selection = selectionFor(s, first, second);
                options.temporaryFolder = temporaries.path();
                // The number of workers goes round with the rounds, 1, 2, 3, 1 and so on, which
                // covers all three without multiplying the runs.
                expectEveryWayWrites(expected, options, inMemoryAndThroughRuns(1 + static_cast<unsigned>(round % 3)),
                                     {{"the output", fromFile(c.operation, source, output, m_collation)}});
                // The first failure ends the test, since the traces already name the round, the
                // order and the selection, and later combinations would only bury it.
                if (::testing::Test::HasFailure())
                    return;
            }
        }
    }
    EXPECT_TRUE(brimseltest::entriesOf(temporaries.path()).empty());
}

// Several lists of each kind: any list subtracts, only what every common
// list holds is kept; Sort Only has no counts to choose by.
TEST_P(SelectionModelTest, ListsOfEachKindJoinAsTheySay)
{
    const brimseltest::TempFolder folder;
    const std::string source = folder.file("source.txt");
    const std::string output = folder.file("output.txt");
    // Traced without regard to case: the lists to subtract take kiwi and plum, and pear is missing
    // from d.txt, so apple and fig remain with two occurrences each. "Apple" is spelled and placed
    // as it first occurs.
    brimseltest::writeFile(source, "pear\nApple\nfig\napple\nkiwi\nPlum\nfig\n");
    brimseltest::writeFile(folder.file("a.txt"), "KIWI\n");
    // The last line has no line break and must still be read as a line; "none" matches nothing in
    // the source and must do no harm.
    brimseltest::writeFile(folder.file("b.txt"), "plum\r\nnone");
    // The list starts with a byte-order mark. Were it taken as part of the first line, "apple"
    // would not be found in this list and would drop out of the output.
    brimseltest::writeFile(folder.file("c.txt"), "\xEF\xBB\xBF"
                                                 "apple\nfig\npear\nkiwi\n");
    brimseltest::writeFile(folder.file("d.txt"), "Fig\nAPPLE\nkiwi");
    lineops::OperationOptions options;
    options.lineBreak = lineops::LineBreak::Lf;
    options.ordering.order = lineops::LineOrder::FirstOccurrence;
    options.selection.subtract = {folder.file("a.txt"), folder.file("b.txt")};
    options.selection.common = {folder.file("c.txt"), folder.file("d.txt")};
    lineops::countDupes(source, output, m_collation, options);
    EXPECT_EQ("Apple: 2\nfig: 2\n", brimseltest::readFile(output));

    // The sort must fail on the choice by count alone, as all the lists still exist at this point.
    options.selection.occurrences = lineops::Occurrences::Repeated;
    EXPECT_THROW(lineops::sortOnly(source, output, m_collation, options), lineops::Error);
    // Set back before the next call, so that its failure can come only from the missing list.
    options.selection.occurrences = lineops::Occurrences::Any;
    options.selection.common.push_back(folder.file("missing.txt"));
    EXPECT_THROW(lineops::deduplicate(source, output, m_collation, options), lineops::EFOpenError);
    // Neither failed call may touch the output: it still holds what countDupes wrote.
    EXPECT_EQ("Apple: 2\nfig: 2\n", brimseltest::readFile(output));
}

// Lines chosen by count and by lists on sources of a few megabytes, so that
// every worker selects its share: in memory, first occurrences, and runs.
TEST_P(SelectionModelTest, LargeSourcesSelectAsTheirModels)
{
    const brimseltest::TempFolder folder;
    const std::string source = folder.file("source.txt");
    const std::string subtract = folder.file("subtract.txt");
    const std::string common = folder.file("common.txt");
    const std::string output = folder.file("output.txt");
    std::mt19937 random(5150u);
    const std::string text = generateLargeSource(random);
    const Split split = splitByTheRules(text);
    brimseltest::writeFile(source, text);
    // Lists of some of the source's lines, some in upper case.
    std::string subtracted;
    std::string kept;
    // Each line of the source draws its own list, so two occurrences of one line can land in
    // different lists. A line that is in both is dropped, since subtracting wins.
    for (const std::string& line : split.lines) {
        // Out of eight values, 0 sends the line to the list to subtract, 1 to 5 to the common
        // list, and 6 and 7 to neither.
        const std::size_t pick = random() % 8;
        std::string spelled = line;
        // About half of the lines are spelled in upper case. They match the source when case is
        // ignored, but under exact bytes only if the line had no lower-case letters to change.
        if (random() % 2 == 0)
            std::transform(spelled.begin(), spelled.end(), spelled.begin(),
                           [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
        if (pick == 0)
            subtracted += spelled + "\n";
        else if (pick < 6)
            kept += spelled + "\r\n";
    }
    brimseltest::writeFile(subtract, subtracted);
    brimseltest::writeFile(common, kept);
    // The set of what a list holds, under the equality of the case: the bytes themselves, or the
    // folded form from m_collation. Source lines are put through the same step below, so the two
    // can be compared by lookup.
    const auto identities = [&](const std::string& list, lineops::Equality equality) {
        std::set<std::string> held;
        for (const std::string& line : splitByTheRules(list).lines) {
            std::string identity;
            if (equality == lineops::Equality::ExactBytes)
                identity = line;
            else
                m_collation.appendFolded(line, identity);
            held.insert(identity);
        }
        return held;
    };
    // Sorting the large source is the costly part, so it is done once and handed to the model of
    // each order.
    const Listing alphabetical = sortedByKeys(split.lines, Duplicates::Ignored, m_collation);
    // A name must be spelled as in kOrderCases: one that matches no case there selects nothing and
    // fails nothing.
    const std::set<std::string> large = {"dedupe, first occurrences", "count, by count", "sort, reversed",
                                         "dedupe, case-sensitive"};
    for (const OrderCase& c : kOrderCases) {
        if (large.count(c.name) == 0)
            continue;
        SCOPED_TRACE(c.name);
        // Sort Only has no occurrences to choose by, so for it the model and the options below
        // both leave the count out.
        const bool byCounts = c.operation != lineops::sortOnly;
        const std::set<std::string> gone = identities(subtracted, c.equality);
        const std::set<std::string> held = identities(kept, c.equality);
        const Listing whole = largeModelFor(c, split, alphabetical, m_collation);
        Listing model;
        for (std::size_t i = 0; i < whole.lines.size(); ++i) {
            std::string identity;
            if (c.equality == lineops::Equality::ExactBytes)
                identity = whole.lines[i];
            else
                m_collation.appendFolded(whole.lines[i], identity);
            // A line stays when it occurs at least twice (where counts apply), is in no list to
            // subtract and is in the common list. This has to say the same as the selection set in
            // the options further down.
            if ((byCounts && whole.occurrences[i] < 2) || gone.count(identity) != 0 || held.count(identity) == 0)
                continue;
            model.lines.push_back(whole.lines[i]);
            // The two vectors run in parallel: occurrences[i] belongs to lines[i], so both grow
            // together.
            model.occurrences.push_back(whole.occurrences[i]);
        }
        // The lists choose: some lines are kept, not all.
        ASSERT_FALSE(model.lines.empty());
        // With the check before it, this makes sure the selection does something: an empty or a
        // complete result could also come from code that ignores the lists.
        ASSERT_LT(model.lines.size(), whole.lines.size());
        const std::string expected = outputOf(split, model, c.counts);
        lineops::OperationOptions options = optionsFor(c);
        options.selection.occurrences = byCounts ? lineops::Occurrences::Repeated : lineops::Occurrences::Any;
        options.selection.subtract = {subtract};
        options.selection.common = {common};
        // One budget handed over is 3 MiB, set against a source of a few megabytes.
        expectEveryWayWrites(expected, options, everyWay({0, 3u << 20}),
                             {{"the output", fromFile(c.operation, source, output, m_collation)}});
        if (::testing::Test::HasFailure())
            return;
    }
}

// Lists that outgrow half the budget go to parts on disk, whenever that
// happens: within the first list, a later list to subtract, the first
// common list or a later one (each found by the budget at which the plan
// says so). The output is the one made with the lists in memory, for every
// order and operation, and no temporary file is left.
TEST_P(SelectionModelTest, ListsBeyondMemorySelectAsInMemory)
{
    const brimseltest::TempFolder folder;
    const brimseltest::TempFolder temporaries;
    const std::string source = folder.file("source.txt");
    const std::string output = folder.file("output.txt");
    std::mt19937 random(7331u);
    // Words of a vocabulary in any case, some ended by CR LF.
    std::vector<std::string> vocabulary;
    // The words have 4 to 10 letters out of sixteen, so they are mostly distinct, and all lists
    // and the source draw from this one vocabulary, which is what makes them overlap.
    for (int i = 0; i < 80000; ++i) {
        std::string word;
        const std::size_t length = 4 + random() % 7;
        for (std::size_t j = 0; j < length; ++j)
            word += "abcdefghijklmnop"[random() % 16];
        vocabulary.push_back(word);
    }
    // Draws words with replacement, so a text holds repeats. About a quarter start with a capital,
    // and each seventh line, beginning with the first, ends in CR LF.
    const auto words = [&](std::size_t count) {
        std::string text;
        for (std::size_t i = 0; i < count; ++i) {
            std::string word = vocabulary[random() % vocabulary.size()];
            if (random() % 4 == 0)
                word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
            text += word + (i % 7 == 0 ? "\r\n" : "\n");
        }
        return text;
    };
    brimseltest::writeFile(source, words(8000));
    lineops::Selection selection;
    selection.subtract = {folder.file("s1.txt"), folder.file("s2.txt")};
    selection.common = {folder.file("c1.txt"), folder.file("c2.txt")};
    // The sizes are chosen so that the lists fill memory step by step: with about 8 bytes a line,
    // the first has some 65 KB, the second five times that, and each common list ten times. A
    // larger budget is therefore outgrown by a later list.
    brimseltest::writeFile(selection.subtract[0], words(8000));
    brimseltest::writeFile(selection.subtract[1], words(40000));
    brimseltest::writeFile(selection.common[0], words(80000));
    brimseltest::writeFile(selection.common[1], words(80000));
    // For each list, a budget at which reading it moves the lists to disk.
    const std::string_view partedFrom = "parted on disk from \"";
    // Maps the list named in the plan to the first budget tried at which reading that list moved
    // the lists to disk.
    std::map<std::string, std::uint64_t> budgetFrom;
    // Budgets grow by an eighth from 128 KiB (131072, 147456 and so on), steps fine enough to meet
    // each list in turn. The search ends once all four are found, or below 32 MiB.
    for (std::uint64_t budget = 128u << 10; budget < (32u << 20) && budgetFrom.size() < 4; budget += budget / 8) {
        lineops::OperationOptions options;
        options.selection = selection;
        options.temporaryFolder = temporaries.path();
        options.memoryBudget = budget;
        std::string told;
        // The plan is told line by line through this callback; gathering it is how the test learns
        // which list caused the move.
        options.explain = [&](const std::string& line) { told += line; };
        lineops::deduplicate(source, output, m_collation, options);
        // The name is what stands between the quote that ends partedFrom and the next one. No
        // match means that the lists stayed in memory at this budget.
        if (const std::size_t from = told.find(partedFrom); from != std::string::npos) {
            const std::size_t name = from + partedFrom.size();
            // emplace leaves an entry that is already there, so the smallest budget found for a
            // list is kept.
            budgetFrom.emplace(told.substr(name, told.find('"', name) - name), budget);
        }
    }
    // If one list never caused the move, the cases below would silently miss that situation, so
    // the test stops here.
    ASSERT_EQ(4u, budgetFrom.size());
    std::vector<OrderCase> cases(std::begin(kOrderCases), std::end(kOrderCases));
    cases.push_back({"dedupe", lineops::deduplicate, {}, false});
    cases.push_back({"count", lineops::countDupes, {}, true});
    cases.push_back({"sort", lineops::sortOnly, {}, false});
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // This first run keeps the budget given by optionsFor and makes the reference that the
        // runs with small budgets are held against.
        lineops::OperationOptions options = optionsFor(c);
        options.selection = selection;
        if (c.operation != lineops::sortOnly)
            options.selection.occurrences = lineops::Occurrences::Repeated;
        options.temporaryFolder = temporaries.path();
        c.operation(source, output, m_collation, options);
        const std::string inMemory = brimseltest::readFile(output);
        // Two empty outputs would be equal whatever the lists did.
        ASSERT_FALSE(inMemory.empty());
        // The budgets were found with deduplicate, yet each is used for every operation and worker
        // count: the list at which the move happens must depend on neither.
        for (const auto& [list, budget] : budgetFrom) {
            for (const unsigned workers : {1u, 3u}) {
                SCOPED_TRACE("to disk from " + list + ", budget " + std::to_string(budget) + ", workers " +
                             std::to_string(workers));
                // A copy, so that budget, workers and callback of one run do not carry over to the
                // next.
                lineops::OperationOptions onDisk = options;
                onDisk.memoryBudget = budget;
                onDisk.workers = workers;
                std::string told;
                onDisk.explain = [&](const std::string& line) { told += line + "\n"; };
                c.operation(source, output, m_collation, onDisk);
                // Shows that the run really took the path under test; equal output alone would
                // also come from lists that stayed in memory.
                EXPECT_NE(std::string::npos, told.find(std::string(partedFrom) + list + "\"")) << told;
                EXPECT_EQ(inMemory, brimseltest::readFile(output));
                if (::testing::Test::HasFailure())
                    return;
            }
        }
    }
    EXPECT_TRUE(brimseltest::entriesOf(temporaries.path()).empty());
}

// A byte-order mark is only where a source or a list starts: a line that
// starts with U+FEFF is a line, wherever the order puts it, with the lists
// in memory and parted on disk (a budget of one byte), through runs, in
// every operation and order, and under the code-point order of C.
TEST(SelectionTest, AMarkIsOnlyWhereASourceOrAListStarts)
{
    const brimseltest::TempFolder folder;
    const brimseltest::TempFolder temporaries;
    const std::string source = folder.file("source.txt");
    const std::string list = folder.file("list.txt");
    const std::string output = folder.file("output.txt");
    // The same bytes as the mark. Only their place tells the two apart, which is why the cases
    // spell them once as kBom and once as feff.
    const std::string feff = kBom;
    // The line with U+FEFF comes second, so in the source it is not at the start, while sorting
    // moves it to the start of the output, where it must survive as part of the line.
    const std::string text = "x\n" + feff + "a\n";
    const std::string twice = text + feff + "a\n";
    // The counterpart for reversed order: "z" puts the line with U+FEFF first when the order runs
    // backwards.
    const std::string last = "a\n" + feff + "z\n";
    const lineops::Ordering reversed{lineops::LineOrder::Alphabetical, true};
    // In the marked cases the first mark belongs to the file and the second to the line. A marked
    // source gives its mark to the output, even when each line is subtracted and nothing else is
    // left; the mark of a list is dropped before its lines are compared, so kBom + feff + "a"
    // removes the line feff + "a".
    const struct {
        const char* name;
        const char* locale;
        lineops::LineOperation operation;
        lineops::Ordering ordering;
        std::string source;
        std::string list;
        bool subtract;
        std::string expected;
    } cases[] = {
        {"dedupe, common", "en_US", lineops::deduplicate, {}, text, text, false, feff + "a\nx\n"},
        {"dedupe, subtracting the same", "en_US", lineops::deduplicate, {}, text, text, true, ""},
        {"dedupe, subtracting another", "en_US", lineops::deduplicate, {}, text, "y\n", true, feff + "a\nx\n"},
        {"count, common", "en_US", lineops::countDupes, {}, text, text, false, feff + "a: 1\nx: 1\n"},
        {"sort, common", "en_US", lineops::sortOnly, {}, twice, text, false, feff + "a\n" + feff + "a\nx\n"},
        {"sort, C", "C", lineops::sortOnly, {}, text, text, false, feff + "a\nx\n"},
        {"sort reversed", "en_US", lineops::sortOnly, reversed, last, last, false, feff + "z\na\n"},
        {"dedupe reversed subtracting another, C", "C", lineops::deduplicate, reversed, last, "y\n", true,
         feff + "z\na\n"},
        {"a marked source", "en_US", lineops::deduplicate, {}, kBom + text, text, false, kBom + feff + "a\nx\n"},
        {"a marked source subtracting the same", "C", lineops::sortOnly, reversed, kBom + text, text, true, kBom},
        {"a marked list", "en_US", lineops::deduplicate, {}, text, kBom + feff + "a\n", true, "x\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        brimseltest::writeFile(source, c.source);
        brimseltest::writeFile(list, c.list);
        // Made for each case, since the locale is part of the case; this test has no fixture to
        // supply a collation.
        lineops::LineCollation collation({c.locale, "UTF-8"});
        lineops::OperationOptions options;
        // Fixed, because the expected texts are written out with plain LF.
        options.lineBreak = lineops::LineBreak::Lf;
        options.ordering = c.ordering;
        (c.subtract ? options.selection.subtract : options.selection.common) = {list};
        options.temporaryFolder = temporaries.path();
        // Two workers, with budgets of 1 and 256 bytes, tiny even beside these sources of a few
        // lines.
        expectEveryWayWrites(c.expected, options, inMemoryAndThroughRuns(2, {1, 256}),
                             {{"the output", fromFile(c.operation, source, output, collation)}});
    }
    EXPECT_TRUE(brimseltest::entriesOf(temporaries.path()).empty());
}

// Runs each TEST_P above once for each of the model settings, with nameOf giving the test names;
// SelectionTest stands outside and runs once.
INSTANTIATE_TEST_SUITE_P(Settings, SelectionModelTest, ::testing::ValuesIn(modelSettings()), nameOf);

} // namespace
