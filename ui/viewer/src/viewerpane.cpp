#include "viewer/viewerpane.h"

#include "lineops/files.h"

#include <QPainter>
#include <QTextDocument>

namespace ui {

ViewerPane::ViewerPane(QWidget* parent) : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("RichEdit1"));
}

ViewerPane::~ViewerPane() = default;

void ViewerPane::setTextSettings(const lineops::TextSettings& settings)
{
    m_settings = settings;
}

void ViewerPane::showFile(const std::string& fileName)
{
    const lineops::ByteBlock bytes = lineops::readSourceFile(fileName);
    QString text = QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size()));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    m_text = text;
    viewport()->update();
}

std::int64_t ViewerPane::lineCount() const
{
    if (m_text.isEmpty())
        return 0;
    std::int64_t lines = m_text.count(QLatin1Char('\n'));
    if (!m_text.endsWith(QLatin1Char('\n')))
        ++lines;
    return lines;
}

void ViewerPane::clear()
{
    m_text.clear();
    viewport()->update();
}

void ViewerPane::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.drawText(viewport()->rect(), Qt::TextWordWrap, m_text);
}

void ViewerPane::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
}

} // namespace ui
