// SPDX-License-Identifier: GPL-3.0-or-later
// merge-bench [DIVISOR]: the one k-way merge (lineops/src/parallel/
// kwaymerge.h) against the binary heap of a pop and a push, merging 8
// million numbers parted among 2 to 256 sorted inputs, each number at most
// once an input and below 8 million / DIVISOR (default 4; a larger one,
// more inputs at each number): a record at a time, and the inputs at the
// least record taken together as runs are merged. The best of five, in
// nanoseconds a record; run it on one core (taskset -c N).
#include "parallel/kwaymerge.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

using lineops::detail::KWayMerge;
using Clock = std::chrono::steady_clock;
using Inputs = std::vector<std::vector<std::uint64_t>>;

// Records drawn for all inputs together, before repeats within an input are dropped; the count
// that the times are divided by is therefore taken afresh once the inputs are built.
constexpr std::size_t kRecords = 8'000'000;

double seconds(Clock::time_point from)
{
    return std::chrono::duration<double>(Clock::now() - from).count();
}

} // namespace

// For each number of inputs, builds sorted inputs once, then in five rounds runs four merges over
// them: heap and tree a record at a time, then heap and tree with equal records taken together.
// Every merge walks the inputs through the positions in `at`, which its comparator reads by
// reference, so these are set to zero before each one.
int main(int argc, char** argv)
{
    const std::uint64_t divisor = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 4;
    for (const std::size_t k : {2, 4, 8, 16, 64, 256}) {
        // Seeding with k gives the same inputs on every run with the same divisor.
        std::mt19937_64 random(k);
        Inputs inputs(k);
        for (std::vector<std::uint64_t>& input : inputs) {
            input.resize(kRecords / k);
            // With the default divisor the numbers run from 0 to 1,999,999. The floor of 1 keeps
            // the modulus above zero when the divisor exceeds kRecords.
            for (std::uint64_t& number : input)
                number = random() % std::max<std::uint64_t>(kRecords / divisor, 1);
            std::sort(input.begin(), input.end());
            // Makes each input strictly increasing, so an input stepped on after a number can't
            // come up again at that number.
            input.erase(std::unique(input.begin(), input.end()), input.end());
        }
        std::size_t records = 0;
        for (const std::vector<std::uint64_t>& input : inputs)
            records += input.size();
        std::vector<std::size_t> at(k);
        // Weighted by input and printed in part at the end, so the merged records are put to use.
        std::uint64_t sum = 0;
        std::size_t groups = 0;
        double best[4] = {1e9, 1e9, 1e9, 1e9};
        for (int round = 0; round < 5; ++round) {
            // The standard heap keeps its largest element in front, so the inverted order brings
            // the least number there. On a tie the lower input wins: with inputs 0 and 3 both at
            // 7, 0 comes first.
            const auto greater = [&](std::size_t a, std::size_t b) {
                const std::uint64_t x = inputs[a][at[a]];
                const std::uint64_t y = inputs[b][at[b]];
                return x != y ? x > y : a > b;
            };
            std::fill(at.begin(), at.end(), 0);
            Clock::time_point start = Clock::now();
            {
                std::vector<std::size_t> heap;
                for (std::size_t r = 0; r < k; ++r) {
                    if (!inputs[r].empty())
                        heap.push_back(r);
                }
                std::make_heap(heap.begin(), heap.end(), greater);
                while (!heap.empty()) {
                    // Moves the least input to the back, outside the heap proper. Only then may
                    // its position change, since the comparator would otherwise see the heap's
                    // order shift beneath it.
                    std::pop_heap(heap.begin(), heap.end(), greater);
                    const std::size_t r = heap.back();
                    sum += inputs[r][at[r]] * (r + 1);
                    if (++at[r] < inputs[r].size())
                        std::push_heap(heap.begin(), heap.end(), greater);
                    else
                        heap.pop_back();
                }
            }
            best[0] = std::min(best[0], seconds(start));

            std::fill(at.begin(), at.end(), 0);
            start = Clock::now();
            {
                KWayMerge merge(k, [&](std::size_t a, std::size_t b) { return inputs[a][at[a]] < inputs[b][at[b]]; });
                merge.start([&](std::size_t r) { return !inputs[r].empty(); });
                while (!merge.empty()) {
                    const std::size_t r = merge.top();
                    sum += inputs[r][at[r]] * (r + 1);
                    // The argument steps the input on before the call, so the top's number has to
                    // be read first; false means that the input has run out.
                    merge.replaceTop(++at[r] < inputs[r].size());
                }
            }
            best[1] = std::min(best[1], seconds(start));

            std::fill(at.begin(), at.end(), 0);
            start = Clock::now();
            {
                std::vector<std::size_t> heap;
                std::vector<std::size_t> equal;
                for (std::size_t r = 0; r < k; ++r) {
                    if (!inputs[r].empty())
                        heap.push_back(r);
                }
                std::make_heap(heap.begin(), heap.end(), greater);
                while (!heap.empty()) {
                    equal.clear();
                    std::pop_heap(heap.begin(), heap.end(), greater);
                    equal.push_back(heap.back());
                    heap.pop_back();
                    // No position moves while the group is gathered, so equal[0] still points at
                    // the number that the others are compared with.
                    while (!heap.empty() && inputs[heap.front()][at[heap.front()]] == inputs[equal[0]][at[equal[0]]]) {
                        std::pop_heap(heap.begin(), heap.end(), greater);
                        equal.push_back(heap.back());
                        heap.pop_back();
                    }
                    std::sort(equal.begin(), equal.end());
                    for (const std::size_t r : equal)
                        sum += inputs[r][at[r]] * (r + 1);
                    // Each input is stepped on while it is out of the heap, and goes back only if
                    // it has records left.
                    for (const std::size_t r : equal) {
                        if (++at[r] < inputs[r].size()) {
                            heap.push_back(r);
                            std::push_heap(heap.begin(), heap.end(), greater);
                        }
                    }
                }
            }
            best[2] = std::min(best[2], seconds(start));

            std::fill(at.begin(), at.end(), 0);
            // Reset each round, unlike sum, so it ends as the number of distinct values in one
            // merge.
            groups = 0;
            start = Clock::now();
            {
                // A three-way result tells equal from less in one comparison.
                KWayMerge merge(k, [&](std::size_t a, std::size_t b) -> int {
                    const std::uint64_t x = inputs[a][at[a]];
                    const std::uint64_t y = inputs[b][at[b]];
                    return x < y ? -1 : x > y ? 1 : 0;
                });
                merge.start([&](std::size_t r) { return !inputs[r].empty(); });
                std::vector<std::size_t> equal;
                while (!merge.empty()) {
                    merge.takeEqual(equal);
                    ++groups;
                    for (const std::size_t r : equal)
                        sum += inputs[r][at[r]] * (r + 1);
                    // The test also steps the input on, so it relies on being called once for each
                    // input taken.
                    merge.putBack(equal, [&](std::size_t r) { return ++at[r] < inputs[r].size(); });
                }
            }
            best[3] = std::min(best[3], seconds(start));
        }
        // Turns seconds for a whole merge into nanoseconds a record: 0.05 s over 5 million records
        // is 0.05 * 200 = 10 ns.
        const double perRecord = 1e9 / static_cast<double>(records);
        // Records divided by groups is the mean number of inputs that share a number: inputs {1,
        // 3} and {3, 5} hold 4 records in 3 groups, about 1.3.
        std::printf("%3zu inputs, %zu records, %.1f an input at a number: a record at a time, heap %.1f ns, tree "
                    "%.1f ns; taken together, heap %.1f ns, tree %.1f ns (%u)\n",
                    k, records, static_cast<double>(records) / static_cast<double>(groups), best[0] * perRecord,
                    best[1] * perRecord, best[2] * perRecord, best[3] * perRecord, static_cast<unsigned>(sum & 1));
    }
}
