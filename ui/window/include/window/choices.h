// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <lineops/files.h>
#include <lineops/operations.h>
#include <lineops/ordering.h>
#include <lineops/selection.h>

#include <QString>
#include <QStringList>

namespace ui {

// The three commands that run a line operation.
enum class Command { Deduplicate, SortOnly, CountDupes };

// What the user chose under Options for every line operation: the same
// choices brimsel-cli takes. The defaults are the window's plain behaviour.
struct Choices {
    lineops::LineOrder order = lineops::LineOrder::Alphabetical;
    bool reverse = false;
    bool caseSensitive = false;
    bool naturalNumbers = false;
    lineops::Occurrences occurrences = lineops::Occurrences::Any;
    // Lists whose lines are removed from the output, and lists only whose
    // lines are kept.
    QStringList subtract;
    QStringList common;
    lineops::LineBreak lineBreak = lineops::LineBreak::CrLf;

    bool operator==(const Choices&) const = default;

    // The operation's options for these choices.
    lineops::OperationOptions options() const;
    // Why `command` cannot work with these choices, in the user's language;
    // empty when it can.
    QString misfit(Command command) const;
    // The choices that differ from the defaults, in a few words each, joined
    // by ", "; empty at the defaults.
    QString summary() const;
};

// Several sources in one box: each name in double quotes, a quote or a
// backslash in a name after a backslash, the names apart by a space. A box
// that does not read so holds one name, as it stands.
QStringList splitSourceNames(const QString& box);
QString joinSourceNames(const QStringList& names);

} // namespace ui
