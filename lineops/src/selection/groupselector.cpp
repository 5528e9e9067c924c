// SPDX-License-Identifier: GPL-3.0-or-later
#include "selection/groupselector.h"

#include "files/sourcefeed.h"
#include "files/sourcepieces.h"
#include "lineops/files.h"
#include "lineops/lines.h"

#include <optional>
#include <utility>
#include <vector>

namespace lineops::detail {

namespace {

// Calls fn(identity) for every line of the list `name` (its lines ended
// as the source's are, decompressed as a source is), read in blocks of
// this size.
constexpr std::uint64_t kListBlockBytes = std::uint64_t(1) << 20;

template <typename Fn>
void forEachIdentity(const std::string& name, const OperationOptions& options, const GroupSelector& selector,
                     LineCollation& collation, std::uint64_t longestLine, std::uint64_t decoderMemory, Fn&& fn)
{
    OpenSource opened = openSource(name, options.streamSources, options.progress);
    const LineEnds lineEnds = options.lineEnd;
    // A compressed list is read through a feed, as a compressed source is.
    std::string start = readStart(opened.file.get(), name, kMagicBytes, options.progress);
    std::optional<SourceFeed> feed;
    int file = opened.file.get();
    if (options.decompress && isCompressed(start)) {
        std::vector<FeedSource> list;
        list.push_back({name, std::move(opened), std::exchange(start, {})});
        feed.emplace(std::move(list), true, decoderMemory, lineEnds);
        file = feed->stream().file.get();
    }
    SourcePieces pieces(file, name, lineEnds, SourcePieces::kAnyLines, longestLine, options.progress, std::move(start));
    ByteBlock block(kListBlockBytes);
    std::string storage;
    for (;;) {
        const bool first = pieces.consumed() == 0;
        const std::uint64_t length = pieces.next(block);
        if (length == 0)
            return;
        std::string_view text(block.data(), length);
        if (first)
            text.remove_prefix(lineEnds.markBytes(text));
        lineEnds.forEach(
            text, [&](std::string_view line, std::uint64_t) { fn(selector.identityOf(line, collation, storage)); });
    }
}

} // namespace

GroupSelector::GroupSelector(const OperationOptions& options, LineCollation& collation, std::uint64_t longestLine,
                             std::uint64_t decoderMemory)
    : m_occurrences(options.selection.occurrences), m_exact(options.equality == Equality::ExactBytes)
{
    const Selection& selection = options.selection;
    if (!selection.subtract.empty()) {
        m_subtracted.emplace();
        for (const std::string& name : selection.subtract)
            forEachIdentity(name, options, *this, collation, longestLine, decoderMemory,
                            [&](std::string_view identity) { m_subtracted->add(identity); });
    }
    // The lines common to every list: those of the first, then of each
    // next those the ones before have.
    for (const std::string& name : selection.common) {
        IdentitySet common;
        forEachIdentity(name, options, *this, collation, longestLine, decoderMemory, [&](std::string_view identity) {
            if (!m_common || m_common->contains(identity))
                common.add(identity);
        });
        m_common = std::move(common);
    }
}

bool GroupSelector::keeps(std::string_view identity, std::uint64_t count) const
{
    if (m_occurrences == Occurrences::Repeated && count < 2)
        return false;
    if (m_occurrences == Occurrences::Unique && count != 1)
        return false;
    if (m_subtracted && m_subtracted->contains(identity))
        return false;
    return !m_common || m_common->contains(identity);
}

std::string_view GroupSelector::identityOf(std::string_view line, LineCollation& collation, std::string& storage) const
{
    return m_exact ? line : collation.fold(line, storage);
}

std::uint64_t GroupSelector::bytes() const noexcept
{
    return (m_subtracted ? m_subtracted->bytes() : 0) + (m_common ? m_common->bytes() : 0);
}

} // namespace lineops::detail
