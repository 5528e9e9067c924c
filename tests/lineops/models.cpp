// SPDX-License-Identifier: GPL-3.0-or-later
#include "models.h"

#include "testsupport.h"

#include <algorithm>
#include <cctype>
#include <csignal>
#include <map>
#include <thread>

#include <unistd.h>

namespace brimseltest {

using namespace std::string_literals;
using lineops::Duplicates;

namespace {

// Scans the whole list for each question. ExactBytes compares raw bytes, and any other equality
// asks the collation, so the same list can give different answers under the two.
bool inList(const std::vector<std::string>& list, const std::string& line, lineops::Equality equality,
            lineops::LineCollation& collation)
{
    return std::any_of(list.begin(), list.end(), [&](const std::string& listed) {
        return equality == lineops::Equality::ExactBytes ? listed == line : collation.equal(listed, line);
    });
}

// First occurrences of the lines that `identity` makes the same, in the
// source's order.
Listing inFirstOccurrenceOrderOf(const std::vector<std::string>& source,
                                 const std::function<std::string(const std::string&)>& identity)
{
    // The two vectors of a Listing run in parallel: occurrences[i] belongs to lines[i], so every
    // push or reorder has to touch both.
    Listing listing;
    std::map<std::string, std::size_t> groupOf;
    for (const auto& line : source) {
        // The size taken here is the index the line will get if its key is new. For a known key
        // emplace leaves the map alone and returns the group's first index. With the line as its
        // own key, "a", "b", "a" gives lines "a", "b" with occurrences 2 and 1.
        const auto [group, added] = groupOf.emplace(identity(line), listing.lines.size());
        if (added) {
            listing.lines.push_back(line);
            listing.occurrences.push_back(1);
        } else {
            ++listing.occurrences[group->second];
        }
    }
    return listing;
}

// `listing` in a stable sort by `before`, which compares the places of two
// of its lines.
Listing stablySorted(const Listing& listing, const std::function<bool(std::size_t, std::size_t)>& before)
{
    // Places are sorted instead of lines, so one permutation can be applied to both vectors. The
    // source listing stays untouched meanwhile, which lets `before` look lines up by their old
    // places.
    std::vector<std::size_t> order(listing.lines.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), before);
    Listing sorted;
    for (const std::size_t i : order) {
        sorted.lines.push_back(listing.lines[i]);
        sorted.occurrences.push_back(listing.occurrences[i]);
    }
    return sorted;
}

} // namespace

// CR, LF and CR LF each end one line, and a break at the very end adds no empty line after it.
// "a\r\n\nb" gives "a", "" and "b"; "a\n" gives just "a"; an empty text gives no lines.
Split splitByTheRules(std::string_view text)
{
    Split split;
    // Only a mark at the very start is taken off. It is remembered in the split so that outputOf
    // can put it back.
    if (text.substr(0, 3) == kBom) {
        split.byteOrderMark = true;
        text.remove_prefix(3);
    }
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t j = i;
        while (j < text.size() && text[j] != '\r' && text[j] != '\n')
            ++j;
        split.lines.emplace_back(text.substr(i, j - i));
        // CR is tested before LF, so CR LF is passed in one step as a single break. LF followed by
        // CR stays two breaks with an empty line between them.
        if (j < text.size() && text[j] == '\r')
            ++j;
        if (j < text.size() && text[j] == '\n')
            ++j;
        i = j;
    }
    return split;
}

// With Ignored, each group is shown by its first occurrence and carries its count. With any other
// policy every line is kept with a count of 1.
Listing sortedByModel(const std::vector<std::string>& source, Duplicates policy, lineops::LineCollation& collation)
{
    Listing result;
    if (policy == Duplicates::Ignored) {
        result = inFirstOccurrenceOrder(source, collation);
        // The comparison reads `result` by reference. That works because stablySorted builds a new
        // listing and does not reorder the one it is given.
        return stablySorted(result, [&](std::size_t a, std::size_t b) {
            return collation.compare(result.lines[a], result.lines[b]) < 0;
        });
    }
    // The source is loaded backwards, so the stable sort leaves lines that compare equal with the
    // last one first. If the collation ranks "a" and "A" equal, the source "a", "A" comes out as
    // "A", "a".
    result.lines.assign(source.rbegin(), source.rend());
    std::stable_sort(result.lines.begin(), result.lines.end(),
                     [&](const std::string& a, const std::string& b) { return collation.compare(a, b) < 0; });
    result.occurrences.assign(result.lines.size(), 1);
    return result;
}

// Copies the list's lines into strings of its own, so that results and models can be compared as
// the same type.
Listing listingOf(const lineops::SortedLineList& list)
{
    Listing listing;
    for (std::uint64_t i = 0; i < list.count(); ++i) {
        listing.lines.emplace_back(list.lineAt(i));
        listing.occurrences.push_back(list.occurrencesAt(i));
    }
    return listing;
}

// The line end follows every line, the last one included, and an empty listing gives an empty
// string. With counts, a line "a" seen three times is written as "a: 3".
std::string joined(const Listing& listing, bool withCounts, std::string_view lineEnd)
{
    std::string out;
    for (std::size_t i = 0; i < listing.lines.size(); ++i) {
        out += listing.lines[i];
        if (withCounts)
            out += ": " + std::to_string(listing.occurrences[i]);
        out += lineEnd;
    }
    return out;
}

// Lines are ended with CR LF whatever breaks the source used, and only the byte order mark is
// carried over. The source "b\na" with the listing "a", "b" gives "a\r\nb\r\n".
std::string outputOf(const Split& split, const Listing& listing, bool withCounts)
{
    return (split.byteOrderMark ? kBom : "") + joined(listing, withCounts, "\r\n");
}

// Asks collation.equal about each line and the first line of each group so far, with no folding or
// keys of its own. The cost grows with lines times groups, which is why largeModelFor takes the
// folding variant instead.
Listing inFirstOccurrenceOrder(const std::vector<std::string>& source, lineops::LineCollation& collation)
{
    Listing listing;
    for (const auto& line : source) {
        const auto group = std::find_if(listing.lines.begin(), listing.lines.end(),
                                        [&](const std::string& kept) { return collation.equal(kept, line); });
        if (group == listing.lines.end()) {
            listing.lines.push_back(line);
            listing.occurrences.push_back(1);
        } else {
            ++listing.occurrences[static_cast<std::size_t>(group - listing.lines.begin())];
        }
    }
    return listing;
}

// Highest count first. The sort is stable, so equal counts keep the order they came in: "a", "b",
// "c" with counts 1, 3, 3 become "b", "c", "a".
Listing byCount(Listing alphabetical)
{
    return stablySorted(alphabetical, [&](std::size_t a, std::size_t b) {
        return alphabetical.occurrences[a] > alphabetical.occurrences[b];
    });
}

// Both vectors are turned round so each count stays with its line. Ties are turned round too: "b",
// "c", "a" from byCount becomes "a", "c", "b".
Listing reversed(Listing listing)
{
    std::reverse(listing.lines.begin(), listing.lines.end());
    std::reverse(listing.occurrences.begin(), listing.occurrences.end());
    return listing;
}

Listing sortedExactly(const std::vector<std::string>& source, Duplicates policy, lineops::LineCollation& collation)
{
    // The collation's ordinary order decides first, and compareExact is asked only on a tie. Lines
    // that differ in bytes alone thus stay next to each other but get an order of their own.
    const auto less = [&](const std::string& a, const std::string& b) {
        const int order = collation.compare(a, b);
        return order != 0 ? order < 0 : collation.compareExact(a, b) < 0;
    };
    Listing listing;
    if (policy == Duplicates::Accepted) {
        listing.lines.assign(source.rbegin(), source.rend());
        std::stable_sort(listing.lines.begin(), listing.lines.end(), less);
        listing.occurrences.assign(listing.lines.size(), 1);
        return listing;
    }
    // Keyed by the line's bytes, so "a" and "A" are counted apart even where the collation makes
    // them equal.
    std::map<std::string, std::uint64_t> counts;
    for (const auto& line : source)
        ++counts[line];
    for (const auto& [line, count] : counts)
        listing.lines.push_back(line);
    std::stable_sort(listing.lines.begin(), listing.lines.end(), less);
    // Counts are looked up after the sort because only the lines were sorted. Each line came out
    // of the map, so the lookup finds an entry and inserts none.
    for (const auto& line : listing.lines)
        listing.occurrences.push_back(counts[line]);
    return listing;
}

Listing inFirstOccurrenceOrderExactly(const std::vector<std::string>& source)
{
    return inFirstOccurrenceOrderOf(source, [](const std::string& line) { return line; });
}

// Two lines form a group when their folded forms are the same bytes. This takes one map lookup per
// line in place of a comparison with each group.
Listing inFirstOccurrenceOrderByFolding(const std::vector<std::string>& source, lineops::LineCollation& collation)
{
    return inFirstOccurrenceOrderOf(source, [&](const std::string& line) {
        // appendFolded adds to the string it is given, so each line starts from an empty one.
        std::string folded;
        collation.appendFolded(line, folded);
        return folded;
    });
}

// Generators pick from this list by index, so adding, removing or moving an entry changes the text
// that a given seed produces. Entries include case variants, multi-byte sequences and lone bytes
// such as 0xFF, which never occurs in UTF-8. The suffix on "\0"s keeps the NUL as a one-byte
// string; a plain literal would convert to an empty one.
const std::vector<std::string> kPieces = {
    "apple",
    "Apple",
    "APPLE",
    "b",
    "B",
    "a",
    "A",
    "pear",
    "PEAR",
    "\xC3\xA9",
    "\xC3\x89",
    "e\xCC\x81",
    "e",
    "E",
    "\xC3\x9F",
    "ss",
    "SS",
    "\xE1\xBA\x9E",
    "\xEF\xBC\xA1",
    "\xEF\xBD\x81",
    "\xCF\x83",
    "\xCF\x82",
    "\xCE\xA3",
    "k",
    "\xE2\x84\xAA",
    "\xFF",
    "\xFE",
    "\xC3",
    "\xED\xB3\xBF",
    "\x82",
    "\x83\x5C",
    "\0"s,
    "\x1A",
    " ",
    "-",
    "\t",
    "1",
    "10",
    "2",
};

std::string generateSource(std::mt19937& random)
{
    // Gives 0 to n - 1, both included, so n must be at least 1. Each call advances the shared
    // generator, which makes the order of the calls part of what a seed means.
    const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    std::string text = pick(4) == 0 ? kBom : "";
    // One text in ten may have up to 399 lines, the others up to 39. Zero is possible in both
    // cases, so an empty text can come out too.
    const std::size_t lines = pick(10) == 0 ? pick(400) : pick(40);
    const char* const breaks[] = {"\r\n", "\n", "\r"};
    for (std::size_t i = 0; i < lines; ++i) {
        // Zero to three pieces; zero makes an empty line. If a line ended by "\r" is followed by
        // an empty one ended by "\n", the two breaks read as one CR LF, so splitByTheRules may
        // find fewer lines than `lines`.
        const std::size_t pieces = pick(4);
        for (std::size_t p = 0; p < pieces; ++p)
            text += kPieces[pick(kPieces.size())];
        // Every line but the last gets a break. The last gets one half of the time, which covers
        // texts with and without a final break.
        if (i + 1 < lines || pick(2) == 0)
            text += breaks[pick(3)];
    }
    return text;
}

std::string generateLargeSource(std::mt19937& random)
{
    const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    // The starts come in pairs that differ in case, and some also in how an accented letter or
    // sharp s is written. Long shared starts push the differences between many lines far to the
    // right. The literals are split before "e" and "E" because those are hex digits and would be
    // read as part of the escape.
    const std::vector<std::string> starts = {
        "INFO  [billing.invoice] written disk value stopped job ",
        "info  [billing.invoice] written disk value stopped job ",
        "WARN  [storage.\xC3\xA9t\xC3\xA9] rows=5 checksum expired for user ",
        "warn  [storage.e\xCC\x81te\xCC\x81] rows=5 checksum expired for user ",
        "ERROR [auth.session] stra\xC3\x9F"
        "e ",
        "error [AUTH.SESSION] STRA\xE1\xBA\x9E"
        "E ",
    };
    const char* const breaks[] = {"\r\n", "\n", "\r"};
    std::string text;
    // Stops at the first line that reaches 5 * 2^18 = 1,310,720 bytes, so the text is at least
    // that long and overshoots by less than one line.
    while (text.size() < (std::size_t(5) << 18)) {
        text += starts[pick(starts.size())];
        const std::size_t pieces = pick(5);
        for (std::size_t p = 0; p < pieces; ++p)
            text += kPieces[pick(kPieces.size())];
        // About one line in three gets a second start and one more piece, so line lengths vary
        // widely.
        if (pick(3) == 0)
            text += starts[pick(starts.size())] + kPieces[pick(kPieces.size())];
        text += breaks[pick(3)];
    }
    return text;
}

// Reaches the order of sortedByModel by another route: each line is folded once, a sort key is
// made from the folded form, and the sort compares stored bytes without calling the collation
// again.
Listing sortedByKeys(const std::vector<std::string>& source, Duplicates policy, lineops::LineCollation& collation)
{
    struct Keyed {
        std::string key;
        std::string folded;
        std::string line;
        std::uint64_t occurrences = 1;
    };
    std::vector<Keyed> keyed;
    std::map<std::string, std::size_t> groupOf;
    for (const auto& line : source) {
        Keyed entry{{}, {}, line, 1};
        collation.appendFolded(line, entry.folded);
        if (policy == Duplicates::Ignored) {
            // The index is right only because the entry is pushed later in the same pass. The
            // folded form is copied into the map here, before the entry is moved away.
            const auto [group, added] = groupOf.emplace(entry.folded, keyed.size());
            if (!added) {
                ++keyed[group->second].occurrences;
                continue;
            }
        }
        // Made from the folded form and only for lines that are kept, so repeated lines cost no
        // sort key when duplicates are ignored.
        collation.appendSortKey(entry.folded, entry.key);
        keyed.push_back(std::move(entry));
    }
    // Same rule as in sortedByModel: lines that tie in the stable sort come out with the last one
    // of the source first.
    if (policy == Duplicates::Accepted)
        std::reverse(keyed.begin(), keyed.end());
    // Keys are compared as bytes, and the folded form decides between equal keys. Only lines with
    // the same folded form are left to the stable order.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        const int byKey = a.key.compare(b.key);
        return byKey != 0 ? byKey < 0 : a.folded < b.folded;
    });
    Listing listing;
    for (const auto& entry : keyed) {
        listing.lines.push_back(entry.line);
        listing.occurrences.push_back(entry.occurrences);
    }
    return listing;
}

// The two values in inner braces are the order and whether it is reversed; empty braces keep the
// defaults. The flag after them is true in just the countDupes rows. Rows that end there use
// OrderCase's default equality.
const std::vector<OrderCase> kOrderCases = {
    {"dedupe, first occurrences", lineops::deduplicate, {lineops::LineOrder::FirstOccurrence, false}, false},
    {"count, first occurrences", lineops::countDupes, {lineops::LineOrder::FirstOccurrence, false}, true},
    {"count, by count", lineops::countDupes, {lineops::LineOrder::ByCount, false}, true},
    {"count, by count reversed", lineops::countDupes, {lineops::LineOrder::ByCount, true}, true},
    {"dedupe, reversed", lineops::deduplicate, {lineops::LineOrder::Alphabetical, true}, false},
    {"count, reversed", lineops::countDupes, {lineops::LineOrder::Alphabetical, true}, true},
    {"sort, reversed", lineops::sortOnly, {lineops::LineOrder::Alphabetical, true}, false},
    {"dedupe, case-sensitive", lineops::deduplicate, {}, false, lineops::Equality::ExactBytes},
    {"sort, case-sensitive", lineops::sortOnly, {}, false, lineops::Equality::ExactBytes},
    {"count, case-sensitive, by count",
     lineops::countDupes,
     {lineops::LineOrder::ByCount, false},
     true,
     lineops::Equality::ExactBytes},
    {"count, case-sensitive, first occurrences",
     lineops::countDupes,
     {lineops::LineOrder::FirstOccurrence, false},
     true,
     lineops::Equality::ExactBytes},
    {"sort, case-sensitive, reversed",
     lineops::sortOnly,
     {lineops::LineOrder::Alphabetical, true},
     false,
     lineops::Equality::ExactBytes},
};

// Only ordering and equality come from the case. Memory budget and workers keep their defaults
// until forEachWay sets them.
lineops::OperationOptions optionsFor(const OrderCase& c)
{
    lineops::OperationOptions options;
    options.ordering = c.ordering;
    options.equality = c.equality;
    return options;
}

Listing modelFor(const OrderCase& c, const std::vector<std::string>& source, lineops::LineCollation& collation)
{
    // Exact cases need models of their own, since both grouping and tie-breaking go by bytes
    // there.
    if (c.equality == lineops::Equality::ExactBytes) {
        if (c.ordering.order == lineops::LineOrder::FirstOccurrence)
            return inFirstOccurrenceOrderExactly(source);
        const Listing alphabetical = sortedExactly(
            source, c.operation == lineops::sortOnly ? Duplicates::Accepted : Duplicates::Ignored, collation);
        // Reversal comes after the order by count, so lines with equal counts end up in reverse
        // alphabetical order as well.
        const Listing ordered = c.ordering.order == lineops::LineOrder::ByCount ? byCount(alphabetical) : alphabetical;
        return c.ordering.reverse ? reversed(ordered) : ordered;
    }
    // Returns before `reverse` is looked at; the first-occurrence rows of kOrderCases all have it
    // false.
    if (c.ordering.order == lineops::LineOrder::FirstOccurrence)
        return inFirstOccurrenceOrder(source, collation);
    // Reverses without asking the case, because the sortOnly rows that get this far are all
    // reversed. A forward row added to kOrderCases would need a branch here and in largeModelFor.
    if (c.operation == lineops::sortOnly)
        return reversed(sortedByModel(source, Duplicates::Accepted, collation));
    const Listing alphabetical = sortedByModel(source, Duplicates::Ignored, collation);
    const Listing ordered = c.ordering.order == lineops::LineOrder::ByCount ? byCount(alphabetical) : alphabetical;
    return c.ordering.reverse ? reversed(ordered) : ordered;
}

// `alphabetical` has to be the listing of split.lines with duplicates ignored. Taking it from the
// caller lets one sort of a large text serve several cases.
Listing largeModelFor(const OrderCase& c, const Split& split, const Listing& alphabetical,
                      lineops::LineCollation& collation)
{
    // The exact models group through maps and not by pairwise comparison, so they can be used on
    // large texts too.
    if (c.equality == lineops::Equality::ExactBytes)
        return modelFor(c, split.lines, collation);
    if (c.ordering.order == lineops::LineOrder::FirstOccurrence)
        return inFirstOccurrenceOrderByFolding(split.lines, collation);
    if (c.operation == lineops::sortOnly)
        return reversed(sortedByKeys(split.lines, Duplicates::Accepted, collation));
    if (c.ordering.order == lineops::LineOrder::ByCount)
        return c.ordering.reverse ? reversed(byCount(alphabetical)) : byCount(alphabetical);
    // What remains after the branches above are the alphabetical rows that drop or count
    // duplicates, and those in kOrderCases are all reversed.
    return reversed(alphabetical);
}

// The two flags stand for subtracting the first list and keeping only what is in the second. Where
// several conditions are set, a line has to pass all of them.
const std::vector<SelectionCase> kSelectionCases = {
    {"repeated", lineops::Occurrences::Repeated, false, false},
    {"unique", lineops::Occurrences::Unique, false, false},
    {"subtract", lineops::Occurrences::Any, true, false},
    {"common", lineops::Occurrences::Any, false, true},
    {"repeated, subtract and common", lineops::Occurrences::Repeated, true, true},
    {"unique and subtract", lineops::Occurrences::Unique, true, false},
};

// Filters a finished listing, so order and counts stay those of `whole`; the lists only decide on
// membership. With "a" twice, "b" once, "c" three times, `first` holding "a" and `second` holding
// "b" and "c", the case with all three conditions keeps just "c" with its count of 3.
Listing selectedBy(const SelectionCase& s, const Listing& whole, const std::vector<std::string>& first,
                   const std::vector<std::string>& second, lineops::Equality equality,
                   lineops::LineCollation& collation)
{
    Listing kept;
    for (std::size_t i = 0; i < whole.lines.size(); ++i) {
        const std::string& line = whole.lines[i];
        const std::uint64_t count = whole.occurrences[i];
        if ((s.occurrences == lineops::Occurrences::Repeated && count < 2) ||
            (s.occurrences == lineops::Occurrences::Unique && count != 1) ||
            (s.subtractFirst && inList(first, line, equality, collation)) ||
            (s.commonSecond && !inList(second, line, equality, collation)))
            continue;
        kept.lines.push_back(line);
        kept.occurrences.push_back(count);
    }
    return kept;
}

// Builds the options that match selectedBy. The strings are handed on as given, whereas selectedBy
// takes the lists already split into lines.
lineops::Selection selectionFor(const SelectionCase& s, const std::string& first, const std::string& second)
{
    lineops::Selection selection;
    selection.occurrences = s.occurrences;
    if (s.subtractFirst)
        selection.subtract.push_back(first);
    if (s.commonSecond)
        selection.common.push_back(second);
    return selection;
}

void expectSameListing(const Listing& expected, const Listing& actual, const char* what)
{
    SCOPED_TRACE(what);
    // Stops this function on a difference in length, since the loop below indexes both listings by
    // the expected size.
    ASSERT_EQ(expected.lines.size(), actual.lines.size());
    for (std::size_t i = 0; i < expected.lines.size(); ++i) {
        EXPECT_EQ(expected.lines[i], actual.lines[i]) << "line " << i;
        EXPECT_EQ(expected.occurrences[i], actual.occurrences[i]) << "occurrences of line " << i;
    }
}

void expectSameBytes(const std::string& expected, const std::string& actual, const char* what)
{
    // The four-iterator form stops at the end of the shorter string, so a text that is merely cut
    // short is reported at the place where it ends.
    const auto differ = std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
    if (differ.first == expected.end() && differ.second == actual.end())
        return;
    const auto at = static_cast<std::size_t>(differ.first - expected.begin());
    // Shows up to 40 bytes before the difference in a window of 80: a difference at 100 shows
    // bytes 60 to 139, one at 10 starts from 0. `from` never passes the end of either string, so
    // both substr calls are valid.
    const std::size_t from = at < 40 ? 0 : at - 40;
    ADD_FAILURE() << what << ": " << expected.size() << " bytes expected, " << actual.size()
                  << " written; first difference at " << at << ": expected "
                  << ::testing::PrintToString(expected.substr(from, 80)) << ", written "
                  << ::testing::PrintToString(actual.substr(from, 80));
}

void runOnPipe(lineops::LineOperation operation, const std::string& text, const std::string& output,
               lineops::LineCollation& collation, lineops::OperationOptions options)
{
    int fds[2];
    ASSERT_EQ(0, ::pipe(fds));
    // A writer left with bytes when the operation fails gets EPIPE, not a
    // signal that ends the test.
    ::signal(SIGPIPE, SIG_IGN);
    // A pipe holds a limited number of bytes, so writing a long text on this thread would block
    // before the operation began to read. The thread uses `text` and `fds` by reference and is
    // joined on every way out.
    std::thread writer([&] {
        for (std::size_t at = 0; at < text.size();) {
            const ssize_t written = ::write(fds[1], text.data() + at, text.size() - at);
            // Ends the loop on an error. The write end is then closed, which is what lets the
            // reader see the end of its input.
            if (written <= 0)
                break;
            at += static_cast<std::size_t>(written);
        }
        ::close(fds[1]);
    });
    options.streamSources = true;
    try {
        // The operation takes a path, and on Linux this one opens the read end of the pipe.
        operation("/proc/self/fd/" + std::to_string(fds[0]), output, collation, options);
    } catch (...) {
        ::close(fds[0]);
        // The read end is closed before the join so that a writer blocked on a full pipe fails and
        // finishes; the other order could wait for ever. Leaving without a join would end the
        // program, as a joinable std::thread may not be destroyed.
        writer.join();
        throw;
    }
    ::close(fds[0]);
    writer.join();
}

// Compares function addresses. Any operation other than sortOnly and countDupes is taken for
// deduplicate.
lineops::SourcesOperation forSeveralSources(lineops::LineOperation operation)
{
    if (operation == lineops::sortOnly)
        return lineops::sortOnlySources;
    if (operation == lineops::countDupes)
        return lineops::countDupesSources;
    return lineops::deduplicateSources;
}

std::vector<Way> inMemoryAndThroughRuns(unsigned workers, const std::vector<std::uint64_t>& budgets)
{
    // The first way has zero for both budget and workers; each given budget then follows with the
    // same worker count. Budgets 100 and 200 with 3 workers give {0, 0}, {100, 3}, {200, 3}.
    std::vector<Way> ways = {{0, 0}};
    for (const std::uint64_t budget : budgets)
        ways.push_back({budget, workers});
    return ways;
}

// Pairs each budget with each worker count, so the number of runs is the product of the two sizes.
// If either list is empty there are no ways and nothing gets checked.
std::vector<Way> everyWay(const std::vector<std::uint64_t>& budgets, const std::vector<unsigned>& workerCounts)
{
    std::vector<Way> ways;
    for (const std::uint64_t budget : budgets) {
        for (const unsigned workers : workerCounts)
            ways.push_back({budget, workers});
    }
    return ways;
}

void forEachWay(const lineops::OperationOptions& options, const std::vector<Way>& ways,
                const std::function<void(const lineops::OperationOptions&)>& check)
{
    for (const Way& way : ways) {
        SCOPED_TRACE("budget " + std::to_string(way.memoryBudget) + ", workers " + std::to_string(way.workers));
        // A fresh copy for each way, so nothing a check is handed carries over to the next. The
        // trace above names the way in any failure reported inside `check`.
        lineops::OperationOptions taking = options;
        taking.memoryBudget = way.memoryBudget;
        taking.workers = way.workers;
        check(taking);
    }
}

Writing fromFile(lineops::LineOperation operation, const std::string& source, const std::string& output,
                 lineops::LineCollation& collation)
{
    // The paths are copied into the closure but the collation is held by reference, so it must
    // outlive the returned function. Each call writes to the same output path and reads it back at
    // once.
    return [operation, source, output, &collation](const lineops::OperationOptions& options) {
        operation(source, output, collation, options);
        return readFile(output);
    };
}

Writing fromPipe(lineops::LineOperation operation, const std::string& text, const std::string& output,
                 lineops::LineCollation& collation)
{
    // Unlike the paths in fromFile, `text` is held by reference to spare a copy of a large source.
    // It must live as long as the closure, so a temporary must not be passed.
    return [operation, &text, output, &collation](const lineops::OperationOptions& options) {
        runOnPipe(operation, text, output, collation, options);
        return readFile(output);
    };
}

Writing fromSources(lineops::SourcesOperation operation, const std::vector<std::string>& sources,
                    const std::string& output, lineops::LineCollation& collation)
{
    return [operation, sources, output, &collation](const lineops::OperationOptions& options) {
        operation(sources, output, collation, options);
        return readFile(output);
    };
}

// Runs each writer in each way against one fixed text, so a result that depends on budget, workers
// or kind of source shows up as a difference.
void expectEveryWayWrites(const std::string& expected, const lineops::OperationOptions& options,
                          const std::vector<Way>& ways, const std::vector<Writer>& writers)
{
    forEachWay(options, ways, [&](const lineops::OperationOptions& taking) {
        for (const Writer& writer : writers)
            expectSameBytes(expected, writer.write(taking), writer.what);
    });
}

// Each entry pairs a locale with a charset. The same generated bytes mean different characters
// under each charset: ISO-8859-1 reads every byte as one character, while the others have
// multi-byte sequences.
std::vector<lineops::TextSettings> modelSettings()
{
    return {
        lineops::TextSettings{"en_US", "UTF-8"},     lineops::TextSettings{"root", "UTF-8"},
        lineops::TextSettings{"sv_SE", "UTF-8"},     lineops::TextSettings{"root", "ISO-8859-1"},
        lineops::TextSettings{"ja_JP", "Shift_JIS"},
    };
}

std::string nameOf(const ::testing::TestParamInfo<lineops::TextSettings>& settings)
{
    std::string name = settings.param.icuLocale + "_" + settings.param.charset;
    // Test names in GoogleTest may hold only letters, digits and underscores, so "en_US_UTF-8"
    // becomes "en_US_UTF_8". The cast is needed because isalnum is undefined for negative char
    // values.
    std::replace_if(
        name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

} // namespace brimseltest
