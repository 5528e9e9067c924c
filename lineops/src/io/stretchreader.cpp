// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/stretchreader.h"

#include "io/sourcepieces.h"
#include "lineops/errors.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace lineops::detail {

StretchReader::StretchReader(int file, const std::string& name, LineEnds lineEnds, std::uint64_t blockBytes,
                             std::uint64_t mostBytes, const Progress* progress)
    : m_file(file),
      m_name(name),
      m_lineEnds(lineEnds),
      m_mostBytes(std::max(mostBytes, blockBytes)),
      m_progress(progress),
      m_block(blockBytes)
{
}

std::string_view StretchReader::next(Team& team)
{
    // What the last cut left over comes first.
    std::memmove(m_block.data(), m_block.data() + m_cut, m_held - m_cut);
    m_held -= m_cut;
    m_cut = 0;
    for (;;) {
        if (!m_ended)
            readMore(team);
        if (m_ended) {
            m_cut = m_held;
            break;
        }
        m_cut = lastKnownBreakEnd(m_block.data(), m_held, m_lineEnds);
        if (m_cut > 0)
            break;
        // One line fills the block: it is read whole all the same.
        growForLine(m_block, m_held, m_mostBytes);
    }
    return {m_block.data(), m_cut};
}

void StretchReader::readMore(Team& team)
{
    const std::uint64_t room = m_block.size() - m_held;
    const unsigned workers = team.workers();
    const auto start = [&](unsigned worker) { return room * worker / workers; };
    // How many bytes of its stretch each worker found before the end.
    std::vector<std::uint64_t> got(workers, 0);
    team.run([&](unsigned worker) {
        const std::uint64_t from = start(worker);
        got[worker] =
            readSourceAt(m_file, m_block.data() + m_held + from, start(worker + 1) - from, m_offset + from, m_name);
    });
    if (m_progress != nullptr && m_progress->stopRequested())
        throw ECancelled();
    // What was read up to the first stretch that came short: the end of the
    // file (a file that shrank meanwhile is read again by the caller).
    std::uint64_t read = 0;
    for (unsigned worker = 0; worker < workers; ++worker) {
        read += got[worker];
        if (got[worker] < start(worker + 1) - start(worker)) {
            m_ended = true;
            break;
        }
    }
    m_held += read;
    m_offset += read;
}

} // namespace lineops::detail
