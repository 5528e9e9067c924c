// SPDX-License-Identifier: GPL-3.0-or-later
// Progress reports and stopping on request, for all three operations.
#include "lineops/operations.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using brimseltest::TempFolder;

// Runs each of the three operations with an observer that records every progress report, then
// checks either the sequence of reports or the folder left behind after a stop. The observer
// travels into the operation through watchedBy; the operation calls advance, and stopRequested
// answers from a flag that advance sets. So a stop always follows from a report of the chosen
// stage, not from a timer, which keeps the tests repeatable.
struct Report {
    lineops::Stage stage;
    std::uint64_t done;
    std::uint64_t total;
};

// Records every report; asks to stop once `stopAt` has been reported.
class RecordingProgress : public lineops::Progress {
public:
    explicit RecordingProgress(std::optional<lineops::Stage> stopAt = std::nullopt) : m_stopAt(stopAt) {}

    void advance(lineops::Stage stage, std::uint64_t done, std::uint64_t total) override
    {
        const std::lock_guard lock(m_mutex);
        m_reports.push_back({stage, done, total});
        // Once set, the flag is not cleared, so a recorder serves one run; both tests make a new
        // one for each operation.
        if (m_stopAt && stage == *m_stopAt)
            m_stop = true;
    }
    bool stopRequested() const override
    {
        const std::lock_guard lock(m_mutex);
        return m_stop;
    }
    std::vector<Report> reports() const
    {
        const std::lock_guard lock(m_mutex);
        return m_reports;
    }

private:
    std::optional<lineops::Stage> m_stopAt;
    // Guards m_reports and m_stop, which worker threads may reach at the same time. It is mutable
    // because the const readers lock it too.
    mutable std::mutex m_mutex;
    std::vector<Report> m_reports;
    bool m_stop = false;
};

using Operation = lineops::LineOperation;

const struct {
    const char* name;
    Operation run;
} kOperations[] = {
    {"deduplicate", lineops::deduplicate},
    {"sortOnly", lineops::sortOnly},
    {"countDupes", lineops::countDupes},
};

// Large enough for two workers and many reports.
std::string generatedSource()
{
    std::string text;
    for (int i = 0; i < 200000; ++i)
        text += (i % 3 == 0 ? "Line " : "line ") + std::to_string(i % 50000) + "\r\n";
    return text;
}

TEST(ProgressTest, EachStageRunsFromNothingToItsTotalInOrder)
{
    const lineops::LineCollation collation({"en_US", "UTF-8"});
    TempFolder folder;
    brimseltest::writeFile(folder.file("in.txt"), generatedSource());
    for (const auto& operation : kOperations) {
        SCOPED_TRACE(operation.name);
        RecordingProgress progress;
        operation.run(folder.file("in.txt"), folder.file("out.txt"), collation, lineops::watchedBy(progress));

        const auto reports = progress.reports();
        ASSERT_FALSE(reports.empty());
        std::vector<lineops::Stage> stages;
        for (std::size_t i = 0; i < reports.size(); ++i) {
            const Report& r = reports[i];
            EXPECT_LE(r.done, r.total);
            // Neighbouring reports of one stage collapse into one entry. A stage that came back
            // later would be listed twice and fail the comparison with `expected`.
            if (stages.empty() || stages.back() != r.stage)
                stages.push_back(r.stage);
            if (i + 1 < reports.size() && reports[i + 1].stage == r.stage) {
                EXPECT_EQ(r.total, reports[i + 1].total);
            }
            if (i + 1 == reports.size() || reports[i + 1].stage != r.stage) {
                EXPECT_EQ(r.done, r.total) << "a stage ends complete";
            }
        }
        const std::vector<lineops::Stage> expected{lineops::Stage::Reading, lineops::Stage::Sorting,
                                                   lineops::Stage::Writing};
        EXPECT_EQ(expected, stages);
        EXPECT_GT(reports.size(), 20u) << "progress moves in many steps";
    }
}

TEST(ProgressTest, AStopAtAnyStageWritesNothingAndLeavesNoTemporaryFile)
{
    const lineops::LineCollation collation({"en_US", "UTF-8"});
    const lineops::Stage stages[] = {lineops::Stage::Reading, lineops::Stage::Sorting, lineops::Stage::Writing};
    for (const auto& operation : kOperations) {
        for (const lineops::Stage stage : stages) {
            SCOPED_TRACE(std::string(operation.name) + " stopped at stage " + std::to_string(static_cast<int>(stage)));
            // A new folder for each case, so that the entries counted at the end come from this
            // run alone.
            TempFolder folder;
            const std::string source = generatedSource();
            brimseltest::writeFile(folder.file("in.txt"), source);
            brimseltest::writeFile(folder.file("out.txt"), "former output\r\n");

            RecordingProgress progress(stage);
            EXPECT_EQ("ECancelled: Cancelled", brimseltest::outcomeOf([&] {
                          operation.run(folder.file("in.txt"), folder.file("out.txt"), collation,
                                        lineops::watchedBy(progress));
                      }));
            EXPECT_EQ("former output\r\n", brimseltest::readFile(folder.file("out.txt")));
            EXPECT_EQ(source, brimseltest::readFile(folder.file("in.txt")));
            // A temporary file left beside the output would show up here as a third entry.
            EXPECT_EQ((std::set<std::string>{"in.txt", "out.txt"}), brimseltest::entriesOf(folder.path()));
        }
    }
}

} // namespace
