#include "lineops/operations.h"

#include "lineops/errors.h"
#include "lineops/sortedlinelist.h"

#include <new>
#include <stdexcept>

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

using Save = void (SortedLineList::*)(const std::string&) const;

void run(Duplicates policy, const std::string& source, const std::string& output, const LineCollation& collation,
         Progress* progress, Save save)
{
    reportingMemory([&] {
        SortedLineList list(policy, collation);
        list.setProgress(progress);
        list.loadFromFile(source);
        (list.*save)(output);
    });
}

} // namespace

void deduplicate(const std::string& source, const std::string& output, const LineCollation& collation, Progress& progress)
{
    run(Duplicates::Ignored, source, output, collation, &progress, &SortedLineList::saveToFile);
}

void deduplicate(const std::string& source, const std::string& output, const LineCollation& collation)
{
    run(Duplicates::Ignored, source, output, collation, nullptr, &SortedLineList::saveToFile);
}

void sortOnly(const std::string& source, const std::string& output, const LineCollation& collation, Progress& progress)
{
    run(Duplicates::Accepted, source, output, collation, &progress, &SortedLineList::saveToFile);
}

void sortOnly(const std::string& source, const std::string& output, const LineCollation& collation)
{
    run(Duplicates::Accepted, source, output, collation, nullptr, &SortedLineList::saveToFile);
}

void countDupes(const std::string& source, const std::string& output, const LineCollation& collation, Progress& progress)
{
    run(Duplicates::Ignored, source, output, collation, &progress, &SortedLineList::saveCountsToFile);
}

void countDupes(const std::string& source, const std::string& output, const LineCollation& collation)
{
    run(Duplicates::Ignored, source, output, collation, nullptr, &SortedLineList::saveCountsToFile);
}

} // namespace lineops
