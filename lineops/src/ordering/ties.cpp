// SPDX-License-Identifier: GPL-3.0-or-later
#include "ordering/ties.h"

#include "grouping/foldedblocks.h"
#include "grouping/groups.h"
#include "lineops/bigmemory.h"
#include "lineops/collation.h"
#include "parallel/executor.h"
#include "parallel/kwaymerge.h"
#include "text/unicodetext.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace lineops::detail {

namespace {

// By the whole keys, then the folded code points; lines with one folded
// form (distinct only when grouped by their bytes) by their own code points.
bool tiedLess(const TiedItem& a, const TiedItem& b, LineCollation& collation)
{
    const int byFolded = collation.compareFolded(a.folded, b.folded);
    return byFolded != 0 ? byFolded < 0 : collation.compareExact(a.line, b.line) < 0;
}

// Orders tied items as tiedLess does, each item's key made once: the key of
// what follows the start all the items share, cut where their rests' keys
// order them as their whole keys do (numbers by value part lines of one
// address at their digits, where a comparison would make two keys each time).
void sortByRestKeys(BigVector<TiedItem>::iterator first, BigVector<TiedItem>::iterator last, LineCollation& collation,
                    RestKeys& keys)
{
    if (last - first < 2)
        return;
    std::size_t shared = first->folded.size();
    for (auto item = first + 1; item != last; ++item)
        shared = std::min(shared, unicodetext::commonStart(first->folded, item->folded));
    std::size_t cut = shared;
    for (auto item = first; item != last && cut > 0; ++item)
        cut = std::min(cut, collation.restKeyStart(item->folded, shared));
    keys.bytes.clear();
    keys.ends.clear();
    for (auto item = first; item != last; ++item) {
        collation.appendSortKey(item->folded.substr(cut), keys.bytes);
        keys.ends.push_back(keys.bytes.size());
    }
    std::size_t start = 0;
    for (std::size_t i = 0; i < keys.ends.size(); ++i) {
        first[static_cast<std::ptrdiff_t>(i)].restKey =
            std::string_view(keys.bytes).substr(start, keys.ends[i] - start);
        start = keys.ends[i];
    }
    std::sort(first, last, [&](const TiedItem& a, const TiedItem& b) {
        if (const int byKey = a.restKey.compare(b.restKey); byKey != 0)
            return byKey < 0;
        if (const int byForm = a.folded.compare(b.folded); byForm != 0)
            return byForm < 0;
        return collation.compareExact(a.line, b.line) < 0;
    });
}

// Orders tied items as tiedLess does, by the primary places of their
// characters eight at a time from `at` while every item's characters there
// have places: most addresses and paths that share a start then part
// without asking ICU. The items' characters before `at` weigh alike.
void sortByPlaces(BigVector<TiedItem>::iterator first, BigVector<TiedItem>::iterator last, std::size_t at,
                  LineCollation& collation, RestKeys& keys, int depth = 0)
{
    // Deep enough for the lines seen in practice; a few long lines alike
    // for hundreds of characters are left to ICU.
    constexpr int kMostDepth = 32;
    if (last - first < 2)
        return;
    const auto takePlaces = [&] {
        for (auto item = first; item != last; ++item) {
            const std::optional<std::uint64_t> places = collation.primaryPlaces(item->folded, at);
            if (!places)
                return false;
            item->places = *places;
        }
        return true;
    };
    if (depth == kMostDepth || !takePlaces()) {
        sortByRestKeys(first, last, collation, keys);
        return;
    }
    std::sort(first, last, [](const TiedItem& a, const TiedItem& b) { return a.places < b.places; });
    for (auto run = first; run != last;) {
        auto next = run + 1;
        while (next != last && next->places == run->places)
            ++next;
        // Items that end within these characters with places alike weigh
        // alike as a whole: their secondary weights and code points decide.
        if ((run->places & 0xFF) == 0)
            sortByRestKeys(run, next, collation, keys);
        else
            sortByPlaces(run, next, at + 8, collation, keys, depth + 1);
        run = next;
    }
}

// Puts the items of a run of tied items into `room.tied` with their folded
// forms, in the order of their whole keys, then of their folded code
// points.
void sortTied(std::string_view text, const BigVector<Group>& groups, const SortItem* first, const SortItem* last,
              LineCollation& collation, TiedRoom& room)
{
    BigVector<std::size_t>& ends = room.ends;
    BigVector<char>& forms = room.forms;
    ends.clear();
    ends.reserve(static_cast<std::size_t>(last - first));
    std::size_t used = 0;
    std::string storage;
    // The items are in key order, their groups and lines all over memory:
    // each group is fetched well ahead of its line, its line a little ahead
    // (distances: bench/HISTORY.md, step 19).
    constexpr std::ptrdiff_t kGroupsAhead = 16;
    constexpr std::ptrdiff_t kLinesAhead = 8;
    for (const SortItem* item = first; item != last; ++item) {
        if (last - item > kGroupsAhead)
            __builtin_prefetch(&groups[item[kGroupsAhead].group]);
        if (last - item > kLinesAhead)
            __builtin_prefetch(text.data() + groups[item[kLinesAhead].group].offset);
        const std::string_view folded =
            collation.fold(text.substr(groups[item->group].offset, groups[item->group].length), storage);
        // An empty line's form has no bytes, and the forms may have no room yet.
        if (!folded.empty()) {
            std::memcpy(roomFor(forms, used, folded.size()), folded.data(), folded.size());
            used += folded.size();
        }
        ends.push_back(used);
    }
    const std::string_view allForms(forms.data(), used);
    BigVector<TiedItem>& tied = room.tied;
    tied.clear();
    tied.reserve(ends.size());
    std::size_t start = 0;
    for (std::size_t i = 0; i < ends.size(); ++i) {
        const Group& group = groups[first[i].group];
        tied.push_back(
            {allForms.substr(start, ends[i] - start), text.substr(group.offset, group.length), first[i], 0, {}});
        start = ends[i];
    }
    // The forms share at least the start they share with the first.
    std::size_t shared = tied.empty() ? 0 : tied.front().folded.size();
    for (const TiedItem& item : tied)
        shared = std::min(shared, unicodetext::commonStart(tied.front().folded, item.folded));
    sortByPlaces(tied.begin(), tied.end(), shared, collation, room.restKeys);
}

} // namespace

void orderTiedRun(std::string_view text, const BigVector<Group>& groups, SortItem* first, SortItem* last,
                  LineCollation& collation, TiedRoom& room)
{
    sortTied(text, groups, first, last, collation, room);
    const BigVector<TiedItem>& tied = room.tied;
    for (std::size_t i = 0; i < tied.size(); ++i)
        first[i] = tied[i].item;
}

void orderLongTiedRun(std::string_view text, const BigVector<Group>& groups, SortItem* first, SortItem* last,
                      unsigned workers, const CollationOf& collationOf)
{
    const std::ptrdiff_t size = last - first;
    const auto boundary = [&](unsigned part) { return first + size * part / workers; };
    std::vector<TiedRoom> rooms(workers);
    inParallel(workers, [&](unsigned worker) {
        sortTied(text, groups, boundary(worker), boundary(worker + 1), collationOf(worker), rooms[worker]);
    });
    // cuts[stretch][part]: where the part's items of that stretch begin; a
    // few binary searches, made here.
    std::vector<std::vector<std::size_t>> cuts(workers + 1, std::vector<std::size_t>(workers, 0));
    for (unsigned part = 0; part < workers; ++part)
        cuts[workers][part] = rooms[part].tied.size();
    LineCollation& collation = collationOf(0);
    for (unsigned stretch = 1; stretch < workers; ++stretch) {
        for (unsigned part = 0; part < workers; ++part) {
            const TiedItem& splitter = rooms[0].tied[rooms[0].tied.size() * stretch / workers];
            const auto at =
                std::lower_bound(rooms[part].tied.begin(), rooms[part].tied.end(), splitter,
                                 [&](const TiedItem& a, const TiedItem& b) { return tiedLess(a, b, collation); });
            cuts[stretch][part] = static_cast<std::size_t>(at - rooms[part].tied.begin());
        }
    }
    inParallel(workers, [&](unsigned worker) {
        LineCollation& own = collationOf(worker);
        std::vector<std::size_t> taken = cuts[worker];
        const std::vector<std::size_t>& ends = cuts[worker + 1];
        SortItem* out = first;
        for (unsigned part = 0; part < workers; ++part)
            out += taken[part];
        // The next item of each part merged; no two items tie.
        KWayMerge merge(workers, [&](std::size_t a, std::size_t b) {
            return tiedLess(rooms[a].tied[taken[a]], rooms[b].tied[taken[b]], own);
        });
        merge.start([&](std::size_t part) { return taken[part] < ends[part]; });
        while (!merge.empty()) {
            const std::size_t part = merge.top();
            *out++ = rooms[part].tied[taken[part]++].item;
            merge.replaceTop(taken[part] < ends[part]);
        }
    });
}

void orderTiedRuns(std::string_view text, const BigVector<Group>& groups, SortItem* first, SortItem* last,
                   LineCollation& collation, std::vector<std::pair<SortItem*, SortItem*>>* longRuns)
{
    TiedRoom room;
    for (SortItem* run = first; run != last;) {
        SortItem* next = run + 1;
        while (next != last && prefixEqual(*run, *next))
            ++next;
        if (longRuns != nullptr && next - run >= kLongTiedRun)
            longRuns->emplace_back(run, next);
        else if (next - run > 1)
            orderTiedRun(text, groups, run, next, collation, room);
        run = next;
    }
}

} // namespace lineops::detail
