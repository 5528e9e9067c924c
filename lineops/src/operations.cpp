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

} // namespace

void deduplicate(const std::string& source, const std::string& output, const LineCollation& collation)
{
    reportingMemory([&] {
        SortedLineList list(Duplicates::Ignored, collation);
        list.loadFromFile(source);
        list.saveToFile(output);
    });
}

void sortOnly(const std::string& source, const std::string& output, const LineCollation& collation)
{
    reportingMemory([&] {
        SortedLineList list(Duplicates::Accepted, collation);
        list.loadFromFile(source);
        list.saveToFile(output);
    });
}

void countDupes(const std::string& source, const std::string& output, const LineCollation& collation)
{
    reportingMemory([&] {
        SortedLineList list(Duplicates::Ignored, collation);
        list.loadFromFile(source);
        list.saveCountsToFile(output);
    });
}

} // namespace lineops
