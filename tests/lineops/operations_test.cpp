// SPDX-License-Identifier: GPL-3.0-or-later
// Deduplicate, Sort Only and Count Dupes on real files: what they write,
// and how they replace the output.
#include "lineops/operations.h"
#include "lineops/settings.h"

#include "testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::string_literals;
using brimseltest::readFile;
using brimseltest::writeFile;

// Each row carries one source text and the exact bytes the three operations must write for it. The
// fields are std::string rather than C strings because a NUL may stand inside them; a row holding
// one needs the s suffix, since a plain literal would end at its first NUL.
struct OperationCase {
    const char* what;
    std::string source;
    std::string deduplicated;
    std::string sorted;
    std::string counted;
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of OperationCase. Without it a failing case would be shown as a dump of the struct instead of by
// its name.
void PrintTo(const OperationCase& c, std::ostream* os)
{
    *os << c.what;
}

// In the first row Apple, apple and APPLE are one line ignoring case: Deduplicate and Count Dupes
// keep the first spelling, Apple, while Sort Only writes all three in the reverse of their source
// order. Every line written ends in CR LF, whatever break the source had and even where its last
// line had none. Literals are cut after some escapes because a hex escape takes in every hex digit
// that follows: "\x1A" and "b" in one literal would be read as a single number.
const OperationCase kOperationCases[] = {
    {"the worked example", "b\r\nApple\r\na\r\napple\r\nAPPLE\r\n", "a\r\nApple\r\nb\r\n",
     "a\r\nAPPLE\r\napple\r\nApple\r\nb\r\n", "a: 1\r\nApple: 3\r\nb: 1\r\n"},
    {"the example in bytes", "pear\nApple\r\npear", "Apple\r\npear\r\n", "Apple\r\npear\r\npear\r\n",
     "Apple: 1\r\npear: 2\r\n"},
    {"the counting example", "pear\r\nApple\r\npear\r\napple\r\nfig\r\nPEAR\r\n", "Apple\r\nfig\r\npear\r\n",
     "apple\r\nApple\r\nfig\r\nPEAR\r\npear\r\npear\r\n", "Apple: 2\r\nfig: 1\r\npear: 3\r\n"},
    {"three empty lines", "\r\n\r\n\r\n", "\r\n", "\r\n\r\n\r\n", ": 3\r\n"},
    {"an empty source", "", "", "", ""},
    {"alphabetical, not by bytes", "cherry\nBanana\napple\n", "apple\r\nBanana\r\ncherry\r\n",
     "apple\r\nBanana\r\ncherry\r\n", "apple: 1\r\nBanana: 1\r\ncherry: 1\r\n"},
    {"empty lines first", "b\n\na\n\n", "\r\na\r\nb\r\n", "\r\n\r\na\r\nb\r\n", ": 2\r\na: 1\r\nb: 1\r\n"},
    {"spaces are kept", " a\na \na\n", " a\r\na\r\na \r\n", " a\r\na\r\na \r\n", " a: 1\r\na: 1\r\na : 1\r\n"},
    // Count Dupes splits as loading does: every count at least 1.
    {"a lone CR", "a\rb", "a\r\nb\r\n", "a\r\nb\r\n", "a: 1\r\nb: 1\r\n"},
    {"lone CRs", "a\rb\rc", "a\r\nb\r\nc\r\n", "a\r\nb\r\nc\r\n", "a: 1\r\nb: 1\r\nc: 1\r\n"},
    {"CR CR LF", "a\r\r\nb", "\r\na\r\nb\r\n", "\r\na\r\nb\r\n", ": 1\r\na: 1\r\nb: 1\r\n"},
    {"LF CR", "a\n\rb", "\r\na\r\nb\r\n", "\r\na\r\nb\r\n", ": 1\r\na: 1\r\nb: 1\r\n"},
    {"a Ctrl-Z is an ordinary byte",
     "a\r\n\x1A"
     "b\r\nc",
     "a\r\n\x1A"
     "b\r\nc\r\n",
     "a\r\n\x1A"
     "b\r\nc\r\n",
     "a: 1\r\n\x1A"
     "b: 1\r\nc: 1\r\n"},
    {"a Ctrl-Z first",
     "\x1A"
     "b\nB\nb\n",
     "\x1A"
     "b\r\nB\r\n",
     "\x1A"
     "b\r\nb\r\nB\r\n",
     "\x1A"
     "b: 1\r\nB: 2\r\n"},
    {"NUL is an ordinary byte", "ab\0cd\r\ne"s, "ab\0cd\r\ne\r\n"s, "ab\0cd\r\ne\r\n"s, "ab\0cd: 1\r\ne: 1\r\n"s},
    {"NUL after a break", "a\r\n\0b"s, "a\r\n\0b\r\n"s, "a\r\n\0b\r\n"s, "a: 1\r\n\0b: 1\r\n"s},
    {"UTF-16 text keeps its bytes", "a\0b\0\n\0A\0B\0"s, "\0A\0B\0\r\na\0b\0\r\n"s, "\0A\0B\0\r\na\0b\0\r\n"s,
     "\0A\0B\0: 1\r\na\0b\0: 1\r\n"s},
    {"the mark is written once",
     "\xEF\xBB\xBF"
     "b\r\na\r\nB",
     "\xEF\xBB\xBF"
     "a\r\nb\r\n",
     "\xEF\xBB\xBF"
     "a\r\nB\r\nb\r\n",
     "\xEF\xBB\xBF"
     "a: 1\r\nb: 2\r\n"},
    {"only the mark", "\xEF\xBB\xBF", "\xEF\xBB\xBF", "\xEF\xBB\xBF", "\xEF\xBB\xBF"},
    {"the mark and an empty line", "\xEF\xBB\xBF\r\n", "\xEF\xBB\xBF\r\n", "\xEF\xBB\xBF\r\n", "\xEF\xBB\xBF: 1\r\n"},
    {"only ß and ss and fullwidth", "ss\n\xC3\x9F\nSS\n\xEF\xBC\xA1\nA\n", "A\r\n\xEF\xBC\xA1\r\nss\r\n\xC3\x9F\r\n",
     "A\r\n\xEF\xBC\xA1\r\nSS\r\nss\r\n\xC3\x9F\r\n", "A: 1\r\n\xEF\xBC\xA1: 1\r\nss: 2\r\n\xC3\x9F: 1\r\n"},
    {"undecodable bytes", "a\xFF\nA\xFF\na\xFE\n", "a\xFE\r\na\xFF\r\n", "a\xFE\r\nA\xFF\r\na\xFF\r\n",
     "a\xFE: 1\r\na\xFF: 2\r\n"},
    // An undecodable byte orders as one replacement character, before a real one.
    {"an undecodable byte is one character", "\xFF\n\xEF\xBF\xBD\xEF\xBF\xBD\n", "\xFF\r\n\xEF\xBF\xBD\xEF\xBF\xBD\r\n",
     "\xFF\r\n\xEF\xBF\xBD\xEF\xBF\xBD\r\n", "\xFF: 1\r\n\xEF\xBF\xBD\xEF\xBF\xBD: 1\r\n"},
    {"an undecodable byte and U+FFFD", "\xEF\xBF\xBD\nb\n\xFF\n", "b\r\n\xFF\r\n\xEF\xBF\xBD\r\n",
     "b\r\n\xFF\r\n\xEF\xBF\xBD\r\n", "b: 1\r\n\xFF: 1\r\n\xEF\xBF\xBD: 1\r\n"},
};

// GoogleTest builds a new fixture for every test and every row, so each starts with its own
// collation and its own folder, and the folder listings below can be compared whole.
class OperationTest : public ::testing::TestWithParam<OperationCase> {
protected:
    const lineops::LineCollation m_collation{lineops::TextSettings{"en_US", "UTF-8"}};
    const brimseltest::TempFolder m_folder;
};

// All three operations read the same source file, one after another, so a change made to it by one
// would also show in the results of the next.
TEST_P(OperationTest, WritesTheExpectedBytes)
{
    const std::string source = m_folder.file("source.txt");
    writeFile(source, GetParam().source);
    lineops::deduplicate(source, m_folder.file("dedupe.txt"), m_collation);
    lineops::sortOnly(source, m_folder.file("sort.txt"), m_collation);
    lineops::countDupes(source, m_folder.file("count.txt"), m_collation);
    EXPECT_EQ(GetParam().deduplicated, readFile(m_folder.file("dedupe.txt")));
    EXPECT_EQ(GetParam().sorted, readFile(m_folder.file("sort.txt")));
    EXPECT_EQ(GetParam().counted, readFile(m_folder.file("count.txt")));
    // With separate outputs the source must come through byte for byte, its own line breaks
    // included.
    EXPECT_EQ(GetParam().source, readFile(source));
    // Comparing the whole listing catches any helper file left beside the outputs. The parentheses
    // around the set keep the preprocessor from taking the commas within the braces as separators
    // of macro arguments.
    EXPECT_EQ((std::set<std::string>{"source.txt", "dedupe.txt", "sort.txt", "count.txt"}),
              brimseltest::entriesOf(m_folder.path()));
}

// This holds only if an operation has taken all it needs from the source before the output
// replaces it; otherwise lines would be lost from the result.
TEST_P(OperationTest, SourceAndOutputMayBeOneFile)
{
    const struct {
        lineops::LineOperation operation;
        std::string expected;
    } runs[] = {
        {lineops::deduplicate, GetParam().deduplicated},
        {lineops::sortOnly, GetParam().sorted},
        {lineops::countDupes, GetParam().counted},
    };
    const std::string file = m_folder.file("list.txt");
    for (const auto& run : runs) {
        // The run before has replaced the file with its own result, so the source is written anew
        // for each operation.
        writeFile(file, GetParam().source);
        // A call through a stored function cannot leave out trailing arguments, so the options are
        // passed here as an empty pair of braces, meaning their defaults.
        run.operation(file, file, m_collation, {});
        EXPECT_EQ(run.expected, readFile(file));
        EXPECT_EQ(std::set<std::string>{"list.txt"}, brimseltest::entriesOf(m_folder.path()));
    }
}

// Each row runs through both tests above, so a new row is checked with separate files and with a
// single one without further code.
INSTANTIATE_TEST_SUITE_P(Examples, OperationTest, ::testing::ValuesIn(kOperationCases));

// The same bytes are ordered under different settings, which shows that the collation passed in
// decides and not the locale of the process.
TEST(OperationLocaleTest, TheCollationOfTheGivenLocaleOrders)
{
    const brimseltest::TempFolder folder;
    writeFile(folder.file("source.txt"), "zebra\n\xC3\xB6l\nOrange\n");
    lineops::sortOnly(folder.file("source.txt"), folder.file("en.txt"),
                      lineops::LineCollation(lineops::TextSettings{"en_US", "UTF-8"}));
    lineops::sortOnly(folder.file("source.txt"), folder.file("sv.txt"),
                      lineops::LineCollation(lineops::TextSettings{"sv_SE", "UTF-8"}));
    // English treats ö as an o with an accent, so "öl" is compared with "Orange" by its second
    // letter, and l comes before r. In Swedish ö is a letter of its own after z, which puts "öl"
    // last below.
    EXPECT_EQ("\xC3\xB6l\r\nOrange\r\nzebra\r\n", readFile(folder.file("en.txt")));
    EXPECT_EQ("Orange\r\nzebra\r\n\xC3\xB6l\r\n", readFile(folder.file("sv.txt")));

    // The bytes E4 and C4 are ä and Ä in ISO-8859-1, a pair that differs only in case, so the two
    // spellings count as 2. The result holds E4 as it was read: lines are not converted to UTF-8
    // on their way out.
    writeFile(folder.file("latin1.txt"), "\xE4pfel\nBirne\n\xC4PFEL\n");
    lineops::countDupes(folder.file("latin1.txt"), folder.file("counts.txt"),
                        lineops::LineCollation(lineops::TextSettings{"root", "ISO-8859-1"}));
    EXPECT_EQ("\xE4pfel: 2\r\nBirne: 1\r\n", readFile(folder.file("counts.txt")));
}

TEST(OperationLocaleTest, TheLocalesModifierChoosesItsScriptsOrder)
{
    // Latin Serbian orders č after c and lj as one letter after l; the
    // Cyrillic rules of "sr_RS" leave Latin letters in the root order.
    const brimseltest::TempFolder folder;
    writeFile(folder.file("source.txt"), "\xC4\x8D"
                                         "aj\ncvet\nlj\nlopta\n");
    // The modifier stands after the charset in the POSIX name and must survive the conversion; if
    // it were dropped, this run would give the same order as the "sr_RS" run below.
    const std::string latin = lineops::icuLocaleFromPosix("sr_RS.UTF-8@latin");
    lineops::sortOnly(folder.file("source.txt"), folder.file("latin.txt"),
                      lineops::LineCollation(lineops::TextSettings{latin, "UTF-8"}));
    EXPECT_EQ("cvet\r\n\xC4\x8D"
              "aj\r\nlopta\r\nlj\r\n",
              readFile(folder.file("latin.txt")));
    lineops::sortOnly(folder.file("source.txt"), folder.file("cyrillic.txt"),
                      lineops::LineCollation(lineops::TextSettings{"sr_RS", "UTF-8"}));
    // In the root order č is only an accented c, so "čaj" and "cvet" are decided by a before v; lj
    // is two letters, and j before o puts "lj" ahead of "lopta".
    EXPECT_EQ("\xC4\x8D"
              "aj\r\ncvet\r\nlj\r\nlopta\r\n",
              readFile(folder.file("cyrillic.txt")));
}

TEST(OperationCountTest, CountsAreDecimalBeyondNine)
{
    const brimseltest::TempFolder folder;
    std::string source;
    // Even turns write x with LF and odd ones X with CR LF, 617 of each, so the total of 1234 is
    // reached only if case and kind of break are both ignored. Turn 0 writes the small x, which is
    // the spelling kept.
    for (int i = 0; i < 1234; ++i)
        source += i % 2 == 0 ? "x\n" : "X\r\n";
    source += "y";
    writeFile(folder.file("source.txt"), source);
    lineops::countDupes(folder.file("source.txt"), folder.file("counts.txt"),
                        lineops::LineCollation(lineops::TextSettings{}));
    EXPECT_EQ("x: 1234\r\ny: 1\r\n", readFile(folder.file("counts.txt")));
}

// Options an operation does not have are refused before anything is opened:
// by checkOptions and by the operation itself, with the same message, the
// output untouched even where the source is missing. The first misfit of
// several is told.
TEST(OperationOptionsTest, OptionsAnOperationDoesNotHaveAreRefusedFirst)
{
    using lineops::LineOrder;
    using lineops::Occurrences;
    using lineops::Operation;
    // A null message marks options that fit. Rows with several misfits fix which one is told: Sort
    // Only with first-occurrence order, reversed and unique, must name --keep-order, and by-count
    // order with repeated lines must name --by-count.
    const struct {
        Operation operation;
        LineOrder order;
        bool reverse;
        Occurrences occurrences;
        const char* message;
    } cases[] = {
        {Operation::SortOnly, LineOrder::FirstOccurrence, false, Occurrences::Any,
         "--keep-order applies to dedupe and count"},
        {Operation::SortOnly, LineOrder::FirstOccurrence, true, Occurrences::Unique,
         "--keep-order applies to dedupe and count"},
        {Operation::Deduplicate, LineOrder::FirstOccurrence, true, Occurrences::Any, "--keep-order cannot be reversed"},
        {Operation::CountDupes, LineOrder::FirstOccurrence, true, Occurrences::Repeated,
         "--keep-order cannot be reversed"},
        {Operation::Deduplicate, LineOrder::ByCount, false, Occurrences::Any, "--by-count applies to count"},
        {Operation::SortOnly, LineOrder::ByCount, true, Occurrences::Repeated, "--by-count applies to count"},
        {Operation::SortOnly, LineOrder::Alphabetical, false, Occurrences::Repeated,
         "--repeated applies to dedupe and count"},
        {Operation::SortOnly, LineOrder::Alphabetical, true, Occurrences::Unique,
         "--unique applies to dedupe and count"},
        {Operation::Deduplicate, LineOrder::Alphabetical, true, Occurrences::Unique, nullptr},
        {Operation::Deduplicate, LineOrder::FirstOccurrence, false, Occurrences::Repeated, nullptr},
        {Operation::CountDupes, LineOrder::ByCount, true, Occurrences::Unique, nullptr},
        {Operation::SortOnly, LineOrder::Alphabetical, true, Occurrences::Any, nullptr},
    };
    // The table is indexed by the numeric value of Operation, so its entries must stand in the
    // order of that enum's values.
    const lineops::SourcesOperation operations[] = {lineops::deduplicateSources, lineops::sortOnlySources,
                                                    lineops::countDupesSources};
    const brimseltest::TempFolder folder;
    const std::string output = folder.file("out.txt");
    // The known content lets the check after the loop show that no case, refused or accepted,
    // wrote to the output.
    writeFile(output, "former\n");
    const lineops::LineCollation collation(lineops::TextSettings{"root", "UTF-8"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message == nullptr ? "fits" : c.message);
        lineops::OperationOptions options;
        options.ordering = {c.order, c.reverse};
        options.selection.occurrences = c.occurrences;
        const lineops::SourcesOperation operation = operations[static_cast<int>(c.operation)];
        if (c.message == nullptr) {
            EXPECT_NO_THROW(lineops::checkOptions(c.operation, options));
            // The missing source is the proof here: failing to open it means the options had
            // already passed the operation's own check.
            EXPECT_THROW(operation({folder.file("missing.txt")}, output, collation, options), lineops::EFOpenError);
            continue;
        }
        // The first turn asks checkOptions and the second the operation itself. As the source is
        // missing, an operation that opened files before checking its options would report the
        // open error instead of the misfit.
        for (int call = 0; call < 2; ++call) {
            try {
                if (call == 0)
                    lineops::checkOptions(c.operation, options);
                else
                    operation({folder.file("missing.txt")}, output, collation, options);
                ADD_FAILURE() << "not refused";
            } catch (const lineops::EOptionMisfit& misfit) {
                EXPECT_STREQ(c.message, misfit.what());
            }
        }
    }
    EXPECT_EQ("former\n", readFile(output));
    EXPECT_EQ(std::set<std::string>{"out.txt"}, brimseltest::entriesOf(folder.path()));
}

class ReplacingTest : public ::testing::Test {
protected:
    // Small enough to follow by eye: deduplicated it gives a, b; sorted a, B, b; counted a: 1, b:
    // 2.
    void SetUp() override { writeFile(m_folder.file("source.txt"), "b\na\nB\n"); }

    const lineops::LineCollation m_collation{lineops::TextSettings{"root", "UTF-8"}};
    const brimseltest::TempFolder m_folder;
};

TEST_F(ReplacingTest, AnExistingOutputKeepsItsPermissionBits)
{
    const std::string output = m_folder.file("out.txt");
    // The former text is longer than the result, so bytes left over from it would show up in the
    // comparison.
    writeFile(output, "former content that is longer than the result\n");
    ASSERT_EQ(0, ::chmod(output.c_str(), 0640));
    lineops::deduplicate(m_folder.file("source.txt"), output, m_collation);
    EXPECT_EQ("a\r\nb\r\n", readFile(output));
    EXPECT_EQ(0640u, brimseltest::permissionBits(output));

    // A second, less common mode makes sure the bits are taken from the file and do not merely
    // match what the current umask would give a new one.
    ASSERT_EQ(0, ::chmod(output.c_str(), 0604));
    lineops::countDupes(m_folder.file("source.txt"), output, m_collation);
    EXPECT_EQ("a: 1\r\nb: 2\r\n", readFile(output));
    EXPECT_EQ(0604u, brimseltest::permissionBits(output));
}

TEST_F(ReplacingTest, ANewOutputGetsTheUsualPermissions)
{
    // The usual mode is 0666 less the bits of the umask: 022 leaves 0644 and 027 leaves 0640. The
    // umask belongs to the whole process, so the former one is put back before the checks and
    // other tests do not inherit it.
    const mode_t former = ::umask(022);
    lineops::sortOnly(m_folder.file("source.txt"), m_folder.file("new.txt"), m_collation);
    ::umask(027);
    lineops::countDupes(m_folder.file("source.txt"), m_folder.file("new2.txt"), m_collation);
    ::umask(former);
    EXPECT_EQ(0644u, brimseltest::permissionBits(m_folder.file("new.txt")));
    EXPECT_EQ(0640u, brimseltest::permissionBits(m_folder.file("new2.txt")));
}

TEST_F(ReplacingTest, ALinkedOutputHasItsTargetReplaced)
{
    std::filesystem::create_directory(m_folder.file("data"));
    writeFile(m_folder.file("data/target.txt"), "former\n");
    ASSERT_EQ(0, ::chmod(m_folder.file("data/target.txt").c_str(), 0600));
    // A relative target counts from the folder of the link, not from the current folder, so
    // following it needs the link's own path. The second link is absolute, and the chain covers
    // both kinds.
    std::filesystem::create_symlink("data/target.txt", m_folder.file("link.txt"));
    std::filesystem::create_symlink(m_folder.file("link.txt"), m_folder.file("link-to-link.txt"));

    lineops::deduplicate(m_folder.file("source.txt"), m_folder.file("link-to-link.txt"), m_collation);
    EXPECT_TRUE(std::filesystem::is_symlink(m_folder.file("link.txt")));
    EXPECT_TRUE(std::filesystem::is_symlink(m_folder.file("link-to-link.txt")));
    EXPECT_EQ("a\r\nb\r\n", readFile(m_folder.file("data/target.txt")));
    EXPECT_EQ(0600u, brimseltest::permissionBits(m_folder.file("data/target.txt")));
    // The target's folder is listed as well as the one with the links, since a helper file could
    // be left in either.
    EXPECT_EQ((std::set<std::string>{"target.txt"}), brimseltest::entriesOf(m_folder.file("data")));
    EXPECT_EQ((std::set<std::string>{"source.txt", "data", "link.txt", "link-to-link.txt"}),
              brimseltest::entriesOf(m_folder.path()));
}

// Opening the output finds no file behind the link, yet the result must go to the name the link
// points to, and the link must not be replaced by a regular file.
TEST_F(ReplacingTest, ADanglingLinkGetsItsTargetMade)
{
    std::filesystem::create_symlink("made.txt", m_folder.file("link.txt"));
    lineops::countDupes(m_folder.file("source.txt"), m_folder.file("link.txt"), m_collation);
    EXPECT_TRUE(std::filesystem::is_symlink(m_folder.file("link.txt")));
    EXPECT_EQ("a: 1\r\nb: 2\r\n", readFile(m_folder.file("made.txt")));
}

// The two names differ as text but lead to one file, so comparing the paths as strings would not
// reveal that the output is the source.
TEST_F(ReplacingTest, ASourceReachedThroughALinkAsOutputIsReplacedWhole)
{
    std::filesystem::create_symlink("source.txt", m_folder.file("link.txt"));
    lineops::sortOnly(m_folder.file("source.txt"), m_folder.file("link.txt"), m_collation);
    EXPECT_TRUE(std::filesystem::is_symlink(m_folder.file("link.txt")));
    EXPECT_EQ("a\r\nB\r\nb\r\n", readFile(m_folder.file("source.txt")));
}

TEST_F(ReplacingTest, RelativeNamesAreTakenFromTheCurrentFolder)
{
    // The current folder is shared by the whole process, so it is put back right after the call.
    // The names passed have no folder part at all, which an operation has to cope with when it
    // works out where the output lives.
    const auto former = std::filesystem::current_path();
    std::filesystem::current_path(m_folder.path());
    lineops::deduplicate("source.txt", "out.txt", m_collation);
    std::filesystem::current_path(former);
    EXPECT_EQ("a\r\nb\r\n", readFile(m_folder.file("out.txt")));
}

} // namespace
