// SPDX-License-Identifier: GPL-3.0-or-later
#include "corpus/corpus.h"

#include "corpus/distinctcounter.h"
#include "corpus/letters.h"
#include "corpus/linegenerator.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace bench {
namespace {

// Writes a corpus of the chosen kind to a file and gathers its statistics on the way. The write
// loop lets a generator append each line straight to the file object's buffer, counts a
// case-folded copy of that line for distinctness, then adds the line break and lets a full buffer
// spill to disk. The file has to be closed explicitly, both for the last lines to be written and
// for late write errors to surface. The names and default line counts of the kinds are kept here
// too.
constexpr std::size_t kFlushBytes = 1 << 20;

// Average bytes a line, to size the words vocabulary when a byte size is asked for.
constexpr std::uint64_t kWordsLineBytesTimesTen = 92;

// Runs only when a CorpusFile goes away without close(), as when an exception unwinds, so the
// result of fclose is dropped.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePointer = std::unique_ptr<std::FILE, FileCloser>;

[[noreturn]] void failWriting(const std::string& path, int error)
{
    throw std::runtime_error("cannot write " + path + ": " + std::strerror(error));
}

class CorpusFile {
public:
    explicit CorpusFile(const std::string& path) : m_path(path), m_file(std::fopen(path.c_str(), "wb"))
    {
        if (!m_file)
            failWriting(m_path, errno);
        // The extra 4096 bytes take the line that crosses the flush mark, so the buffer seldom has
        // to reallocate.
        m_buffer.reserve(kFlushBytes + 4096);
    }

    std::string& buffer() { return m_buffer; }

    void flushIfFull()
    {
        if (m_buffer.size() >= kFlushBytes)
            flush();
    }

    void close()
    {
        flush();
        // release() gives up ownership first, so the deleter cannot close the handle a second
        // time. The result is checked because stdio may hold back data and report a full disk only
        // here.
        if (std::fclose(m_file.release()) != 0)
            failWriting(m_path, errno);
    }

private:
    void flush()
    {
        if (!m_buffer.empty() && std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_file.get()) != m_buffer.size())
            failWriting(m_path, errno);
        m_buffer.clear();
    }

    std::string m_path;
    FilePointer m_file;
    std::string m_buffer;
};

std::unique_ptr<LineGenerator> makeGenerator(CorpusKind kind, std::uint64_t seed, CorpusSize size,
                                             unsigned vocabularyPerMille)
{
    switch (kind) {
    case CorpusKind::Words:
        // A byte size becomes a line estimate at 9.2 bytes a line: 92,000 bytes give 10,000 lines.
        return makeWordsGenerator(seed, size.lines != 0 ? size.lines : size.bytes * 10 / kWordsLineBytesTimesTen,
                                  vocabularyPerMille);
    case CorpusKind::Logs: return makeLogsGenerator(seed);
    case CorpusKind::Urls: return makeUrlsGenerator(seed);
    }
    throw std::logic_error("no generator for this corpus kind");
}

} // namespace

std::optional<CorpusKind> corpusKindFromName(std::string_view name)
{
    for (const auto kind : {CorpusKind::Words, CorpusKind::Logs, CorpusKind::Urls})
        if (corpusKindName(kind) == name)
            return kind;
    return std::nullopt;
}

std::string_view corpusKindName(CorpusKind kind)
{
    switch (kind) {
    case CorpusKind::Words: return "words";
    case CorpusKind::Logs: return "logs";
    case CorpusKind::Urls: return "urls";
    }
    return "";
}

std::uint64_t defaultLineCount(CorpusKind kind)
{
    switch (kind) {
    case CorpusKind::Words: return 10'000'000;
    case CorpusKind::Logs: return 1'000'000;
    case CorpusKind::Urls: return 1'220'000;
    }
    return 0;
}

CorpusStats writeCorpus(CorpusKind kind, std::uint64_t seed, CorpusSize size, const std::string& path,
                        unsigned vocabularyPerMille)
{
    if (size.lines == 0 && size.bytes == 0)
        size.lines = defaultLineCount(kind);
    const auto generator = makeGenerator(kind, seed, size, vocabularyPerMille);

    CorpusFile file(path);
    CorpusStats stats;
    DistinctCounter distinct;
    std::string folded;
    auto& buffer = file.buffer();
    // A line count wins over a byte size. By bytes, the loop ends after the line that reaches the
    // size, so the file can run over by part of a line.
    while (size.lines != 0 ? stats.lines < size.lines : stats.bytes < size.bytes) {
        const auto lineStart = buffer.size();
        generator->appendLine(buffer);
        // Folded before the break is appended, so the key holds only the line's text, and before a
        // flush can empty the buffer it views.
        foldCase(std::string_view(buffer).substr(lineStart), folded);
        distinct.add(folded);
        buffer.append(generator->lineBreak());
        stats.bytes += buffer.size() - lineStart;
        ++stats.lines;
        file.flushIfFull();
    }
    file.close();
    stats.distinctLines = distinct.count();
    return stats;
}

} // namespace bench
