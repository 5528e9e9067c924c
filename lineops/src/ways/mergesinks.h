// SPDX-License-Identifier: GPL-3.0-or-later
// Where the merges of runs send their groups: into a run of a later merge,
// into the output or a part of it, into the runs of another order, or on
// through the selection.
#pragma once

#include "grouping/linegrouping.h"
#include "io/outputbuffer.h"
#include "io/temporaryfile.h"
#include "lineops/options.h"
#include "plan/plan.h"
#include "runs/runs.h"
#include "selection/groupselector.h"
#include "ways/runmaking.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lineops::detail {

// Merged groups into a run of a later merge: Duplicates::Ignored keeps the
// first spelling of the earliest run; Accepted keeps every line, the later
// runs' first, as the output has them.
class RunSink : public MergeSink {
public:
    RunSink(RunWriter& writer, Duplicates policy) : m_writer(writer), m_policy(policy) {}

    void group(const std::vector<RunReader*>& equal) override
    {
        std::uint64_t count = 0;
        std::uint64_t lineCount = 0;
        for (const RunReader* reader : equal) {
            count += reader->count();
            lineCount += reader->lineCount();
        }
        RunReader& first = *equal.front();
        GroupHeader header;
        header.prefix = first.prefix();
        header.folded = first.folded();
        header.exactIsLine = !first.exact().empty();
        header.count = count;
        header.first = first.first();
        if (m_policy == Duplicates::Ignored) {
            header.lineCount = 1;
            m_writer.beginGroup(header, first.nextLine());
            return;
        }
        // The later runs' lines first; the record begins with the first of
        // them.
        header.lineCount = lineCount;
        std::uint64_t written = 0;
        for (auto reader = equal.rbegin(); reader != equal.rend(); ++reader) {
            for (std::uint64_t i = 0; i < (*reader)->lineCount(); ++i, ++written) {
                const std::string_view line = (*reader)->nextLine();
                if (written == 0)
                    m_writer.beginGroup(header, line);
                else
                    m_writer.line(line);
            }
        }
    }

private:
    RunWriter& m_writer;
    Duplicates m_policy;
};

// Merged groups into the output, as the operation writes them: into the
// output itself (OutputBuffer) or into a part of it kept aside (PartFile).
template <typename Out>
class OutputSink : public MergeSink {
public:
    OutputSink(Out& out, Duplicates policy, RunOutput output, std::string_view lineBreak)
        : m_out(out), m_policy(policy), m_output(output), m_lineBreak(lineBreak)
    {
    }

    void group(const std::vector<RunReader*>& equal) override
    {
        if (m_policy == Duplicates::Accepted) {
            for (auto reader = equal.rbegin(); reader != equal.rend(); ++reader) {
                for (std::uint64_t i = 0; i < (*reader)->lineCount(); ++i) {
                    m_out.put((*reader)->nextLine());
                    m_out.put(m_lineBreak);
                }
            }
            return;
        }
        m_out.put(equal.front()->nextLine());
        if (m_output == RunOutput::Counts) {
            std::uint64_t count = 0;
            for (const RunReader* reader : equal)
                count += reader->count();
            CountTail room;
            m_out.put(countTail(count, room));
        }
        m_out.put(m_lineBreak);
    }

private:
    Out& m_out;
    Duplicates m_policy;
    RunOutput m_output;
    std::string_view m_lineBreak;
};

// A part of the output merged beside the first, in a temporary file until
// the parts before it are written.
class PartFile {
public:
    static constexpr std::size_t kBytes = kMergePartBytes;

    explicit PartFile(const std::string& folder) : m_file(folder) { m_buffer.reserve(kBytes); }

    void put(std::string_view bytes)
    {
        if (m_buffer.size() + bytes.size() > kBytes)
            flush();
        if (bytes.size() > kBytes)
            m_file.append(bytes);
        else
            m_buffer.append(bytes);
    }

    void flush()
    {
        m_file.append(m_buffer);
        m_buffer.clear();
    }

    // Puts all that was written after what `out` holds, and frees it.
    void moveTo(OutputBuffer& out)
    {
        flush();
        std::string chunk(kBytes, '\0');
        for (std::uint64_t at = 0; at < m_file.size(); at += chunk.size()) {
            const std::size_t size =
                static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), m_file.size() - at));
            m_file.readAt(at, chunk.data(), size);
            out.put(std::string_view(chunk.data(), size));
        }
    }

private:
    TemporaryFile m_file;
    std::string m_buffer;
};

// Merged groups into runs in the order the output asks for: each output
// line a record whose key prefix is its place (as two words: where the line
// first occurs, or its count and its place in alphabetical order, or its
// place counted from the end), gathered in memory up to a limit, sorted and
// written as a run. A merge of these runs then writes the output.
class ReorderSink : public MergeSink {
public:
    // Places are counted from `firstPlace`: a merge cut into parts gives each
    // part places above those of the parts before it.
    ReorderSink(Runs& runs, const std::string& folder, Duplicates policy, Ordering ordering, std::uint64_t memory,
                std::uint64_t firstPlace)
        : m_runs(runs), m_folder(folder), m_policy(policy), m_ordering(ordering), m_memory(memory), m_place(firstPlace)
    {
    }

    void group(const std::vector<RunReader*>& equal) override
    {
        if (m_policy == Duplicates::Accepted) {
            // Only reversed: every line its own record, counted from the end.
            for (auto reader = equal.rbegin(); reader != equal.rend(); ++reader) {
                for (std::uint64_t i = 0; i < (*reader)->lineCount(); ++i)
                    add(~m_place++, 0, (*reader)->nextLine(), 1);
            }
            return;
        }
        std::uint64_t count = 0;
        for (const RunReader* reader : equal)
            count += reader->count();
        RunReader& first = *equal.front();
        const std::uint64_t place = m_place++;
        switch (m_ordering.order) {
        case LineOrder::FirstOccurrence: add(first.first(), 0, first.nextLine(), count); break;
        case LineOrder::ByCount:
            if (m_ordering.reverse)
                add(count, ~place, first.nextLine(), count);
            else
                add(~count, place, first.nextLine(), count);
            break;
        case LineOrder::Alphabetical: add(~place, 0, first.nextLine(), count); break;
        }
    }

    // Writes what is gathered as the last run.
    void finish() { writeGathered(); }

private:
    struct Record {
        std::uint64_t key[2];
        std::uint64_t count;
        std::size_t start;
        std::uint32_t length;
    };

    void add(std::uint64_t high, std::uint64_t low, std::string_view line, std::uint64_t count)
    {
        m_records.push_back({{high, low}, count, m_lines.size(), checkedLength(line.size())});
        m_lines.append(line);
        if (m_lines.size() + m_records.size() * sizeof(Record) >= m_memory)
            writeGathered();
    }

    void writeGathered()
    {
        if (m_records.empty())
            return;
        std::sort(m_records.begin(), m_records.end(), [](const Record& a, const Record& b) {
            return a.key[0] != b.key[0] ? a.key[0] < b.key[0] : a.key[1] < b.key[1];
        });
        // All these runs share one file.
        if (m_runs.files.empty())
            m_runs.files.push_back(std::make_unique<TemporaryFile>(m_folder));
        RunWriter writer(*m_runs.files.front());
        for (const Record& record : m_records) {
            GroupHeader header;
            header.prefix = KeyPrefix{{record.key[0], record.key[1], 0, 0}};
            header.count = record.count;
            header.lineCount = 1;
            writer.beginGroup(header, std::string_view(m_lines).substr(record.start, record.length));
        }
        m_runs.runs.push_back(writer.finish());
        m_records.clear();
        m_lines.clear();
    }

    Runs& m_runs;
    const std::string& m_folder;
    Duplicates m_policy;
    Ordering m_ordering;
    std::uint64_t m_memory;
    std::uint64_t m_place;
    std::vector<Record> m_records;
    std::string m_lines;
};

// Hands on only the merged groups the output keeps.
class SelectingSink : public MergeSink {
public:
    SelectingSink(MergeSink& next, const GroupSelector& selector) : m_next(next), m_selector(selector) {}

    void group(const std::vector<RunReader*>& equal) override
    {
        std::uint64_t count = 0;
        for (const RunReader* reader : equal)
            count += reader->count();
        const RunReader& first = *equal.front();
        if (m_selector.keepsGroup(first.folded(), first.exact(), count))
            m_next.group(equal);
    }

private:
    MergeSink& m_next;
    const GroupSelector& m_selector;
};

} // namespace lineops::detail
