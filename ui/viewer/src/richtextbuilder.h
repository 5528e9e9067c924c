// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "rtf/rtfdocument.h"

#include <QFont>

#include <memory>

class QTextDocument;

namespace ui {

// Lays a read RTF document out as a QTextDocument: its paragraphs with their
// alignment and indents, its runs with their fonts, sizes, colours and styles.
// Text with no font of its own uses `baseFace`'s family.
std::unique_ptr<QTextDocument> buildRichDocument(const rtf::Document& document, const QFont& baseFace);

} // namespace ui
