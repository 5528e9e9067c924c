// SPDX-License-Identifier: GPL-3.0-or-later
#include "ways/stream.h"

#include "lineops/errors.h"
#include "lineops/lines.h"
#include "ways/firstoccurrences.h"
#include "ways/inmemory.h"
#include "ways/runsort.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

namespace lineops::detail {

namespace {

// What a stream's first piece holds, read on after its first bytes: up
// to a piece's bytes, and not many more than a piece's lines.
struct StreamPiece {
    ByteBlock bytes;
    bool ended = false;
};

// Reads a stream on after its first bytes, `start`, into a block of a
// piece's bytes, stopping at its end, when the block is full, or once the
// lines read are more than a piece may hold (found a step at a time, so
// that what is read beyond them stays small). The block's room is taken
// as address space, and only what it fills becomes memory.
StreamPiece readStreamPiece(const OpenSource& stream, const std::string& name, const std::string& start,
                            const Plan& plan)
{
    constexpr std::uint64_t kStep = std::uint64_t(4) << 20;
    StreamPiece piece;
    std::optional<ByteBlock> room = ByteBlock::ifAvailable(std::max<std::uint64_t>(plan.pieceBytes, start.size()));
    if (!room) {
        // No room for a piece at once: the runs take the stream on from its
        // first bytes, a smaller piece at a time.
        piece.bytes = ByteBlock(start.size());
        std::memcpy(piece.bytes.data(), start.data(), start.size());
        return piece;
    }
    piece.bytes = std::move(*room);
    char* const data = piece.bytes.data();
    if (!start.empty())
        std::memcpy(data, start.data(), start.size());
    std::uint64_t filled = start.size();
    std::uint64_t lines = plan.lineEnds.count(start);
    while (filled < piece.bytes.size() && lines <= plan.pieceLines) {
        const std::size_t step = static_cast<std::size_t>(std::min(kStep, piece.bytes.size() - filled));
        const std::size_t got = readSource(stream, data + filled, step, name, plan.options.progress);
        if (got == 0) {
            piece.ended = true;
            break;
        }
        lines += plan.lineEnds.count(std::string_view(data + filled, got));
        filled += got;
    }
    piece.bytes.truncate(filled);
    return piece;
}

} // namespace

void workStream(const OpenSource& opened, const std::string& start, const std::string& source,
                const std::string& outputName, LineCollation& collation, const Plan& plan, Explanation& explanation)
{
    if (plan.options.ordering.order == LineOrder::FirstOccurrence) {
        explanation.way("first occurrences read in blocks",
                        "the source is a stream and " + Explanation::onlyDistinctHeld(plan));
        keepFirstOccurrencesOfStream(opened, start, source, outputName, collation, plan);
        return;
    }
    StreamPiece piece = readStreamPiece(opened, source, start, plan);
    if (piece.ended && fitsOnePiece(piece.bytes.view(), plan)) {
        if (workedWhole(piece.bytes, outputName, collation, plan, explanation,
                        "the stream ended within one piece (" + Explanation::mebibytes(piece.bytes.size()) + ")"))
            return;
    } else {
        explanation.way("runs on disk in " + plan.temporaryFolder,
                        "the stream is more than one piece (" + Explanation::mebibytes(plan.pieceBytes) + " and " +
                            std::to_string(plan.pieceLines) + " lines), read once in pieces");
    }
    sortInRuns(opened, std::move(piece.bytes), source, outputName, collation, plan);
}

} // namespace lineops::detail
