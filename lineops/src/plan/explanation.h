// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lineops/collation.h"
#include "lineops/options.h"
#include "plan/plan.h"

#include <cstdint>
#include <string>

namespace lineops::detail {

// Tells options.explain, where someone listens, the plan and the way the
// operation takes, "because" what (brimsel-cli --verbose).
class Explanation {
public:
    Explanation(const Plan& plan, const LineCollation& collation);

    // The plan is told before the first way only.
    void way(const std::string& way, const std::string& because);

    // Which order the collation made for the operation gives.
    static std::string orderOf(const LineCollation& collation);
    // So many bytes, KiB or MiB.
    static std::string mebibytes(std::uint64_t bytes);
    // Why first occurrences are read in blocks.
    static std::string onlyDistinctHeld(const Plan& plan);

private:
    const OperationOptions& m_options;
    std::string m_plan;
    bool m_planTold = false;
};

} // namespace lineops::detail
