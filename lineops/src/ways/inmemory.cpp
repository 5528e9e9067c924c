// SPDX-License-Identifier: GPL-3.0-or-later
#include "ways/inmemory.h"

#include "io/sourcepieces.h"
#include "lineops/sortedlinelist.h"
#include "selection/groupselector.h"
#include "text/workercollations.h"
#include "ways/firstoccurrences.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace lineops::detail {

// Works a text already held whole in memory, with no runs on disk of its own. The size check comes
// first and is cheap; lines are counted only when the text has at least pieceLines bytes, since
// fewer bytes cannot hold more lines than that. The work then takes one of two paths: a sorted
// line list, which consumes the text, or first occurrences, which only view it.
bool fitsOnePiece(std::string_view text, const Plan& plan)
{
    return text.size() <= plan.pieceBytes &&
           (text.size() < plan.pieceLines || countLinesOnWorkers(text, plan.workers, plan.lineEnds) <= plan.pieceLines);
}

void workInMemory(ByteBlock text, const std::string& outputName, LineCollation& collation, const Plan& plan)
{
    SortedLineList list(plan.policy, collation);
    list.setProgress(plan.options.progress);
    list.setWorkers(plan.workers);
    list.setLineBreak(plan.options.lineBreak);
    list.setLineEnds(plan.lineEnds);
    list.setOrdering(plan.options.ordering);
    list.setEquality(plan.options.equality);
    // Counted before the load, which moves the text away.
    plan.countRead(countLinesOnWorkers(text.view(), plan.workers, plan.lineEnds));
    list.loadFromText(std::move(text));
    const GroupSelector& selector = plan.selector;
    if (!selector.keepsAll()) {
        // Workers call the selector side by side, so each has its own collation and storage,
        // indexed by its number.
        WorkerCollations collations(collation, plan.workers);
        std::vector<std::string> storage(plan.workers);
        list.keepOnly([&](std::string_view line, std::uint64_t occurrences, unsigned worker) {
            return selector.keepsLine(line, occurrences, collations[worker], storage[worker]);
        });
    }
    if (plan.output == RunOutput::Counts)
        list.saveCountsToFile(outputName);
    else
        list.saveToFile(outputName);
    // Each entry is a line of the output.
    if (plan.tally != nullptr)
        plan.tally->linesWritten = list.count();
}

bool workedWhole(ByteBlock& text, const std::string& outputName, LineCollation& collation, const Plan& plan,
                 Explanation& explanation, const std::string& because)
{
    // Past this branch the text is not moved, so after false the caller still holds it for another
    // way.
    if (plan.options.ordering.order != LineOrder::FirstOccurrence) {
        explanation.way("in memory", because);
        workInMemory(std::move(text), outputName, collation, plan);
        return true;
    }
    // The min keeps the unsigned subtraction from wrapping: with 100 bytes of piece memory, a text
    // of 70 leaves 30 and one of 130 leaves 0.
    const std::uint64_t room = plan.pieceMemory() - std::min<std::uint64_t>(plan.pieceMemory(), text.size());
    explanation.way("first occurrences in memory, else runs on disk in " + plan.temporaryFolder,
                    because + ", if its distinct lines fit");
    return keepFirstOccurrencesOf(text.view(), outputName, collation, plan, room);
}

} // namespace lineops::detail
