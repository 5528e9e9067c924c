// SPDX-License-Identifier: GPL-3.0-or-later
// How many workers an operation takes where nobody asks, and where more are
// asked for than the cores within a small budget: what --verbose tells, and
// the same bytes as one worker makes.
#include "lineops/operations.h"
#include "lineops/resources.h"

#include "gzipped.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

// One row of the table: the input and options of a run, and what the run must tell. The
// expectations are functions of the core count, so the table holds on any machine.
struct WorkersCase {
    const char* name;
    // The source's size, as distinct words.
    std::uint64_t bytes;
    bool compressed;
    // 0 where nobody asks for a number.
    unsigned asked;
    std::uint64_t budget;
    // The workers told and why, from the cores this machine has.
    std::function<unsigned(unsigned cores)> workers;
    // A piece of the told text, sought as a substring, so it need not be the whole reason.
    std::function<std::string(unsigned cores)> because;
};

std::ostream& operator<<(std::ostream& out, const WorkersCase& c)
{
    // GoogleTest prints a parameter with this operator; without it a failure would show the raw
    // bytes of the struct.
    return out << c.name;
}

std::string text(std::uint64_t bytes)
{
    std::string made;
    // 1000003 is prime, so the numbers repeat only after that many lines, more than 9 MiB takes.
    // They also come out of order, which leaves sorting to do. The last line is kept whole, so the
    // text may run a few bytes over.
    for (std::uint64_t i = 0; made.size() < bytes; ++i)
        made += "line " + std::to_string(i * 7919 % 1000003) + "\n";
    return made;
}

std::string fewerThan(unsigned cores)
{
    return "one for each 4 MiB of the sources, fewer than the " + std::to_string(cores) + " cores";
}

// 9 MiB at 4 MiB for each worker is 2.25, rounded up to 3; with 3 cores or fewer the cores set the
// number instead.
const WorkersCase kCases[] = {
    {"SmallFileOneWorker", kMiB, false, 0, 0, [](unsigned) { return 1u; },
     [](unsigned cores) { return cores > 1 ? fewerThan(cores) : std::string("one for each core"); }},
    {"NineMebibytesThree", 9 * kMiB, false, 0, 0, [](unsigned cores) { return std::min(3u, cores); },
     [](unsigned cores) { return cores > 3 ? fewerThan(cores) : std::string("one for each core"); }},
    {"CompressedEveryCore", kMiB, true, 0, 0, [](unsigned cores) { return cores; },
     [](unsigned) { return std::string("one for each core"); }},
    {"AskedAreTaken", kMiB, false, 3, 0, [](unsigned) { return 3u; },
     [](unsigned cores) { return std::string(cores < 3 ? "as asked, more than the" : "as asked"); }},
    {"ManyWithinASmallBudget", 2 * kMiB, false, 256, 64 * kMiB,
     [](unsigned cores) { return std::max(85u, std::min(256u, cores)); },
     [](unsigned cores) {
         // With 8 cores 85 workers are expected, with 128 cores 128, and from 256 cores on all 256
         // asked for.
         return std::string(cores >= 256 ? "as asked" : "(as many as a quarter of the budget holds)");
     }},
};

class WorkersTest : public ::testing::TestWithParam<WorkersCase> {};

TEST_P(WorkersTest, AreAsManyAsTheWorkIsWorth)
{
    const WorkersCase& c = GetParam();
    const brimseltest::TempFolder folder;
    const std::string lines = text(c.bytes);
    const std::string source = folder.file(c.compressed ? "source.gz" : "source");
    brimseltest::writeFile(source, c.compressed ? brimseltest::gzipOf(lines) : lines);
    const lineops::LineCollation collation{{"en_US", "UTF-8"}};

    lineops::OperationOptions options;
    options.workers = c.asked;
    options.memoryBudget = c.budget;
    options.temporaryFolder = folder.path();
    std::string told;
    options.explain = [&](const std::string& line) { told += line + "\n"; };
    lineops::deduplicate(source, folder.file("many"), collation, options);

    const unsigned cores = lineops::availableCores();
    const unsigned workers = c.workers(cores);
    // The leading comma and space keep 3 from matching the end of 13.
    EXPECT_NE(std::string::npos, told.find(", " + std::to_string(workers) + (workers == 1 ? " worker" : " workers")))
        << told;
    EXPECT_NE(std::string::npos, told.find(c.because(cores))) << told;

    // The same source and budget with one worker give the bytes to compare with.
    lineops::OperationOptions alone;
    alone.workers = 1;
    alone.memoryBudget = c.budget;
    alone.temporaryFolder = folder.path();
    lineops::deduplicate(source, folder.file("one"), collation, alone);
    EXPECT_EQ(brimseltest::readFile(folder.file("one")), brimseltest::readFile(folder.file("many")));
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, WorkersTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<WorkersCase>& param) { return param.param.name; });

} // namespace
