// SPDX-License-Identifier: GPL-3.0-or-later
// Deduplicate and Count Dupes, run on files, against a plain model of their
// grouping: two lines are one when ICU alone folds them alike (foldmodel.h),
// or when their bytes are equal under exact equality. Each group comes out
// once, spelt as its first line in the source, and Count Dupes counts all its
// lines. The outputs are compared with the model as sets, whatever their
// order; only first-occurrence order is held to the source's order too. The
// first input byte picks the locale, the order, the equality, one or two
// workers, the line break, and the default memory or so little that the
// work goes through runs on disk.
#include "foldmodel.h"
#include "fuzzcheck.h"
#include "fuzzfolder.h"

#include "lineops/lines.h"
#include "lineops/operations.h"

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

using lineops::Equality;
using lineops::LineOrder;
using lineopsfuzz::Folder;
using lineopsfuzz::readFile;
using lineopsfuzz::require;

struct Group {
    std::string spelling;
    std::uint64_t count = 0;
};

struct Model {
    bool byteOrderMark = false;
    std::map<std::string, Group> groups;
    // The groups' keys in the order of their first lines.
    std::vector<std::string> firstOccurrences;
};

std::string keyOf(std::string_view line, Equality equality)
{
    return equality == Equality::ExactBytes ? std::string(line) : lineopsfuzz::foldedByIcu(line);
}

Model modelOf(std::string_view text, Equality equality)
{
    Model model;
    model.byteOrderMark = text.starts_with(lineops::kUtf8Bom);
    if (model.byteOrderMark)
        text.remove_prefix(lineops::kUtf8Bom.size());
    lineops::forEachLine(text, [&](std::string_view line, std::uint64_t) {
        const std::string key = keyOf(line, equality);
        Group& group = model.groups[key];
        if (group.count++ == 0) {
            group.spelling = line;
            model.firstOccurrences.push_back(key);
        }
    });
    return model;
}

lineops::LineCollation& collationFor(unsigned char selector)
{
    // The last orders by code points, as C.UTF-8 does: its lines are their
    // own forms where they are one by their bytes.
    static std::array<lineops::LineCollation, 5> collations{
        lineops::LineCollation({"root", "UTF-8"}), lineops::LineCollation({"en_US", "UTF-8"}),
        lineops::LineCollation({"tr_TR", "UTF-8"}), lineops::LineCollation({"el_GR", "UTF-8"}),
        lineops::LineCollation({"root", "UTF-8", true})};
    return collations[selector % collations.size()];
}

// The output's lines, each with the count Count Dupes writes after it.
std::vector<Group> listingOf(std::string output, bool byteOrderMark, bool counted)
{
    std::string_view text = output;
    if (byteOrderMark) {
        require(text.starts_with(lineops::kUtf8Bom), "the output keeps the source's byte-order mark");
        text.remove_prefix(lineops::kUtf8Bom.size());
    }
    std::vector<Group> listing;
    lineops::forEachLine(text, [&](std::string_view line, std::uint64_t) {
        Group entry{std::string(line), 1};
        if (counted) {
            const std::size_t colon = line.rfind(": ");
            require(colon != std::string_view::npos, "a count follows every line");
            const char* end = line.data() + line.size();
            const auto parsed = std::from_chars(line.data() + colon + 2, end, entry.count);
            require(parsed.ec == std::errc() && parsed.ptr == end, "the count is a number");
            entry.spelling = line.substr(0, colon);
        }
        listing.push_back(entry);
    });
    return listing;
}

void requireGrouping(const std::vector<Group>& listing, const Model& model, Equality equality, bool counted,
                     bool inFirstOccurrenceOrder)
{
    require(listing.size() == model.groups.size(), "one output line for each group");
    std::set<std::string> seen;
    for (std::size_t i = 0; i < listing.size(); ++i) {
        const std::string key = keyOf(listing[i].spelling, equality);
        const auto group = model.groups.find(key);
        require(group != model.groups.end(), "every output line stands for a group of the source");
        require(seen.insert(key).second, "no group comes out twice");
        require(listing[i].spelling == group->second.spelling, "a group is spelt as its first line");
        require(!counted || listing[i].count == group->second.count, "a group's lines are counted");
        require(!inFirstOccurrenceOrder || model.firstOccurrences[i] == key, "groups in the order they first occur");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The runs on disk take a file or two a line; larger inputs teach
    // nothing new.
    if (size == 0 || size > 4096)
        return 0;
    const unsigned char selector = data[0];
    const std::string_view text = lineopsfuzz::restOf(data, size);
    // A UTF-16 mark makes the operations read another text than the model.
    if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF"))
        return 0;

    static const Folder folder("brimsel-grouping");
    const std::string source = folder.file("source");
    const std::string deduplicated = folder.file("deduplicated");
    const std::string counted = folder.file("counted");
    std::ofstream(source, std::ios::binary | std::ios::trunc)
        .write(text.data(), static_cast<std::streamsize>(text.size()));

    lineops::LineCollation& collation = collationFor(selector);
    lineops::OperationOptions options;
    const unsigned order = (selector >> 2) % 4;
    options.ordering.order = order == 2   ? LineOrder::FirstOccurrence
                             : order == 3 ? LineOrder::ByCount
                                          : LineOrder::Alphabetical;
    options.ordering.reverse = order == 1;
    options.equality = (selector & 0x10) != 0 ? Equality::ExactBytes : Equality::IgnoringCase;
    options.workers = (selector & 0x20) != 0 ? 2 : 1;
    options.memoryBudget = (selector & 0x40) != 0 ? 256 : 0;
    options.lineBreak = (selector & 0x80) != 0 ? lineops::LineBreak::Lf : lineops::LineBreak::CrLf;
    options.temporaryFolder = folder.path().string();
    // The model reads the source as its bytes: one that starts like gzip,
    // zstd or xz data is not to be decompressed.
    options.decompress = false;

    const Model model = modelOf(text, options.equality);
    const bool firstOccurrence = options.ordering.order == LineOrder::FirstOccurrence;
    lineops::countDupes(source, counted, collation, options);
    requireGrouping(listingOf(readFile(counted), model.byteOrderMark, true), model, options.equality, true,
                    firstOccurrence);
    if (options.ordering.order == LineOrder::ByCount)
        options.ordering.order = LineOrder::Alphabetical;
    lineops::deduplicate(source, deduplicated, collation, options);
    requireGrouping(listingOf(readFile(deduplicated), model.byteOrderMark, false), model, options.equality, false,
                    firstOccurrence);

    const auto entries = std::distance(std::filesystem::directory_iterator(folder.path()), {});
    require(entries == 3, "no temporary file is left behind");
    return 0;
}
