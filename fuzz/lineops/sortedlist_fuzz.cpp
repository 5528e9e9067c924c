// SPDX-License-Identifier: GPL-3.0-or-later
// The three operations on text in memory: the sorted line list loaded in bulk
// (as Deduplicate and Count Dupes load it, duplicates ignored, and as Sort
// Only does, duplicates accepted) must hold exactly what adding the lines one
// by one gives, in a consistent order, with counts that add up. The first
// input byte picks the locale and charset.
#include "fuzzcheck.h"

#include "lineops/files.h"
#include "lineops/lines.h"
#include "lineops/sortedlinelist.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

using lineops::Duplicates;
using lineopsfuzz::require;

lineops::ByteBlock blockOf(std::string_view bytes)
{
    lineops::ByteBlock block(bytes.size());
    if (!bytes.empty())
        std::memcpy(block.data(), bytes.data(), bytes.size());
    return block;
}

struct Line {
    std::string_view bytes;
    std::size_t offset;
};

std::vector<Line> linesOf(std::string_view text)
{
    std::vector<Line> lines;
    lineops::forEachLine(text, [&](std::string_view line, std::uint64_t offset) {
        lines.push_back({line, static_cast<std::size_t>(offset)});
    });
    return lines;
}

void requireSameContent(const lineops::SortedLineList& bulk, const lineops::SortedLineList& oneByOne)
{
    require(bulk.count() == oneByOne.count(), "bulk and one-by-one lists have the same count");
    for (std::uint64_t i = 0; i < bulk.count(); ++i) {
        require(bulk.lineAt(i) == oneByOne.lineAt(i), "bulk and one-by-one lists hold the same bytes");
        require(bulk.occurrencesAt(i) == oneByOne.occurrencesAt(i), "bulk and one-by-one lists count alike");
    }
}

void checkPolicy(std::string_view text, Duplicates policy, lineops::LineCollation& collation)
{
    const bool byteOrderMark = text.starts_with(lineops::kUtf8Bom);
    const std::string_view body = byteOrderMark ? text.substr(lineops::kUtf8Bom.size()) : text;
    const std::vector<Line> lines = linesOf(body);

    lineops::SortedLineList bulk(policy, collation);
    bulk.loadFromText(blockOf(text));
    require(bulk.hasByteOrderMark() == byteOrderMark, "a leading byte-order mark is remembered");

    lineops::SortedLineList oneByOne(policy, collation);
    for (const Line& line : lines)
        oneByOne.add(line.bytes);
    requireSameContent(bulk, oneByOne);

    // Half loaded in bulk, the rest added: still the same list.
    const std::size_t half = lines.size() / 2;
    const std::size_t cut =
        (byteOrderMark ? lineops::kUtf8Bom.size() : 0) + (half < lines.size() ? lines[half].offset : body.size());
    lineops::SortedLineList mixed(policy, collation);
    mixed.loadFromText(blockOf(text.substr(0, cut)));
    for (std::size_t i = half; i < lines.size(); ++i)
        mixed.add(lines[i].bytes);
    requireSameContent(mixed, oneByOne);

    // Order: each line not after the next; distinct lines under Ignored.
    std::uint64_t counted = 0;
    for (std::uint64_t i = 0; i < bulk.count(); ++i) {
        counted += bulk.occurrencesAt(i);
        if (i + 1 == bulk.count())
            break;
        const int forward = collation.compare(bulk.lineAt(i), bulk.lineAt(i + 1));
        const int backward = collation.compare(bulk.lineAt(i + 1), bulk.lineAt(i));
        require((forward < 0) == (backward > 0) && (forward == 0) == (backward == 0), "comparison is antisymmetric");
        require(forward <= 0, "the list is in order");
        require(policy == Duplicates::Accepted || forward < 0, "no two equal lines when duplicates are ignored");
        require((forward == 0) == collation.equal(bulk.lineAt(i), bulk.lineAt(i + 1)), "equal agrees with compare");
    }
    require(counted == lines.size(), "the counts add up to the number of lines");

    // Count Dupes finds every source line's group by looking it up.
    if (policy == Duplicates::Ignored) {
        for (const Line& line : lines) {
            const lineops::LookupResult place = bulk.lookUp(line.bytes);
            require(place.found, "every source line has its group");
            require(collation.equal(bulk.lineAt(place.index), line.bytes), "the group found equals the line");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Adding one by one is quadratic; larger inputs teach nothing new.
    if (size == 0 || size > 16384)
        return 0;
    lineops::LineCollation& collation = lineopsfuzz::collationFor(data[0]);
    const std::string_view text = lineopsfuzz::restOf(data, size);
    checkPolicy(text, Duplicates::Ignored, collation);
    checkPolicy(text, Duplicates::Accepted, collation);
    return 0;
}
