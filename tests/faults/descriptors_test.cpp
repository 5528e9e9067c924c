// SPDX-License-Identifier: GPL-3.0-or-later
// A process that may open few files (ulimit -n): the workers are as many as
// the descriptors allow, the lists are not all held open at once, and only
// where even one worker cannot work does the operation fail, naming what it
// could not open, the former output kept.
#include "faultsupport.h"

#include "lineops/errors.h"

#include "testsupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

using brimseltest::outcomeOf;
using brimseltest::readFile;
using brimseltest::writeFile;
using faulttest::kFormerOutput;
using faulttest::kOperations;

// In the calling process (a child): lowers the open-file limit so that
// exactly `free` descriptor numbers below it are unused.
bool leaveFreeDescriptors(rlim_t free)
{
    std::vector<rlim_t> open;
    DIR* folder = ::opendir("/proc/self/fd");
    if (folder == nullptr)
        return false;
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] != '.' && std::atoi(entry->d_name) != ::dirfd(folder))
            open.push_back(static_cast<rlim_t>(std::atoi(entry->d_name)));
    }
    ::closedir(folder);
    rlim_t limit = free;
    for (;;) {
        rlim_t below = 0;
        for (const rlim_t number : open)
            below += number < limit ? 1 : 0;
        if (limit - below >= free)
            break;
        limit = free + below;
    }
    rlimit bound{};
    ::getrlimit(RLIMIT_NOFILE, &bound);
    bound.rlim_cur = limit;
    return ::setrlimit(RLIMIT_NOFILE, &bound) == 0;
}

TEST(DescriptorLimitTest, TheWorkersAndListsAreAsManyAsTheDescriptorsAllow)
{
    const brimseltest::TempFolder folder;
    const std::string source = folder.file("source.txt");
    const std::string output = folder.file("out.txt");
    const std::string expected = folder.file("expected.txt");
    writeFile(source, faulttest::distinctLines(100'000));
    // A list for every other of the first 10,000 lines.
    std::vector<std::string> lists;
    for (int i = 0; i < 500; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "line %08d\n", 2 * i);
        lists.push_back(folder.file("list" + std::to_string(i) + ".txt"));
        writeFile(lists.back(), line);
    }
    const struct {
        const char* what;
        // Descriptor numbers left unused beside those open now (ulimit -n
        // less the standard three).
        rlim_t free;
        unsigned workers;
        std::size_t lists;
        bool inRuns;
        bool works;
    } cases[] = {
        {"15 workers at -n 32", 29, 15, 0, true, true},
        {"one worker at -n 10", 7, 1, 0, true, true},
        {"15 workers asked for at -n 10", 7, 15, 0, true, true},
        {"500 lists at -n 64", 61, 15, 500, false, true},
        {"500 lists at -n 24 through runs", 21, 4, 500, true, true},
        {"too few for one worker", 2, 1, 0, true, false},
    };
    for (const auto& c : cases) {
        for (const auto& op : kOperations) {
            SCOPED_TRACE(std::string(c.what) + ", " + op.name);
            lineops::OperationOptions options;
            options.workers = c.workers;
            options.memoryBudget = c.inRuns ? std::uint64_t(512) << 10 : 0;
            options.temporaryFolder = folder.path();
            options.selection.subtract.assign(lists.begin(), lists.begin() + static_cast<std::ptrdiff_t>(c.lists));
            op.run(source, expected, faulttest::englishCollation(), options);
            writeFile(output, kFormerOutput);
            const auto child = brimseltest::runInChild([&]() -> std::string {
                if (!leaveFreeDescriptors(c.free))
                    return "cannot set the limit";
                return outcomeOf([&] { op.run(source, output, faulttest::englishCollation(), options); });
            });
            ASSERT_TRUE(child.exited) << child.describe();
            if (c.works) {
                EXPECT_EQ("no error", child.report);
                EXPECT_TRUE(readFile(output) == readFile(expected));
            } else {
                EXPECT_NE(std::string::npos, child.report.find("Too many open files")) << child.report;
                EXPECT_EQ(kFormerOutput, readFile(output));
            }
        }
    }
}

// Several sources are not all held open at once either: each beyond what
// the process may open is opened again in its turn, as the file it was.
TEST(DescriptorLimitTest, ManySourcesAreReadInTurn)
{
    const brimseltest::TempFolder folder;
    const std::string output = folder.file("out.txt");
    const std::string expected = folder.file("expected.txt");
    std::vector<std::string> sources;
    for (int i = 0; i < 500; ++i) {
        sources.push_back(folder.file("source" + std::to_string(i) + ".txt"));
        // Some without a last break: each keeps its own lines.
        writeFile(sources.back(), "line " + std::to_string(i % 97) + (i % 3 == 0 ? "" : "\nLINE 1\n"));
    }
    using Operation = void (*)(const std::vector<std::string>&, const std::string&, const lineops::LineCollation&,
                               const lineops::OperationOptions&);
    for (const Operation run : {Operation(lineops::deduplicateSources), Operation(lineops::countDupesSources)}) {
        for (const bool inRuns : {false, true}) {
            SCOPED_TRACE(inRuns ? "through runs" : "in memory");
            lineops::OperationOptions options;
            options.workers = 15;
            options.memoryBudget = inRuns ? 64 << 10 : 0;
            options.temporaryFolder = folder.path();
            run(sources, expected, faulttest::englishCollation(), options);
            writeFile(output, kFormerOutput);
            const auto child = brimseltest::runInChild([&]() -> std::string {
                if (!leaveFreeDescriptors(61))
                    return "cannot set the limit";
                return outcomeOf([&] { run(sources, output, faulttest::englishCollation(), options); });
            });
            ASSERT_TRUE(child.exited) << child.describe();
            EXPECT_EQ("no error", child.report);
            EXPECT_TRUE(readFile(output) == readFile(expected));
        }
    }
}

} // namespace
