// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

// The one k-way merge of the line operations: sorted inputs (runs, buckets,
// the parts of a sort), each read through a cursor of the caller's, merged
// into one order. Every merge of the ways takes its records through it.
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
// of the inputs' numbers.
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
          m_tied(kThreeWay ? 2 * inputs : 0, 0)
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

    // Takes the top input and every other whose record is equal to its
    // record into `taken`, in the order of their numbers; they are out of
    // the merge until each is put back. Only with an order that says
    // equality (the second form).
    void takeEqual(std::vector<std::size_t>& taken)
    {
        static_assert(kThreeWay, "takeEqual needs an order that tells equal records");
        taken.clear();
        taken.push_back(top());
        while (m_tied[1] != 0) {
            putBack(top(), false);
            taken.push_back(top());
        }
    }

    // Input `input`, taken or holding a record of its own, now holds one or
    // (`holds` false) none.
    void putBack(std::size_t input, bool holds)
    {
        m_holds[input] = holds ? 1 : 0;
        for (std::size_t node = (input + m_inputs) >> 1; node > 0; node >>= 1)
            play(node);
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
            m_tied[node] = (tied || m_tied[aWins ? left : left + 1] != 0) ? 1 : 0;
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
    // Whether a node's winner has an equal record among the leaves below
    // it (never at a leaf): a record equal to the least is then left at the
    // root.
    std::vector<std::uint8_t> m_tied;
};

} // namespace lineops::detail
