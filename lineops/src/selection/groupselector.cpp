// SPDX-License-Identifier: GPL-3.0-or-later
#include "selection/groupselector.h"

#include "io/sourcefeed.h"
#include "io/sourcepieces.h"
#include "io/temporaryfile.h"
#include "io/utf16.h"
#include "lineops/files.h"
#include "lineops/lines.h"
#include "lineops/resources.h"
#include "parallel/executor.h"
#include "text/workercollations.h"

#include <algorithm>
#include <optional>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace lineops::detail {

namespace {

// Lists are read in blocks of this size.
constexpr std::uint64_t kListBlockBytes = std::uint64_t(1) << 20;

// The descriptors kept free while lists are opened: what reading one takes
// (a feed's pipes, the lists' parts on disk) and what the work holds.
constexpr std::uint64_t kDescriptorsBesideLists = 16;

// What a compressed list of known size is taken to hold, for each of its
// bytes, when the parts are counted.
constexpr std::uint64_t kCompressedGrowth = 4;

// The bytes a list is known to hold before it is read: a regular file's
// size (a compressed one's grown as above); 0 for a stream.
std::uint64_t knownBytes(const FeedSource& list, bool decompress)
{
    struct stat info {};
    if (::fstat(list.opened.file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return 0;
    const auto size = static_cast<std::uint64_t>(info.st_size);
    return decompress && isCompressed(list.start) ? size * kCompressedGrowth : size;
}

} // namespace

// Reads the lists into the selector's sets, and moves them to parts on disk
// once they outgrow their memory: every identity read before then and
// after goes there.
class GroupSelector::ListReader {
public:
    ListReader(GroupSelector& selector, const OperationOptions& options, LineCollation& collation,
               const ListLimits& limits)
        : m_selector(selector),
          m_options(options),
          m_limits(limits),
          m_team(std::max(limits.workers, 1u)),
          m_collation(collation),
          m_collations(collation, m_team.workers()),
          m_storage(m_team.workers())
    {
    }

    void read()
    {
        const Selection& selection = m_options.selection;
        // Every list is opened, and its first bytes read, before any is
        // read on: one that cannot be opened fails first. Beyond the
        // descriptors the process may open, a regular file is closed again
        // until its turn.
        const std::uint64_t available = availableDescriptors();
        const std::uint64_t keptOpen = available > kDescriptorsBesideLists ? available - kDescriptorsBesideLists : 1;
        std::vector<std::string> names = selection.subtract;
        names.insert(names.end(), selection.common.begin(), selection.common.end());
        std::vector<FeedSource> lists = openInTurn(names, m_options.streamSources, m_options.progress, keptOpen);
        for (const FeedSource& list : lists)
            m_known += knownBytes(list, m_options.decompress);
        std::size_t next = 0;
        if (!selection.subtract.empty())
            m_selector.m_subtracted.emplace(m_team.workers());
        for (; next < selection.subtract.size(); ++next)
            forEachBlock(lists[next], [&](std::string_view text) { addSubtracted(text); });
        // The lines common to every list: those of the first, then of each
        // next those the ones before have.
        for (; next < lists.size(); ++next) {
            if (m_selector.m_parts)
                m_selector.m_parts->beginCommon();
            else
                m_gathering.emplace(m_team.workers());
            forEachBlock(lists[next], [&](std::string_view text) { addCommon(text); });
            if (m_gathering) {
                m_gathering->settle();
                m_selector.m_common = std::move(*m_gathering);
                m_gathering.reset();
            }
        }
        if (m_selector.m_subtracted)
            m_selector.m_subtracted->settle();
        if (m_selector.m_parts)
            m_selector.m_parts->flush();
    }

private:
    // The identities of a block of a list's lines: to the set to subtract,
    // or, on disk, to its parts.
    void addSubtracted(std::string_view text)
    {
        if (m_selector.m_parts) {
            forEachIdentity(text, [&](std::string_view identity) { m_selector.m_parts->subtract(identity); });
            return;
        }
        gather(text, *m_selector.m_subtracted, nullptr);
        spillWhenFull();
    }

    // The same for a common list: only what the ones before hold.
    void addCommon(std::string_view text)
    {
        if (m_selector.m_parts) {
            forEachIdentity(text, [&](std::string_view identity) { m_selector.m_parts->common(identity); });
            return;
        }
        gather(text, *m_gathering, m_selector.m_common ? &*m_selector.m_common : nullptr);
        spillWhenFull();
    }

    // Adds the identities of `text` (those `within` holds, where given) to
    // `set`: each worker folds a stretch of the lines, and the set takes in
    // what they gathered, a share of its shards a worker.
    void gather(std::string_view text, IdentitySet& set, const IdentitySet* within)
    {
        const LineEnds lineEnds = m_options.lineEnd;
        const std::vector<std::uint64_t> cuts = splitPoints(text, m_team.workers(), lineEnds);
        m_team.run([&](unsigned worker) {
            const std::string_view stretch = text.substr(cuts[worker], cuts[worker + 1] - cuts[worker]);
            lineEnds.forEach(stretch, [&](std::string_view line, std::uint64_t) {
                const std::string_view identity = m_selector.identityOf(line, (*m_folding)[worker], m_storage[worker]);
                if (within == nullptr || within->contains(identity))
                    set.addFrom(worker, identity);
            });
        });
        if (set.waitingFull())
            set.settleOn(m_team);
    }

    // Calls fn(identity) for every line of `text`, on this thread.
    template <typename Fn>
    void forEachIdentity(std::string_view text, Fn&& fn)
    {
        LineEnds(m_options.lineEnd).forEach(text, [&](std::string_view line, std::uint64_t) {
            fn(m_selector.identityOf(line, (*m_folding)[0], m_storage[0]));
        });
    }

    void spillWhenFull()
    {
        const std::uint64_t held = m_selector.bytes() + (m_gathering ? m_gathering->bytes() : 0);
        if (held <= m_limits.memory)
            return;
        ListParts parts(partsFor(held), m_limits.folder);
        if (m_selector.m_subtracted) {
            m_selector.m_subtracted->settle();
            m_selector.m_subtracted->forEach([&](std::string_view identity) { parts.subtract(identity); });
        }
        for (std::optional<IdentitySet>* set : {&m_selector.m_common, &m_gathering}) {
            if (!*set)
                continue;
            (*set)->settle();
            parts.beginCommon();
            (*set)->forEach([&](std::string_view identity) { parts.common(identity); });
        }
        m_selector.m_subtracted.reset();
        m_selector.m_common.reset();
        m_gathering.reset();
        m_selector.m_parts = std::move(parts);
        m_selector.m_partedFrom = *m_reading;
    }

    // Parts enough that each holds about half its memory, were the rest of
    // the lists like what was read of them: twice that where what is left
    // is not known (streams).
    unsigned partsFor(std::uint64_t held) const
    {
        const std::uint64_t read = std::max<std::uint64_t>(m_read, 1);
        const double grown = m_known > read ? double(m_known) / double(read) : 2.0;
        const double wanted = double(held) * grown * 2.0 / double(std::max<std::uint64_t>(m_limits.partMemory, 1));
        return static_cast<unsigned>(std::clamp(wanted + 1.0, 2.0, double(ListParts::kMostParts)));
    }

    // The workers' collations for a list read as UTF-8: the operation's
    // where it reads UTF-8, else ones of its own of UTF-8.
    WorkerCollations& utf8Collations()
    {
        if (m_collation.readsUtf8())
            return m_collations;
        if (!m_utf8Collations) {
            TextSettings settings = m_collation.settings();
            settings.charset = "UTF-8";
            m_utf8.emplace(LineCollation(settings).cloneFor(m_options.equality, m_options.naturalNumbers));
            m_utf8Collations.emplace(*m_utf8, m_team.workers());
        }
        return *m_utf8Collations;
    }

    // Calls fn(text) for every block of the lines of `list` (ended as the
    // source's are, decoded as a source is: decompressed, and UTF-16 as
    // UTF-8), its mark left out.
    template <typename Fn>
    void forEachBlock(FeedSource& list, Fn&& fn)
    {
        if (list.closedAs)
            openInItsTurn(list, m_options.progress);
        forEachBlockRead(list, fn);
        // Read, the list's descriptor may serve the next one.
        list.opened = OpenSource{};
    }

    template <typename Fn>
    void forEachBlockRead(FeedSource& list, Fn&& fn)
    {
        const LineEnds lineEnds = m_options.lineEnd;
        m_reading = &list.name;
        std::optional<SourceFeed> feed;
        const OpenSource* reading = &list.opened;
        std::string start = std::exchange(list.start, {});
        if (m_options.decompress && isCompressed(start)) {
            std::vector<FeedSource> compressed;
            compressed.push_back({list.name, std::move(list.opened), std::move(start), {}});
            feed.emplace(std::move(compressed), true, m_limits.decoderMemory, lineEnds);
            reading = &feed->stream();
            start = readStart(*reading, list.name, kUtf16MarkBytes, m_options.progress);
        }
        // A UTF-16 list is read as its UTF-8 copy, as a UTF-16 source is
        // worked, its lines folded as UTF-8; an odd last byte is no unit
        // of any line.
        std::optional<TemporaryFile> copy;
        m_folding = &m_collations;
        if (const Utf16 form = lineEnds.nul() ? Utf16::No : utf16MarkOf(start); form != Utf16::No) {
            copy.emplace(m_limits.folder);
            [[maybe_unused]] const std::optional<char> odd = utf16ToUtf8(
                *reading, list.name, form, std::string_view(start).substr(kUtf16MarkBytes), *copy, m_options.progress);
            rewind(copy->get(), list.name);
            start.clear();
            m_folding = &utf8Collations();
        }
        SourcePieces pieces = copy ? SourcePieces(copy->get(), list.name, lineEnds, SourcePieces::kAnyLines,
                                                  m_limits.longestLine, m_options.progress, std::move(start))
                                   : SourcePieces(*reading, list.name, lineEnds, SourcePieces::kAnyLines,
                                                  m_limits.longestLine, m_options.progress, std::move(start));
        ByteBlock block(kListBlockBytes);
        for (;;) {
            const bool first = pieces.consumed() == 0;
            const std::uint64_t length = pieces.next(block);
            if (length == 0)
                break;
            m_read += length;
            std::string_view text(block.data(), length);
            if (first)
                text.remove_prefix(lineEnds.markBytes(text));
            fn(text);
        }
        // A list is read once: what came may be of two contents. (A feed
        // tells that of its own file.)
        if (!feed)
            checkUnchangedSinceOpened(list.opened, list.name);
    }

    GroupSelector& m_selector;
    const OperationOptions& m_options;
    const ListLimits& m_limits;
    // The workers that fold the lists' lines, each with its own collation
    // and room for a folded form.
    Team m_team;
    LineCollation& m_collation;
    WorkerCollations m_collations;
    std::vector<std::string> m_storage;
    // Where the lines of a list are read as UTF-8 (a UTF-16 list) and the
    // operation reads another charset, collations of UTF-8 to fold them.
    std::optional<LineCollation> m_utf8;
    std::optional<WorkerCollations> m_utf8Collations;
    // The collations that fold the lines of the list being read.
    WorkerCollations* m_folding = &m_collations;
    // The name of the list being read.
    const std::string* m_reading = nullptr;
    // The identities of the common list being read, while in memory.
    std::optional<IdentitySet> m_gathering;
    // The lists' bytes known before reading, and those read so far.
    std::uint64_t m_known = 0;
    std::uint64_t m_read = 0;
};

GroupSelector::GroupSelector(const OperationOptions& options, LineCollation& collation, const ListLimits& limits)
    : m_occurrences(options.selection.occurrences), m_exact(options.equality == Equality::ExactBytes)
{
    // The reader's workers are started only for lists.
    if (!options.selection.subtract.empty() || !options.selection.common.empty())
        ListReader(*this, options, collation, limits).read();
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
