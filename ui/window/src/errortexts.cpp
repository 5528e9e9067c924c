// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/errortexts.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <iterator>

namespace ui {

namespace {

// The whole messages, and the reasons that follow a file name.
const char* const kFixedTexts[] = {
    QT_TRANSLATE_NOOP("ui::ErrorDisplay", "Stream write error"),
    QT_TRANSLATE_NOOP("ui::ErrorDisplay", "Out of memory"),
    QT_TRANSLATE_NOOP("ui::ErrorDisplay", "File not found"),
    QT_TRANSLATE_NOOP("ui::ErrorDisplay", "Invalid filename"),
    QT_TRANSLATE_NOOP("ui::ErrorDisplay", "Too many open files"),
    QT_TRANSLATE_NOOP("ui::ErrorDisplay", "File access denied"),
    QT_TRANSLATE_NOOP("ui::ErrorDisplay", "Read beyond end of file"),
    QT_TRANSLATE_NOOP("ui::ErrorDisplay", "Disk full"),
    QT_TRANSLATE_NOOP("ui::ErrorDisplay", "Invalid numeric input"),
    QT_TRANSLATE_NOOP("ui::ErrorDisplay", "Not a regular file"),
    QT_TRANSLATE_NOOP("ui::ErrorDisplay", "Unknown error"),
};

// A message with parts that are kept: the English form as a pattern (its
// captures in order) and as the source text of the translation (%1, %2, ...);
// the part that is itself a known text (a reason), counted from 1, or 0.
struct Form {
    const char* pattern;
    const char* text;
    int knownPart;
};
const Form kForms[] = {
    {"^Cannot open file \"(.*)\"\\. (.*)$", QT_TRANSLATE_NOOP("ui::ErrorDisplay", "Cannot open file \"%1\". %2"), 2},
    {"^Cannot create file \"(.*)\"\\. (.*)$", QT_TRANSLATE_NOOP("ui::ErrorDisplay", "Cannot create file \"%1\". %2"),
     2},
    // A failed write: its own words, what could not be written, the system's reason.
    {"^([^.]*)\\. Cannot write file \"(.*)\"\\. (.*)$",
     QT_TRANSLATE_NOOP("ui::ErrorDisplay", "%1. Cannot write file \"%2\". %3"), 1},
    {"^([^.]*)\\. Cannot write file \"(.*)\"$", QT_TRANSLATE_NOOP("ui::ErrorDisplay", "%1. Cannot write file \"%2\""),
     1},
    {"^([^.]*)\\. Cannot write a temporary file in \"(.*)\"\\. (.*)$",
     QT_TRANSLATE_NOOP("ui::ErrorDisplay", "%1. Cannot write a temporary file in \"%2\". %3"), 1},
    {"^Cannot create a temporary file in \"(.*)\"\\. (.*)$",
     QT_TRANSLATE_NOOP("ui::ErrorDisplay", "Cannot create a temporary file in \"%1\". %2"), 2},
    {"^I/O error (-?[0-9]+)$", QT_TRANSLATE_NOOP("ui::ErrorDisplay", "I/O error %1"), 0},
    {"^List index out of bounds \\((-?[0-9]+)\\)$",
     QT_TRANSLATE_NOOP("ui::ErrorDisplay", "List index out of bounds (%1)"), 0},
    {"^Unknown character set \"(.*)\"$", QT_TRANSLATE_NOOP("ui::ErrorDisplay", "Unknown character set \"%1\""), 0},
};

QString translated(const char* text)
{
    return QCoreApplication::translate("ui::ErrorDisplay", text);
}

QString translatedFixedText(const QString& text)
{
    for (const char* fixed : kFixedTexts) {
        if (text == QLatin1String(fixed))
            return translated(fixed);
    }
    return text;
}

} // namespace

QString translatedErrorText(const QString& message)
{
    for (const Form& form : kForms) {
        const QRegularExpression pattern(QString::fromLatin1(form.pattern),
                                         QRegularExpression::DotMatchesEverythingOption);
        const QRegularExpressionMatch match = pattern.match(message);
        if (!match.hasMatch())
            continue;
        QString text = translated(form.text);
        for (int part = 1; part <= pattern.captureCount(); ++part)
            text = text.arg(part == form.knownPart ? translatedFixedText(match.captured(part)) : match.captured(part));
        return text;
    }
    return translatedFixedText(message);
}

} // namespace ui
