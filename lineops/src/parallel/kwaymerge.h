// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

// The one k-way merge of the line operations: sorted inputs (runs, buckets,
// the parts of a sort), each read through a cursor of the caller's, merged
// into one order.
namespace lineops::detail {

// Merges `inputs` inputs, numbered from 0, each a cursor of the caller's at
// its current record. `order(a, b)` compares the current records of inputs
// a and b (both holding one) and says either
//   - whether a's goes before b's (a bool), or
//   - how they compare (an int or an ordering: below, equal or above 0);
// the merge asks nothing else of the records. Equal records leave in the
// order of their inputs' numbers (the merge is stable), whichever form the
// order takes; with the second, the records equal to the least can be
// taken together (`takeEqual`), for merges that gather a key's records of
// every input.
//
// A tournament tree: the inputs are its leaves, each node holds the input
// that won among the leaves below it, so that replacing one input's record
// replays only the matches on its way to the root, one comparison each
// (log2 of the inputs), and a match between two equal records goes to the
// lower number, so that keeping equal records in order costs no comparison
// of the inputs' numbers. Against the binary heap of a pop and a push that
// the merges kept before (some log2 of the inputs and two or three
// comparisons more), merging 7 to 8 million numbers on one core of a
// 15-core machine took 23 ns a record against 39 ns at 16 inputs and 39
// against 61 ns at 64 (6 ns either way at 2); through runs on disk the
// operations take the same time within noise.
template <typename Order>
class KWayMerge {
    using Result = std::invoke_result_t<Order&, std::size_t, std::size_t>;
    static constexpr bool kThreeWay = !std::is_same_v<std::remove_cvref_t<Result>, bool>;

public:
    KWayMerge(std::size_t inputs, Order order)
        : m_inputs(inputs),
          m_order(std::move(order)),
          m_holds(inputs, 0),
          m_winners(2 * inputs, 0),
          m_tied(kThreeWay ? 2 * inputs : 0, 0),
          m_waiting(inputs, 0),
          m_levels(std::bit_width(inputs))
    {
        for (std::size_t input = 0; input < inputs; ++input)
            m_winners[inputs + input] = input;
    }

    // Starts the merge: holds(i), asked of each input in turn, says whether
    // input i has a record.
    template <typename Holds>
    void start(Holds&& holds)
    {
        for (std::size_t input = 0; input < m_inputs; ++input)
            m_holds[input] = holds(input) ? 1 : 0;
        for (std::size_t node = m_inputs; node-- > 1;)
            play(node);
    }

    // Whether no input holds a record any more.
    bool empty() const { return m_inputs == 0 || m_holds[top()] == 0; }

    // The input with the least record (of equal ones, the lowest number);
    // only while not empty().
    std::size_t top() const { return m_winners[1]; }

    // The top input's cursor has moved on: `holds` says whether it has a
    // record still.
    void replaceTop(bool holds) { putBack(top(), holds); }

    // The top input and every other whose record is equal to its record,
    // into `taken` in the order of their numbers: found by the matches
    // that tied, with no comparison. Each is then moved on by the caller
    // and all are put back together. Only with an order that tells equal
    // records (the second form).
    void takeEqual(std::vector<std::size_t>& taken)
    {
        static_assert(kThreeWay, "takeEqual needs an order that tells equal records");
        taken.clear();
        if ((m_tied[1] & kTiedBelow) == 0) {
            taken.push_back(top());
            return;
        }
        m_gathering.assign(1, 1);
        while (!m_gathering.empty()) {
            const std::size_t node = m_gathering.back();
            m_gathering.pop_back();
            // A winner with no equal record below it is the only one there.
            if ((m_tied[node] & kTiedBelow) == 0) {
                taken.push_back(m_winners[node]);
                continue;
            }
            const std::size_t left = 2 * node;
            const bool leftWon = m_winners[left] == m_winners[node];
            m_gathering.push_back(leftWon ? left : left + 1);
            if ((m_tied[node] & kTiedHere) != 0)
                m_gathering.push_back(leftWon ? left + 1 : left);
        }
        std::sort(taken.begin(), taken.end());
    }

    // The top input, its cursor moved on: `holds` says whether it has a
    // record still. (Or any input whose record changed.)
    void putBack(std::size_t input, bool holds)
    {
        m_holds[input] = holds ? 1 : 0;
        for (std::size_t node = (input + m_inputs) >> 1; node > 0; node >>= 1)
            play(node);
    }

    // The inputs taken, each moved on: holds(i), asked of each in turn,
    // says whether input i has a record still. A few (under four, or under
    // an eighth of the inputs) are put back one by one; more have the
    // matches above them replayed once each, those below first, which
    // takes fewer comparisons but the bookkeeping of the levels (none where
    // they are half the inputs: then every match is replayed). (Merging 5
    // to 8 million numbers of 64 inputs on one core of a 15-core machine:
    // 65 to 75 ns a record by a heap, and as much either way at groups of
    // 8; at groups of 4, 69 ns one by one and 76 ns by levels; at groups of
    // 40, 43 ns and 37 ns.)
    template <typename Holds>
    void putBack(const std::vector<std::size_t>& inputs, Holds&& holds)
    {
        if (8 * inputs.size() < m_inputs || inputs.size() < 4) {
            for (const std::size_t input : inputs)
                putBack(input, holds(input));
            return;
        }
        if (2 * inputs.size() >= m_inputs) {
            // The matches above half the inputs or more are most of them.
            for (const std::size_t input : inputs)
                m_holds[input] = holds(input) ? 1 : 0;
            for (std::size_t node = m_inputs; node-- > 1;)
                play(node);
            return;
        }
        for (const std::size_t input : inputs) {
            m_holds[input] = holds(input) ? 1 : 0;
            for (std::size_t node = (input + m_inputs) >> 1; node > 0 && m_waiting[node] == 0; node >>= 1) {
                m_waiting[node] = 1;
                m_levels[std::bit_width(node) - 1].push_back(node);
            }
        }
        // A node's children lie a level below it.
        for (std::size_t level = m_levels.size(); level-- > 0;) {
            for (const std::size_t node : m_levels[level]) {
                m_waiting[node] = 0;
                play(node);
            }
            m_levels[level].clear();
        }
    }

private:
    // Plays the match of a node between the winners of its two children.
    void play(std::size_t node)
    {
        const std::size_t left = 2 * node;
        std::size_t a = m_winners[left];
        std::size_t b = m_winners[left + 1];
        if constexpr (kThreeWay) {
            bool tied = false;
            bool aWins;
            if (m_holds[a] == 0 || m_holds[b] == 0) {
                aWins = m_holds[a] != 0;
            } else {
                const auto comparison = m_order(a, b);
                tied = comparison == 0;
                aWins = comparison < 0 || (tied && a < b);
            }
            m_winners[node] = aWins ? a : b;
            m_tied[node] = static_cast<std::uint8_t>((tied ? kTiedHere | kTiedBelow : 0) |
                                                     (m_tied[aWins ? left : left + 1] & kTiedBelow));
        } else {
            // The lower number wins a tie, so only the higher one's record
            // is asked whether it goes first.
            if (b < a)
                std::swap(a, b);
            if (m_holds[a] == 0)
                m_winners[node] = b;
            else
                m_winners[node] = m_holds[b] != 0 && m_order(b, a) ? b : a;
        }
    }

    std::size_t m_inputs;
    Order m_order;
    // Whether each input holds a record.
    std::vector<std::uint8_t> m_holds;
    // The input that won at each node: the root is node 1 (0 is unused;
    // with one input the root is its leaf), a node's children are 2 * node
    // and 2 * node + 1, and the leaves, each its own input, lie at
    // m_inputs ... 2 * m_inputs - 1 (for any number of inputs, every node
    // below m_inputs has two children and one root above it).
    std::vector<std::size_t> m_winners;
    // Of each node: whether its match tied, and whether its winner has an
    // equal record among the leaves below it (at the root: whether another
    // input is at the least record). Never at a leaf.
    static constexpr std::uint8_t kTiedHere = 1;
    static constexpr std::uint8_t kTiedBelow = 2;
    std::vector<std::uint8_t> m_tied;
    // Room of takeEqual() and of putting several inputs back.
    std::vector<std::size_t> m_gathering;
    std::vector<std::uint8_t> m_waiting;
    std::vector<std::vector<std::size_t>> m_levels;
};

} // namespace lineops::detail
