// SPDX-License-Identifier: GPL-3.0-or-later
#include "ways/listedoutput.h"

#include "io/outputbuffer.h"
#include "io/sourcepieces.h"
#include "lineops/errors.h"
#include "lineops/progress.h"
#include "selection/listparts.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lineops::detail {

namespace {

// The output is read in blocks of this size; every other buffer here is
// smaller.
constexpr std::uint64_t kBlockBytes = std::uint64_t(4) << 20;
constexpr std::size_t kBufferBytes = std::size_t(64) << 10;

// What a line of the output is known by: for Count Dupes, the line before
// its ": " and count.
std::string_view lineOf(std::string_view written, const Plan& plan)
{
    if (plan.output != RunOutput::Counts)
        return written;
    const std::size_t separator = written.rfind(kCountSeparator);
    return separator == std::string_view::npos ? written : written.substr(0, separator);
}

// Appends bytes to a temporary file through a buffer.
class BufferedAppend {
public:
    explicit BufferedAppend(TemporaryFile& file) : m_file(file) {}
    void put(char byte)
    {
        m_waiting.push_back(byte);
        if (m_waiting.size() >= kBufferBytes)
            flush();
    }
    void flush()
    {
        m_file.append(m_waiting);
        m_waiting.clear();
    }

private:
    TemporaryFile& m_file;
    std::string m_waiting;
};

// Reads bytes of a temporary file in order from `from` on, through a
// buffer.
class BufferedRead {
public:
    BufferedRead(const TemporaryFile& file, std::uint64_t from, std::uint64_t to)
        : m_file(file), m_next(from), m_end(to)
    {
    }
    char next()
    {
        if (m_at == m_buffer.size()) {
            // More is asked than was written: the file was damaged.
            if (m_next >= m_end)
                throw damagedTemporaryFile();
            m_buffer.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kBufferBytes / 16, m_end - m_next)));
            m_file.readAt(m_next, m_buffer.data(), m_buffer.size());
            m_next += m_buffer.size();
            m_at = 0;
        }
        return m_buffer[m_at++];
    }

private:
    const TemporaryFile& m_file;
    std::uint64_t m_next;
    std::uint64_t m_end;
    std::string m_buffer;
    std::size_t m_at = 0;
};

// Calls fn(line, bytes) for every line of `made`, read from its start
// after its byte-order mark `mark`: the line as it is known, and its bytes
// with what ends it.
template <typename Fn>
void forEachWritten(TemporaryFile& made, const Plan& plan, std::string_view mark, Fn&& fn)
{
    const std::string name = "/proc/self/fd/" + std::to_string(made.get());
    rewind(made.get(), name);
    SourcePieces pieces(made.get(), name, plan.lineEnds, SourcePieces::kAnyLines, plan.longestLine,
                        plan.options.progress);
    ByteBlock block(kBlockBytes);
    for (;;) {
        const bool first = pieces.consumed() == 0;
        const std::uint64_t length = pieces.next(block);
        if (length == 0)
            return;
        std::string_view text(block.data(), length);
        if (first) {
            // The output was made with the mark in front: else damaged.
            if (!text.starts_with(mark))
                throw damagedTemporaryFile();
            text.remove_prefix(mark.size());
        }
        // Each line's bytes run up to where the next starts; the piece
        // ends after its last line's end.
        std::string_view line;
        std::uint64_t start = 0;
        bool waiting = false;
        plan.lineEnds.forEach(text, [&](std::string_view next, std::uint64_t offset) {
            if (waiting)
                fn(line, text.substr(start, offset - start));
            line = next;
            start = offset;
            waiting = true;
        });
        if (waiting)
            fn(line, text.substr(start));
    }
}

} // namespace

void writeListed(TemporaryFile& made, std::string_view mark, const std::string& outputName, LineCollation& collation,
                 const Plan& plan)
{
    const ListParts& lists = *plan.selector.listsOnDisk();
    const unsigned parts = lists.parts();
    const std::string& folder = plan.temporaryFolder;
    std::string storage;

    // Each line's identity to its part, and the part of each line in order.
    PartFiles identities(parts, folder);
    TemporaryFile routes(folder);
    {
        BufferedAppend route(routes);
        forEachWritten(made, plan, mark, [&](std::string_view line, std::string_view) {
            const std::string_view identity = plan.selector.identityOf(lineOf(line, plan), collation, storage);
            const unsigned part = lists.partOf(identity);
            route.put(static_cast<char>(part));
            identities.add(part, identity);
        });
        route.flush();
        identities.flush();
    }

    // Part by part, whether each of its lines is kept, one byte a line; the
    // parts one after another in one file.
    TemporaryFile decisions(folder);
    std::vector<std::uint64_t> partStarts(parts + 1, 0);
    {
        BufferedAppend decide(decisions);
        for (unsigned part = 0; part < parts; ++part) {
            const ListParts::Part loaded = lists.load(part);
            identities.forEach(part, [&](std::string_view identity) { decide.put(loaded.keeps(identity) ? 1 : 0); });
            decide.flush();
            partStarts[part + 1] = decisions.size();
            if (plan.options.progress != nullptr && plan.options.progress->stopRequested())
                throw ECancelled();
        }
    }

    // The lines kept, in their order: each line's part, as the routes
    // recorded it, says whose decision comes next, so nothing is compared
    // (no merge of sorted inputs).
    std::vector<BufferedRead> kept;
    kept.reserve(parts);
    for (unsigned part = 0; part < parts; ++part)
        kept.emplace_back(decisions, partStarts[part], partStarts[part + 1]);
    BufferedRead route(routes, 0, routes.size());
    ReplacingFile result(outputName, plan.outputErrors(), plan.writtenLines());
    {
        OutputBuffer out(result);
        bool marked = false;
        forEachWritten(made, plan, mark, [&](std::string_view, std::string_view bytes) {
            if (!std::exchange(marked, true))
                out.put(mark);
            const auto part = static_cast<unsigned char>(route.next());
            if (part >= parts)
                throw damagedTemporaryFile();
            if (kept[part].next() != 0)
                out.put(bytes);
        });
        if (!marked)
            out.put(mark);
        out.flush();
    }
    if (plan.options.progress != nullptr && plan.options.progress->stopRequested())
        throw ECancelled();
    result.commit();
}

} // namespace lineops::detail
