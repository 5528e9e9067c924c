#include "lineops/operations.h"

#include "lineops/errors.h"
#include "lineops/lines.h"
#include "lineops/resources.h"
#include "lineops/sortedlinelist.h"
#include "runsort.h"

#include <new>
#include <stdexcept>
#include <sys/stat.h>

namespace lineops {

namespace {

// Memory that runs out anywhere in an operation is reported as one error;
// the output has not been touched by then.
template <typename Work>
void reportingMemory(Work&& work)
{
    try {
        work();
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    } catch (const std::length_error&) {
        throw EOutOfMemory();
    }
}

std::uint64_t sourceSize(const std::string& source)
{
    const FileHandle file = openSourceFile(source);
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        throwOpenError(source, errno);
    return static_cast<std::uint64_t>(info.st_size);
}

std::uint64_t countLines(std::string_view text)
{
    std::uint64_t lines = 0;
    forEachLine(text, [&lines](std::string_view, std::uint64_t) { ++lines; });
    return lines;
}

void run(Duplicates policy, detail::RunOutput output, const std::string& source, const std::string& outputName,
         const LineCollation& collation, const OperationOptions& options)
{
    reportingMemory([&] {
        const detail::RunPlan plan(options.memoryBudget != 0 ? options.memoryBudget : defaultMemoryBudget());
        const unsigned workers = options.workers != 0 ? options.workers : availableCores();
        // A source whose work fits in memory is worked there in one go.
        if (sourceSize(source) <= plan.pieceBytes) {
            ByteBlock text = readSourceFile(source, options.progress, workers);
            if (text.size() <= plan.pieceBytes &&
                (text.size() < plan.pieceLines || countLines(text.view()) <= plan.pieceLines)) {
                SortedLineList list(policy, collation);
                list.setProgress(options.progress);
                list.setWorkers(workers);
                list.loadFromText(std::move(text));
                if (output == detail::RunOutput::Counts)
                    list.saveCountsToFile(outputName);
                else
                    list.saveToFile(outputName);
                return;
            }
        }
        detail::sortInRuns(policy, output, source, outputName, collation, options, plan, workers);
    });
}

} // namespace

void deduplicate(const std::string& source, const std::string& output, const LineCollation& collation,
                 const OperationOptions& options)
{
    run(Duplicates::Ignored, detail::RunOutput::Lines, source, output, collation, options);
}

void sortOnly(const std::string& source, const std::string& output, const LineCollation& collation,
              const OperationOptions& options)
{
    run(Duplicates::Accepted, detail::RunOutput::Lines, source, output, collation, options);
}

void countDupes(const std::string& source, const std::string& output, const LineCollation& collation,
                const OperationOptions& options)
{
    run(Duplicates::Ignored, detail::RunOutput::Counts, source, output, collation, options);
}

} // namespace lineops
