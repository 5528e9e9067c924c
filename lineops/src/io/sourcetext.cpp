// SPDX-License-Identifier: GPL-3.0-or-later
#include "lineops/sourcetext.h"

#include "lineops/errors.h"
#include "lineops/progress.h"
#include "lineops/resources.h"

#include "io/sourcefeed.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace lineops {

namespace {

// What a decompressor may take, as an operation's plan gives it from the
// budget: a quarter of it, within these bounds.
constexpr std::uint64_t kLeastDecoderBytes = std::uint64_t(64) << 20;
constexpr std::uint64_t kMostDecoderBytes = std::uint64_t(2) << 30;
constexpr std::size_t kBlockBytes = std::size_t(1) << 20;

std::uint64_t decoderMemory()
{
    return std::clamp(defaultMemoryBudget() / 4, kLeastDecoderBytes, kMostDecoderBytes);
}

// The opened sources as one stream, and how far the feed's thread has read
// them: a duplicate of each source's descriptor shares its offset.
class FedSources {
public:
    FedSources(const std::vector<std::string>& names, LineEnds lineEnds, bool decompress, Progress* progress)
    {
        std::vector<detail::FeedSource> opened;
        opened.reserve(names.size());
        for (const std::string& name : names)
            opened.push_back({name, openSource(name, false, progress), {}, {}});
        for (detail::FeedSource& source : opened) {
            source.start = readStart(source.opened.file.get(), source.name, detail::kMagicBytes, progress);
            struct stat status {};
            if (::fstat(source.opened.file.get(), &status) == 0)
                m_total += static_cast<std::uint64_t>(status.st_size);
            m_positions.emplace_back(::dup(source.opened.file.get()));
        }
        m_feed.emplace(std::move(opened), decompress, decoderMemory(), lineEnds);
    }

    const OpenSource& stream() const noexcept { return m_feed->stream(); }
    std::uint64_t total() const noexcept { return m_total; }

    // The bytes of the sources read so far.
    std::uint64_t done() const noexcept
    {
        std::uint64_t done = 0;
        for (const FileHandle& position : m_positions) {
            const off_t at = position.get() >= 0 ? ::lseek(position.get(), 0, SEEK_CUR) : -1;
            done += at > 0 ? static_cast<std::uint64_t>(at) : 0;
        }
        return std::min(done, m_total);
    }

private:
    std::vector<FileHandle> m_positions;
    std::uint64_t m_total = 0;
    std::optional<detail::SourceFeed> m_feed;
};

bool startsCompressed(const std::string& name, Progress* progress)
{
    const OpenSource opened = openSource(name, false, progress);
    return detail::isCompressed(readStart(opened.file.get(), name, detail::kMagicBytes, progress));
}

void report(Progress* progress, const FedSources& fed)
{
    if (progress != nullptr)
        progress->advance(Stage::Reading, fed.done(), fed.total());
}

} // namespace

ByteBlock readSourceText(const std::string& name, Progress* progress)
{
    if (!startsCompressed(name, progress))
        return readSourceFile(name, progress);
    FedSources fed({name}, LineEnds(LineEnd::Breaks), true, progress);
    ByteBlock text(std::max<std::uint64_t>(fed.total() * 4, kBlockBytes));
    std::uint64_t filled = 0;
    for (;;) {
        if (text.size() - filled < kBlockBytes) {
            ByteBlock larger(text.size() * 2);
            std::memcpy(larger.data(), text.data(), filled);
            text = std::move(larger);
        }
        const std::size_t got = readSource(fed.stream(), text.data() + filled, kBlockBytes, name, progress);
        if (got == 0)
            break;
        filled += got;
        report(progress, fed);
    }
    text.truncate(filled);
    return text;
}

std::uint64_t countSourceLines(const std::vector<std::string>& names, LineEnd lineEnd, bool decompress,
                               Progress* progress)
{
    const LineEnds ends(lineEnd);
    const auto isEnd = [&ends](char c) { return ends.nul() ? c == '\0' : c == '\n' || c == '\r'; };
    FedSources fed(names, ends, decompress, progress);
    ByteBlock block(kBlockBytes + 1);
    const std::string& name = names.empty() ? std::string() : names.front();
    // The line ends of each block, and one more for a last line without
    // one. A CR that ends a block may have its LF at the start of the next:
    // it is carried over and counted with what follows.
    std::uint64_t lineEnds = 0;
    std::size_t carried = 0;
    char last = '\n';
    for (;;) {
        const std::size_t got = readSource(fed.stream(), block.data() + carried, kBlockBytes, name, progress);
        const std::string_view view(block.data(), carried + got);
        if (got == 0) {
            lineEnds += carried;
            break;
        }
        last = view.back();
        const bool carry = !ends.nul() && last == '\r';
        const std::string_view counted = carry ? view.substr(0, view.size() - 1) : view;
        lineEnds += ends.count(counted) - (!counted.empty() && !isEnd(counted.back()) ? 1 : 0);
        carried = carry ? 1 : 0;
        if (carry)
            block.data()[0] = '\r';
        report(progress, fed);
    }
    return lineEnds + (isEnd(last) ? 0 : 1);
}

} // namespace lineops
