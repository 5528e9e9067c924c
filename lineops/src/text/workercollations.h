// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lineops/collation.h"

#include <vector>

namespace lineops::detail {

// A collation for each of `workers` workers: the caller's own for the
// first, a clone for every other, since folding and comparing use an
// object's scratch.
class WorkerCollations {
public:
    WorkerCollations(LineCollation& first, unsigned workers) : m_first(first)
    {
        m_others.reserve(workers > 0 ? workers - 1 : 0);
        for (unsigned worker = 1; worker < workers; ++worker)
            m_others.push_back(first.clone());
    }

    LineCollation& operator[](unsigned worker) { return worker == 0 ? m_first : m_others[worker - 1]; }

private:
    LineCollation& m_first;
    std::vector<LineCollation> m_others;
};

} // namespace lineops::detail
