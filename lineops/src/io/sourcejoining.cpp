// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/sourcejoining.h"

#include "io/sourcefeed.h"
#include "io/wholeread.h"
#include "lineops/errors.h"
#include "parallel/executor.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace lineops::detail {

std::string_view lineEndBetween(char last, char first, const LineEnds& lineEnds)
{
    if (lineEnds.nul())
        return last == '\0' ? std::string_view() : std::string_view("\0", 1);
    if ((last != '\n' && last != '\r') || (last == '\r' && first == '\n'))
        return "\n";
    return {};
}

void refuseUtf16AmongSeveral(const std::string& name, std::string_view head, bool several, const LineEnds& lineEnds)
{
    if (several && !lineEnds.nul() && (head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF")))
        throwOpenError(name, std::string("A UTF-16 source can only be worked alone"));
}

Joiner::Joiner(TextSink write, bool several, LineEnds lineEnds)
    : m_write(std::move(write)), m_several(several), m_lineEnds(lineEnds)
{
}

void Joiner::beginSource(const std::string& name, bool first)
{
    m_name = &name;
    m_first = first;
    m_head.clear();
    m_atHead = true;
    m_sourceStart = true;
}

void Joiner::put(std::string_view bytes)
{
    if (m_atHead) {
        const std::size_t wanted = kUtf8Bom.size() - m_head.size();
        const std::size_t taken = std::min(wanted, bytes.size());
        m_head.append(bytes.substr(0, taken));
        bytes.remove_prefix(taken);
        if (m_head.size() < kUtf8Bom.size())
            return;
        passHead();
    }
    passOn(bytes);
}

void Joiner::endSource()
{
    if (m_atHead)
        passHead();
}

void Joiner::passHead()
{
    m_atHead = false;
    std::string_view head = m_head;
    refuseUtf16AmongSeveral(*m_name, head, m_several, m_lineEnds);
    // The first source's mark goes on in front of the text; it is no
    // line's bytes, so a source of a mark alone has no lines.
    if (const std::size_t mark = m_lineEnds.markBytes(head); mark != 0) {
        if (m_first)
            m_write(head.substr(0, mark));
        head.remove_prefix(mark);
    }
    passOn(head);
}

void Joiner::passOn(std::string_view bytes)
{
    if (bytes.empty())
        return;
    if (std::exchange(m_sourceStart, false) && m_wroteAny) {
        if (const std::string_view end = lineEndBetween(m_last, bytes.front(), m_lineEnds); !end.empty())
            m_write(end);
    }
    m_write(bytes);
    m_last = bytes.back();
    m_wroteAny = true;
}

namespace {

// Where one file's bytes [from, to) go in the joined block: at `at`.
struct Place {
    int file;
    std::uint64_t from;
    std::uint64_t to;
    std::uint64_t at;
};

// Where each file's bytes go in the block, and the line ends put between
// them, by the joiner's rules, told by each file's first bytes and the
// last byte of the one before: its mark left out (the first source's stays
// in front), and the line end before it that lineEndBetween asks for.
struct Layout {
    std::vector<Place> places;
    std::vector<std::pair<std::uint64_t, char>> breaks;
    std::uint64_t bytes = 0;
};

// The layout of files of `sizes`; nullopt where a file's last byte cannot
// be read (it was cut meanwhile).
std::optional<Layout> layOut(const std::vector<FeedSource>& sources, const std::vector<std::uint64_t>& sizes,
                             LineEnds lineEnds)
{
    Layout layout;
    bool wroteAny = false;
    char last = '\0';
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const FeedSource& source = sources[i];
        const int file = source.opened.file.get();
        const std::string_view head = std::string_view(source.start).substr(0, kUtf8Bom.size());
        refuseUtf16AmongSeveral(source.name, head, sources.size() > 1, lineEnds);
        const std::uint64_t from = lineEnds.markBytes(head);
        if (i == 0 && from > 0) {
            layout.places.push_back({file, 0, from, 0});
            layout.bytes = from;
        }
        if (sizes[i] <= from)
            continue;
        char end = '\0';
        if (::pread(file, &end, 1, static_cast<off_t>(sizes[i] - 1)) != 1)
            return std::nullopt;
        const char first = source.start.size() > from ? source.start[from] : end;
        if (const std::string_view between = wroteAny ? lineEndBetween(last, first, lineEnds) : std::string_view();
            !between.empty())
            layout.breaks.push_back({layout.bytes++, between.front()});
        layout.places.push_back({file, from, sizes[i], layout.bytes});
        layout.bytes += sizes[i] - from;
        wroteAny = true;
        last = end;
    }
    return layout;
}

// Reads every place's bytes into `block` by position, in steps of 16 MB,
// each of up to `workers` taking the next step; false where a read fails
// or finds a file cut meanwhile (the steps left are then passed over).
bool readPlaces(const std::vector<Place>& places, ByteBlock& block, unsigned workers)
{
    constexpr std::uint64_t kStepBytes = std::uint64_t(16) << 20;
    struct Step {
        std::size_t place;
        std::uint64_t from;
        std::uint64_t to;
    };
    std::vector<Step> steps;
    for (std::size_t p = 0; p < places.size(); ++p) {
        for (std::uint64_t from = places[p].from; from < places[p].to; from += kStepBytes)
            steps.push_back({p, from, std::min(places[p].to, from + kStepBytes)});
    }
    std::atomic<bool> failed{false};
    forEachItem(workers, steps.size(), [&](std::size_t s) {
        if (failed)
            return;
        const Place& place = places[steps[s].place];
        for (std::uint64_t at = steps[s].from; at < steps[s].to;) {
            const ssize_t got = ::pread(place.file, block.data() + place.at + (at - place.from),
                                        static_cast<std::size_t>(steps[s].to - at), static_cast<off_t>(at));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                failed = true;
                break;
            }
            at += static_cast<std::uint64_t>(got);
        }
    });
    return !failed;
}

} // namespace

std::optional<ByteBlock> readJoinedFiles(const std::vector<FeedSource>& sources, std::uint64_t most, unsigned workers,
                                         LineEnds lineEnds)
{
    std::uint64_t total = 0;
    std::vector<std::uint64_t> sizes;
    for (const FeedSource& source : sources) {
        struct stat info {};
        if (source.closedAs || source.opened.stream || ::fstat(source.opened.file.get(), &info) != 0)
            return std::nullopt;
        sizes.push_back(static_cast<std::uint64_t>(info.st_size));
        total += sizes.back() + 1;
    }
    if (total > most)
        return std::nullopt;
    const std::optional<Layout> layout = layOut(sources, sizes, lineEnds);
    if (!layout)
        return std::nullopt;
    ByteBlock block(layout->bytes);
    for (const auto& [at, end] : layout->breaks)
        block.data()[at] = end;
    // A read error or a file cut meanwhile: the feed reads them all
    // instead, and tells what fails.
    if (!readPlaces(layout->places, block, workers))
        return std::nullopt;
    for (const FeedSource& source : sources)
        checkUnchangedSinceOpened(source.opened, source.name);
    return block;
}

} // namespace lineops::detail
