// SPDX-License-Identifier: GPL-3.0-or-later
// The one k-way merge: every record of every input once, in order, equal
// records in the order of their inputs' numbers (and each input's own
// order), whether the order is a "less" or a three-way comparison; and
// with the latter, the inputs at a record equal to the least taken
// together in the order of their numbers.
#include "parallel/kwaymerge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <compare>
#include <cstddef>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using lineops::detail::KWayMerge;

using Inputs = std::vector<std::vector<int>>;
// A record as it left the merge: its input and its place there.
using Taken = std::pair<std::size_t, std::size_t>;

// Every record in order, equal ones by input and then by place: a stable
// sort of the inputs laid one after another.
std::vector<Taken> expectedOrder(const Inputs& inputs)
{
    std::vector<std::pair<int, Taken>> all;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        for (std::size_t p = 0; p < inputs[i].size(); ++p)
            all.push_back({inputs[i][p], {i, p}});
    }
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Taken> order;
    for (const auto& record : all)
        order.push_back(record.second);
    return order;
}

// Merges one record at a time with `order` over the cursors `at`.
template <typename Order>
std::vector<Taken> mergedOneByOne(const Inputs& inputs, std::vector<std::size_t>& at, Order order)
{
    KWayMerge merge(inputs.size(), order);
    merge.start([&](std::size_t i) { return !inputs[i].empty(); });
    std::vector<Taken> taken;
    while (!merge.empty()) {
        const std::size_t i = merge.top();
        taken.push_back({i, at[i]});
        merge.replaceTop(++at[i] < inputs[i].size());
    }
    return taken;
}

std::string describe(const Inputs& inputs)
{
    return ::testing::PrintToString(inputs);
}

const std::vector<Inputs>& tableOfInputs()
{
    static const std::vector<Inputs> table = {
        {},                                                             // no inputs
        {{}},                                                           // one, empty
        {{}, {}, {}},                                                   // all empty
        {{4}},                                                          // one record
        {{1, 2, 3, 5, 8}},                                              // one input
        {{}, {1, 3}, {}},                                               // one of three holds records
        {{1, 4, 7}, {2, 5, 8}, {3, 6, 9}},                              // interleaved
        {{5, 6}, {1, 2}, {3, 4}},                                       // whole inputs in turn
        {{1, 1, 2}, {1, 2, 2}, {2}},                                    // ties, within and across inputs
        {{7, 7, 7}, {7}, {7, 7}, {}, {7, 7, 7, 7}},                     // all equal
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {5}, {}, {0, 11}, {3, 3, 3}}, // lengths that differ
        {{2}, {1}},                                                     // two inputs, the second first
        {{1}, {1}},                                                     // two equal
        {{3}, {3}, {2}, {2}, {1}, {1}, {0}},                            // pairs of ties, an odd number of inputs
    };
    return table;
}

// Random inputs of a few keys (so that many tie), of up to 40 inputs (not
// only powers of two) and of lengths 0 to 30.
Inputs randomInputs(std::mt19937& random)
{
    Inputs inputs(std::uniform_int_distribution<std::size_t>(0, 40)(random));
    std::uniform_int_distribution<int> key(0, 9);
    std::uniform_int_distribution<std::size_t> length(0, 30);
    for (std::vector<int>& input : inputs) {
        input.resize(length(random));
        for (int& record : input)
            record = key(random);
        std::sort(input.begin(), input.end());
    }
    return inputs;
}

std::vector<Inputs> allInputs()
{
    std::vector<Inputs> all = tableOfInputs();
    std::mt19937 random(41);
    for (int i = 0; i < 300; ++i)
        all.push_back(randomInputs(random));
    // Many inputs, one record each, all equal but the last.
    all.push_back(Inputs(100, std::vector<int>{1}));
    all.back().back() = {0};
    return all;
}

TEST(KWayMergeTest, MergesEveryRecordInOrderEqualOnesByInput)
{
    for (const Inputs& inputs : allInputs()) {
        const std::vector<Taken> expected = expectedOrder(inputs);
        std::vector<std::size_t> at(inputs.size(), 0);
        EXPECT_EQ(expected,
                  mergedOneByOne(inputs, at,
                                 [&](std::size_t a, std::size_t b) { return inputs[a][at[a]] < inputs[b][at[b]]; }))
            << "less, " << describe(inputs);
        std::fill(at.begin(), at.end(), 0);
        EXPECT_EQ(expected,
                  mergedOneByOne(inputs, at,
                                 [&](std::size_t a, std::size_t b) { return inputs[a][at[a]] <=> inputs[b][at[b]]; }))
            << "three-way, " << describe(inputs);
        std::fill(at.begin(), at.end(), 0);
        EXPECT_EQ(expected,
                  mergedOneByOne(inputs, at,
                                 [&](std::size_t a, std::size_t b) { return inputs[a][at[a]] - inputs[b][at[b]]; }))
            << "int, " << describe(inputs);
    }
}

// As runs are merged: the inputs at the least record leave together, in
// the order of their numbers, and are put back together (or one by one)
// after their cursors moved on.
TEST(KWayMergeTest, TakesTheInputsAtTheLeastRecordTogether)
{
    for (const Inputs& inputs : allInputs()) {
        // Each input at most once at a key, as runs hold each group once.
        Inputs distinct = inputs;
        for (std::vector<int>& input : distinct)
            input.erase(std::unique(input.begin(), input.end()), input.end());

        std::vector<std::vector<std::size_t>> expected;
        std::vector<std::size_t> at(distinct.size(), 0);
        for (;;) {
            std::vector<std::size_t> least;
            for (std::size_t i = 0; i < distinct.size(); ++i) {
                if (at[i] == distinct[i].size())
                    continue;
                if (!least.empty() && distinct[i][at[i]] < distinct[least[0]][at[least[0]]])
                    least.clear();
                if (least.empty() || distinct[i][at[i]] == distinct[least[0]][at[least[0]]])
                    least.push_back(i);
            }
            if (least.empty())
                break;
            expected.push_back(least);
            for (const std::size_t i : least)
                ++at[i];
        }

        for (const bool oneByOne : {false, true}) {
            std::fill(at.begin(), at.end(), 0);
            KWayMerge merge(distinct.size(),
                            [&](std::size_t a, std::size_t b) { return distinct[a][at[a]] <=> distinct[b][at[b]]; });
            merge.start([&](std::size_t i) { return !distinct[i].empty(); });
            std::vector<std::vector<std::size_t>> groups;
            std::vector<std::size_t> taken;
            while (!merge.empty()) {
                merge.takeEqual(taken);
                groups.push_back(taken);
                if (oneByOne) {
                    // In the reverse order: any order will do.
                    for (auto i = taken.rbegin(); i != taken.rend(); ++i)
                        merge.putBack(*i, ++at[*i] < distinct[*i].size());
                } else {
                    merge.putBack(taken, [&](std::size_t i) { return ++at[i] < distinct[i].size(); });
                }
            }
            EXPECT_EQ(expected, groups) << (oneByOne ? "one by one, " : "together, ") << describe(distinct);
        }
    }
}

} // namespace
