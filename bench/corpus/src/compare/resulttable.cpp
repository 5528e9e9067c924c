// SPDX-License-Identifier: GPL-3.0-or-later
#include "resulttable.h"

#include <algorithm>
#include <cstdio>

namespace bench {
namespace {

// Turns the measured rows into a Markdown table and decides which of them count as failed. cellsOf
// makes the texts of one row, formatResultTable finds the widest text in each column, and
// appendRow pads the cells to those widths. The cells must follow the order of the header, since
// they are matched by position alone. Sizes are shown in units of a million bytes, so 1,500,000
// bytes read as 1.5.
constexpr double kBytesPerMegabyte = 1e6;

std::string fixed(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string megabytes(std::uint64_t bytes)
{
    return fixed(static_cast<double>(bytes) / kBytesPerMegabyte, 1);
}

// notRun: what an empty column says (Brimsel's are pending until brimsel-cli
// exists; the peer's are skipped on request).
std::string seconds(const Measurement& measurement, const std::string& notRun)
{
    // Tested before the failure text, which is also empty for a side that was not started and
    // would then pass for a median of 0.
    if (!measurement.ran)
        return notRun;
    if (!measurement.failure.empty())
        return "FAILED: " + measurement.failure;
    return fixed(measurement.medianSeconds(), 3);
}

std::string lineCheck(const ComparisonRow& row)
{
    // With one side missing or failed there is nothing to compare, so the count of the side that
    // succeeded is shown alone, or a dash when neither did.
    if (!row.brimsel.succeeded() || !row.peer.succeeded()) {
        if (row.brimsel.succeeded())
            return "Brimsel " + std::to_string(row.brimsel.outputLines);
        return row.peer.succeeded() ? "peer " + std::to_string(row.peer.outputLines) : "-";
    }
    const auto brimselLines = std::to_string(row.brimsel.outputLines);
    if (row.brimsel.outputLines == row.peer.outputLines)
        return "agree: " + brimselLines;
    const auto both = "Brimsel " + brimselLines + ", peer " + std::to_string(row.peer.outputLines);
    // A difference is an error just where linesMustAgree says so; elsewhere it is put down to case
    // folding.
    return linesMustAgree(row.operation) ? "MISMATCH: " + both : "differs (folding): " + both;
}

std::vector<std::string> cellsOf(const ComparisonRow& row)
{
    const bool bothTimed = row.brimsel.succeeded() && row.peer.succeeded();
    const bool brimselTimed = row.brimsel.succeeded();
    // Peak memory is kept in units of 1024 bytes: 524288 KiB are 536870912 bytes, shown as 536.9
    // MB, and against an input of 1000000000 bytes the ratio is 0.54.
    const auto peakBytes = row.brimsel.peakKiB * 1024;
    // A peer median of 3 s against 1.5 s gives a ratio of 2.00, so above 1 the peer was slower.
    // The tests for values above 0 avoid dividing by zero.
    return {
        std::string(operationName(row.operation)),
        row.corpus,
        megabytes(row.inputBytes),
        seconds(row.brimsel, "pending"),
        seconds(row.peer, "not run"),
        bothTimed && row.brimsel.medianSeconds() > 0 ? fixed(row.peer.medianSeconds() / row.brimsel.medianSeconds(), 2)
                                                     : "-",
        brimselTimed ? megabytes(peakBytes) : "-",
        brimselTimed && row.inputBytes > 0
            ? fixed(static_cast<double>(peakBytes) / static_cast<double>(row.inputBytes), 2)
            : "-",
        row.peer.succeeded() ? megabytes(row.peer.peakKiB * 1024) : "-",
        lineCheck(row),
    };
}

void appendRow(std::string& out, const std::vector<std::string>& cells, const std::vector<std::size_t>& widths,
               std::size_t textColumns)
{
    out += '|';
    for (std::size_t column = 0; column < cells.size(); ++column) {
        // The width must be at least the size of the cell, or the unsigned subtraction wraps round
        // to a huge count. formatResultTable ensures this by measuring the header and all rows
        // first.
        const auto padding = std::string(widths[column] - cells[column].size(), ' ');
        // Text columns and the closing line check align left; the figures between them align
        // right.
        const bool leftAligned = column < textColumns || column + 1 == cells.size();
        out += ' ';
        out += leftAligned ? cells[column] + padding : padding + cells[column];
        out += " |";
    }
    out += '\n';
}

} // namespace

bool rowFailed(const ComparisonRow& row)
{
    // A side that was not run is no failure, so a row with the peer skipped or the program pending
    // can pass.
    if ((row.brimsel.ran && !row.brimsel.succeeded()) || (row.peer.ran && !row.peer.succeeded()))
        return true;
    return linesMustAgree(row.operation) && row.brimsel.succeeded() && row.peer.succeeded() &&
           row.brimsel.outputLines != row.peer.outputLines;
}

std::string formatResultTable(const std::vector<ComparisonRow>& rows)
{
    const std::vector<std::string> header{
        "operation",          "corpus",          "input MB",   "Brimsel median s", "peer median s",
        "ratio peer/Brimsel", "Brimsel peak MB", "peak/input", "peer peak MB",     "output lines"};
    std::vector<std::vector<std::string>> table;
    for (const auto& row : rows)
        table.push_back(cellsOf(row));

    std::vector<std::size_t> widths;
    for (const auto& title : header)
        widths.push_back(title.size());
    for (const auto& cells : table)
        for (std::size_t column = 0; column < cells.size(); ++column)
            widths[column] = std::max(widths[column], cells[column].size());

    constexpr std::size_t kTextColumns = 2;
    std::string out;
    appendRow(out, header, widths, kTextColumns);
    out += '|';
    for (std::size_t column = 0; column < widths.size(); ++column) {
        const bool leftAligned = column < kTextColumns || column + 1 == widths.size();
        // The colon marks a right-aligned column in Markdown and takes the place of one dash:
        // width 8 gives seven dashes and a colon. The titles are not empty, so the width is at
        // least 1.
        out += leftAligned ? ' ' + std::string(widths[column], '-') + " |"
                           : ' ' + std::string(widths[column] - 1, '-') + ": |";
    }
    out += '\n';
    for (const auto& cells : table)
        appendRow(out, cells, widths, kTextColumns);
    return out;
}

} // namespace bench
