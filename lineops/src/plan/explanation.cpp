// SPDX-License-Identifier: GPL-3.0-or-later
#include "plan/explanation.h"

#include "lineops/errors.h"

#include <utility>

namespace lineops::detail {

// Puts into words how an operation will work and hands the text to the options.explain callback.
// The constructor builds the plan's sentence once from the finished plan, and way() sends it ahead
// of the first way it reports. The static helpers word single facts, the order and byte sizes, for
// these sentences. Only a reference to the plan's options is kept, so the plan must outlive this
// object.
Explanation::Explanation(const Plan& plan, const LineCollation& collation) : m_options(plan.options)
{
    if (!m_options.explain)
        return;
    // budgetCut is asked before budgetGiven because a cut budget is also a given one. The last
    // branch of the workers' reasons is the count asked for, split by whether it exceeds the
    // cores.
    m_plan = "budget " + mebibytes(plan.budget) +
             (plan.budgetCut     ? " (as given, cut to what the process may use)"
              : plan.budgetGiven ? " (as given)"
                                 : " (what the process may use)") +
             ", " + std::to_string(plan.workers) + " worker" + (plan.workers == 1 ? "" : "s") +
             (plan.workersBy == Plan::WorkersBy::Descriptors ? " (as many as the open-file limit allows)"
              : plan.workersBy == Plan::WorkersBy::Budget    ? " (as many as a quarter of the budget holds)"
              : plan.workersBy == Plan::WorkersBy::Cores     ? ", one for each core the process may use"
              : plan.workersBy == Plan::WorkersBy::SourceSize
                  ? ", one for each " + std::to_string(Plan::kSourceBytesPerWorker >> 20) +
                        " MiB of the sources, fewer than the " + std::to_string(plan.cores) +
                        " cores (more would not be faster on so little)"
              : plan.workers > plan.cores ? ", as asked, more than the " + std::to_string(plan.cores) + " cores"
                                          : ", as asked") +
             (plan.mergeWorkers < plan.workers
                  ? ", " + std::to_string(plan.mergeWorkers) + " of them merging runs at once within the budget"
                  : std::string()) +
             ", a piece at most " + mebibytes(plan.pieceBytes) + " and " + std::to_string(plan.pieceLines) + " lines" +
             (plan.lineEnds.nul() ? ", lines ended by NUL" : "") + ", " + orderOf(collation);
    // Zero bytes means that no list lines are held in memory, so nothing is said of them.
    if (plan.selector.bytes() != 0)
        m_plan += ", the lists' lines held in " + mebibytes(plan.selector.bytes()) + " of the budget";
    if (const ListParts* parts = plan.selector.listsOnDisk())
        m_plan += ", the lists' lines parted on disk from \"" + nameForMessage(plan.selector.listsOnDiskFrom()) +
                  "\" on (" + mebibytes(parts->bytes()) + " in " + std::to_string(parts->parts()) + " parts)";
}

void Explanation::way(const std::string& way, const std::string& because)
{
    if (!m_options.explain)
        return;
    // The exchange sets the flag and returns its old value, so only the first call finds it false
    // and sends the plan.
    if (!std::exchange(m_planTold, true))
        m_options.explain("plan: " + m_plan);
    m_options.explain("way: " + way + ", because " + because);
}

std::string Explanation::orderOf(const LineCollation& collation)
{
    const std::string numbers = collation.ordersNaturalNumbers() ? ", digit runs by their value" : "";
    // A locale's order is settled first; bytes and folded code points are told apart only among
    // code point orders.
    if (!collation.ordersByCodePoints())
        return "the order of the locale \"" + collation.settings().icuLocale + "\"" + numbers;
    return (collation.ordersByBytes() ? "by bytes" : "by folded code points, then bytes") + numbers;
}

std::string Explanation::mebibytes(std::uint64_t bytes)
{
    // Units change at ten of the next one, so that rounding keeps at least two digits: 10239 stays
    // in bytes, 10240 becomes "10 KiB".
    if (bytes < (10u << 10))
        return std::to_string(bytes) + " bytes";
    if (bytes < (10u << 20))
        return std::to_string((bytes + 512) >> 10) + " KiB";
    // Adding half a unit before the shift rounds to the nearest: 16.5 MiB gives 17.
    return std::to_string((bytes + (1u << 19)) >> 20) + " MiB";
}

std::string Explanation::onlyDistinctHeld(const Plan& plan)
{
    // Worded as a clause without a full stop, to fit after "because" in way().
    return "only the distinct lines are held; should they need more than " + mebibytes(plan.distinctMemory()) +
           ", every line goes on to buckets by its hash in " + plan.temporaryFolder + ", each bucket grouped alone";
}

} // namespace lineops::detail
