// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewer/fileload.h"

#include "viewer/viewerpane.h"

#include "charsetdecoder.h"
#include "plaintextlayout.h"
#include "richtextbuilder.h"

#include "lineops/files.h"
#include "lineops/sourcetext.h"
#include "rtf/rtfdocument.h"

#include <QTextDocument>

#include <new>
#include <optional>

namespace ui {
namespace {

constexpr std::string_view kRichTextStart = "{\\rtf";

// Reading and laying out each take about as long per byte, so a load reports
// reading as the first half of its run and laying out as the second.
class HalvesProgress : public lineops::Progress {
public:
    explicit HalvesProgress(lineops::Progress& whole) : m_whole(whole) {}

    // Both halves run on one thread, one after the other.
    void startSecondHalf() noexcept { m_second = true; }

    void advance(lineops::Stage, std::uint64_t done, std::uint64_t total) override
    {
        m_whole.advance(lineops::Stage::Reading, m_second ? total + done : done, 2 * total);
    }
    bool stopRequested() const override { return m_whole.stopRequested(); }

private:
    lineops::Progress& m_whole;
    bool m_second = false;
};

} // namespace

struct FileLoad::Content {
    std::optional<rtf::Document> rich;
    std::unique_ptr<PlainText> plain;
    std::unique_ptr<RowIndex> rows;
    std::uint64_t lines = 0;
};

FileLoad::FileLoad(const ViewerPane& pane, std::string fileName)
    : m_fileName(std::move(fileName)), m_settings(pane.m_settings), m_columns(pane.columnsAt(true))
{
}

FileLoad::~FileLoad() = default;

void FileLoad::run(lineops::Progress* progress)
{
    std::optional<HalvesProgress> halves;
    if (progress != nullptr)
        halves.emplace(*progress);
    lineops::Progress* reporter = halves ? &*halves : nullptr;

    // Opening failures and a stop pass on as they are; the pane keeps its text.
    lineops::ByteBlock bytes;
    try {
        bytes = lineops::readSourceText(m_fileName, reporter);
    } catch (const lineops::EOutOfMemory&) {
        throw EOutOfResources();
    }
    auto content = std::make_unique<Content>();
    try {
        if (bytes.view().starts_with(kRichTextStart))
            content->rich = rtf::read(bytes.view());
        if (!content->rich) {
            if (halves)
                halves->startSecondHalf();
            if (std::optional<lineops::ByteBlock> utf8 = utf16AsUtf8(bytes.view()))
                content->plain = std::make_unique<PlainText>(std::move(*utf8), CharsetDecoder("UTF-8"));
            else
                content->plain = std::make_unique<PlainText>(std::move(bytes), CharsetDecoder(m_settings.charset));
            content->rows = std::make_unique<RowIndex>(*content->plain, m_columns, reporter);
            content->lines = lineops::countLines(content->plain->bytes(content->plain->begin(), content->plain->end()));
        }
    } catch (const lineops::ECancelled&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw EOutOfResources();
    } catch (const lineops::Error&) {
        // Neither the rich-text nor the plain-text reading worked.
        throw EOutOfResources();
    }
    m_content = std::move(content);
}

void FileLoad::showIn(ViewerPane& pane)
{
    try {
        if (m_content->rich)
            pane.showRichText(buildRichDocument(*m_content->rich, pane.font()));
        else
            pane.showPlainText(std::move(m_content->plain), std::move(m_content->rows), m_content->lines);
    } catch (const std::bad_alloc&) {
        throw EOutOfResources();
    }
}

} // namespace ui
