// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/choices.h"

#include <QCoreApplication>
#include <QFile>

namespace ui {

namespace {

// Turns the user's choices into the options of a line operation, names a choice that the given
// command cannot honour, and words the choices as a short summary. options() converts without
// checking, so misfit() has to be asked first, as the main window does before each run. The last
// two functions are a pair that keeps several file names in one text box: joinSourceNames() quotes
// them and splitSourceNames() takes them apart again.
QString commandName(Command command)
{
    switch (command) {
    case Command::Deduplicate: return QCoreApplication::translate("ui::MainWindow", "Deduplicate");
    case Command::SortOnly: return QCoreApplication::translate("ui::MainWindow", "Sort Only");
    case Command::CountDupes: return QCoreApplication::translate("ui::MainWindow", "Count Dupes");
    }
    return {};
}

std::vector<std::string> encoded(const QStringList& names)
{
    std::vector<std::string> result;
    result.reserve(static_cast<std::size_t>(names.size()));
    for (const QString& name : names)
        result.push_back(QFile::encodeName(name).toStdString());
    return result;
}

} // namespace

lineops::OperationOptions Choices::options() const
{
    lineops::OperationOptions options;
    options.ordering.order = order;
    // First occurrence has no reversed form, so the switch is dropped here; summary() leaves it
    // out under the same condition, which keeps the shown text true to the run.
    options.ordering.reverse = reverse && order != lineops::LineOrder::FirstOccurrence;
    options.equality = caseSensitive ? lineops::Equality::ExactBytes : lineops::Equality::IgnoringCase;
    options.naturalNumbers = naturalNumbers;
    options.selection.occurrences = occurrences;
    options.selection.subtract = encoded(subtract);
    options.selection.common = encoded(common);
    options.lineBreak = lineBreak;
    return options;
}

// An empty result means the command can run with these choices. The first misfit found wins: Sort
// Only with first occurrence and repeated lines reports the order alone.
QString Choices::misfit(Command command) const
{
    using lineops::LineOrder;
    if (order == LineOrder::FirstOccurrence && command == Command::SortOnly)
        return QCoreApplication::translate(
            "ui::Choices", "Sort Only has no order of first occurrence: choose another order under Options, Order.");
    if (order == LineOrder::ByCount && command != Command::CountDupes)
        return QCoreApplication::translate("ui::Choices",
                                           "%1 has no order by count: choose another order under Options, Order.")
            .arg(commandName(command));
    if (occurrences != lineops::Occurrences::Any && command == Command::SortOnly)
        return QCoreApplication::translate("ui::Choices",
                                           "Sort Only keeps every line: choose All lines under Options, Lines.");
    return {};
}

// Parts keep a fixed order and a choice without wording adds nothing, so the result can be empty.
// By count, reversed and case-sensitive give "most frequent first, reversed, case-sensitive".
QString Choices::summary() const
{
    QStringList parts;
    if (order == lineops::LineOrder::FirstOccurrence)
        parts << QCoreApplication::translate("ui::Choices", "first occurrence");
    if (order == lineops::LineOrder::ByCount)
        parts << QCoreApplication::translate("ui::Choices", "most frequent first");
    if (reverse && order != lineops::LineOrder::FirstOccurrence)
        parts << QCoreApplication::translate("ui::Choices", "reversed");
    if (caseSensitive)
        parts << QCoreApplication::translate("ui::Choices", "case-sensitive");
    if (naturalNumbers)
        parts << QCoreApplication::translate("ui::Choices", "numbers by value");
    if (occurrences == lineops::Occurrences::Repeated)
        parts << QCoreApplication::translate("ui::Choices", "repeated lines");
    if (occurrences == lineops::Occurrences::Unique)
        parts << QCoreApplication::translate("ui::Choices", "unique lines");
    // The count goes in as translate()'s number argument, which fills %n and lets a translation
    // pick its plural form.
    if (!subtract.isEmpty())
        parts << QCoreApplication::translate("ui::Choices", "%n list(s) removed", nullptr,
                                             static_cast<int>(subtract.size()));
    if (!common.isEmpty())
        parts << QCoreApplication::translate("ui::Choices", "%n list(s) kept", nullptr,
                                             static_cast<int>(common.size()));
    if (lineBreak == lineops::LineBreak::Lf)
        parts << QCoreApplication::translate("ui::Choices", "LF");
    return parts.join(QStringLiteral(", "));
}

// All or nothing: unless the whole text reads as at least two quoted names, it comes back
// unchanged as one name. The result is therefore never empty, even for an empty box, and callers
// may take its front.
QStringList splitSourceNames(const QString& box)
{
    QStringList names;
    qsizetype i = 0;
    const qsizetype n = box.size();
    while (i < n) {
        if (box[i] != QLatin1Char('"'))
            return {box};
        QString name;
        ++i;
        bool closed = false;
        while (i < n) {
            const QChar c = box[i++];
            // A backslash makes the next character literal, so \" does not end the name. The
            // bounds test keeps a backslash at the very end from reading past the text.
            if (c == QLatin1Char('\\') && i < n) {
                name += box[i++];
            } else if (c == QLatin1Char('"')) {
                closed = true;
                break;
            } else {
                name += c;
            }
        }
        if (!closed)
            return {box};
        names << name;
        // Exactly one space parts two names. A second space meets the quote test at the top of the
        // loop and turns the whole box into one name, while a single space after the last name is
        // accepted.
        if (i < n) {
            if (box[i] != QLatin1Char(' '))
                return {box};
            ++i;
        }
    }
    // One quoted name is a name that begins and ends with a quote.
    if (names.size() < 2)
        return {box};
    return names;
}

QString joinSourceNames(const QStringList& names)
{
    // One name stays bare, since splitting hands back an ordinary unquoted text as it is, spaces
    // included.
    if (names.size() == 1)
        return names.front();
    QStringList quoted;
    for (QString name : names) {
        // Backslashes go first. The other way round, a"b would become a\\"b, and splitting would
        // end the name at that quote.
        name.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        name.replace(QLatin1Char('"'), QStringLiteral("\\\""));
        quoted << QLatin1Char('"') + name + QLatin1Char('"');
    }
    return quoted.join(QLatin1Char(' '));
}

} // namespace ui
