// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lineops/operations.h"
#include "lineops/sortedlinelist.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

// What the model tests share: generated sources, plain models written from
// the rules (how text splits into lines, the orders, the selections), and
// the ways an operation is run and its bytes checked against a model.
namespace brimseltest {

inline const std::string kBom = "\xEF\xBB\xBF";

struct Split {
    bool byteOrderMark = false;
    std::vector<std::string> lines;
};

// The line rules as they read: CR LF, a lone CR or a lone LF ends a line; a
// break at the very end starts no further line; a UTF-8 mark at the very
// start is set aside.
Split splitByTheRules(std::string_view text);

struct Listing {
    std::vector<std::string> lines;
    std::vector<std::uint64_t> occurrences;
};

// The result by a stable sort: under Ignored the first line of each group of
// equal lines with the group's size; under Accepted all lines, equal ones in
// reverse source order.
Listing sortedByModel(const std::vector<std::string>& source, lineops::Duplicates policy,
                      lineops::LineCollation& collation);

// The stable sort of the model with each line's key made once.
Listing sortedByKeys(const std::vector<std::string>& source, lineops::Duplicates policy,
                     lineops::LineCollation& collation);

Listing listingOf(const lineops::SortedLineList& list);

// The lines of `listing`, each with ": " and its count when `withCounts`,
// each ended by `lineEnd`.
std::string joined(const Listing& listing, bool withCounts, std::string_view lineEnd);

// What an operation writes of `listing` for the source split as `split`:
// its mark, then every line ended by CR LF.
std::string outputOf(const Split& split, const Listing& listing, bool withCounts);

// The other orders, each by a model of its own: first occurrences as the
// source gives them, counts by a stable sort of the alphabetical listing,
// and any order reversed line by line.
Listing inFirstOccurrenceOrder(const std::vector<std::string>& source, lineops::LineCollation& collation);
Listing byCount(Listing alphabetical);
Listing reversed(Listing listing);

// Lines grouped by their bytes, in alphabetical order, lines that differ
// only in case by their code points.
Listing sortedExactly(const std::vector<std::string>& source, lineops::Duplicates policy,
                      lineops::LineCollation& collation);
Listing inFirstOccurrenceOrderExactly(const std::vector<std::string>& source);

// For large sources: first occurrences found through the folded forms.
Listing inFirstOccurrenceOrderByFolding(const std::vector<std::string>& source, lineops::LineCollation& collation);

// Pieces that meet every rule of equality and order: case variants, accents
// precomposed and not, ß and ss, fullwidth letters, final sigma, the Kelvin
// sign, undecodable and truncated bytes, an encoded surrogate, NUL, Ctrl-Z,
// spaces and punctuation.
extern const std::vector<std::string> kPieces;

std::string generateSource(std::mt19937& random);

// Sources of more than a megabyte, so that all workers share them, whose
// lines begin with long common starts in several spellings, so that many
// lines tie on the first part of their keys.
std::string generateLargeSource(std::mt19937& random);

// The worker counts every way through a source is tried with: one, the
// two-way split, and counts that do not divide evenly.
inline constexpr unsigned kWorkerCounts[] = {1, 2, 3, 5};
// Those and sixteen, for the tests of the ways' many-worker paths.
inline const std::vector<unsigned> kManyWorkerCounts = {1, 2, 3, 5, 16};

struct OrderCase {
    const char* name;
    lineops::LineOperation operation;
    lineops::Ordering ordering;
    bool counts;
    lineops::Equality equality = lineops::Equality::IgnoringCase;
};

// Every order but the alphabetical ones of Deduplicate, Sort Only and Count
// Dupes, case ignored.
extern const std::vector<OrderCase> kOrderCases;

// The options that give the order and equality of `c`.
lineops::OperationOptions optionsFor(const OrderCase& c);

Listing modelFor(const OrderCase& c, const std::vector<std::string>& source, lineops::LineCollation& collation);

// The model of a large source in one of the orders of kOrderCases that the
// large tests try, `alphabetical` its distinct lines in alphabetical order.
Listing largeModelFor(const OrderCase& c, const Split& split, const Listing& alphabetical,
                      lineops::LineCollation& collation);

// The lines a selection keeps, by a model of its own: a line is one of a
// list when the list holds a line the collation finds equal to it (or,
// case-sensitive, the same bytes), and the listing of the whole source is
// cut to what is kept.
struct SelectionCase {
    const char* name;
    lineops::Occurrences occurrences;
    bool subtractFirst;
    bool commonSecond;
};

extern const std::vector<SelectionCase> kSelectionCases;

Listing selectedBy(const SelectionCase& s, const Listing& whole, const std::vector<std::string>& first,
                   const std::vector<std::string>& second, lineops::Equality equality,
                   lineops::LineCollation& collation);

lineops::Selection selectionFor(const SelectionCase& s, const std::string& first, const std::string& second);

void expectSameListing(const Listing& expected, const Listing& actual, const char* what);

// Outputs compared where they first differ, rather than shown whole.
void expectSameBytes(const std::string& expected, const std::string& actual, const char* what);

// Runs `operation` on `text` read from a pipe, as standard input is read.
void runOnPipe(lineops::LineOperation operation, const std::string& text, const std::string& output,
               lineops::LineCollation& collation, lineops::OperationOptions options);

// The entry for several sources of the operation `operation` is.
lineops::SourcesOperation forSeveralSources(lineops::LineOperation operation);

// One way through a source: a memory budget (0: all in memory) and a number
// of workers (0: as the cores say).
struct Way {
    std::uint64_t memoryBudget = 0;
    unsigned workers = 0;
};

// In memory as the cores say, then through runs on disk under each of
// `budgets` with `workers`.
std::vector<Way> inMemoryAndThroughRuns(unsigned workers, const std::vector<std::uint64_t>& budgets = {256, 3000});

// Each of `budgets` with each of `workerCounts`.
std::vector<Way> everyWay(const std::vector<std::uint64_t>& budgets,
                          const std::vector<unsigned>& workerCounts = {std::begin(kWorkerCounts),
                                                                       std::end(kWorkerCounts)});

// Runs `check` with `options` taking each of `ways` in turn, each way named
// in the failures it shows.
void forEachWay(const lineops::OperationOptions& options, const std::vector<Way>& ways,
                const std::function<void(const lineops::OperationOptions&)>& check);

// An operation run with the options given, handing back what it wrote.
using Writing = std::function<std::string(const lineops::OperationOptions&)>;

// `operation` from the file `source`, from `text` through a pipe, or from
// the files `sources`, into `output`. The text and the collation must
// outlast the writing.
Writing fromFile(lineops::LineOperation operation, const std::string& source, const std::string& output,
                 lineops::LineCollation& collation);
Writing fromPipe(lineops::LineOperation operation, const std::string& text, const std::string& output,
                 lineops::LineCollation& collation);
Writing fromSources(lineops::SourcesOperation operation, const std::vector<std::string>& sources,
                    const std::string& output, lineops::LineCollation& collation);

struct Writer {
    const char* what;
    Writing write;
};

// Each of `ways` with `options`: every writer's bytes must be `expected`.
void expectEveryWayWrites(const std::string& expected, const lineops::OperationOptions& options,
                          const std::vector<Way>& ways, const std::vector<Writer>& writers);

// The locales and charsets every model suite runs under, and their names in
// the tests' names.
std::vector<lineops::TextSettings> modelSettings();
std::string nameOf(const ::testing::TestParamInfo<lineops::TextSettings>& settings);

// A collation of one of modelSettings() for each test; each file's suite
// derives its own fixture from it.
class ModelFixture : public ::testing::TestWithParam<lineops::TextSettings> {
protected:
    lineops::LineCollation m_collation{GetParam()};
};

} // namespace brimseltest
