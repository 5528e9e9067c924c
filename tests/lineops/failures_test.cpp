// SPDX-License-Identifier: GPL-3.0-or-later
// Failures with real faults: missing files and folders, folders and FIFOs
// where files belong, read-only files as a user who is not root, a full
// disk, exhausted memory. Each asserts the exact message and that nothing
// was lost: the output keeps its former bytes or stays absent, no temporary
// file is left, the source is untouched.
#include "lineops/errors.h"
#include "lineops/operations.h"
#include "lineops/resources.h"

#include "testsupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using brimseltest::outcomeOf;
using brimseltest::readFile;
using brimseltest::writeFile;

using OperationFn = lineops::LineOperation;

// One row for each operation under test. The tests loop over the rows, so all three operations
// meet the same fault, and `name` goes into the trace so that a failed check says which operation
// it belongs to.
struct Operation {
    const char* name;
    OperationFn run;
    // Chooses the expected wording when the output fails: true means a numbered "EInOutError",
    // false the "EFCreateError" or "EWriteError" of a stream. Failures to open the source and
    // exhausted memory read the same for both kinds, so those tests don't look at it.
    bool coded;
};

const Operation kOperations[] = {
    {"deduplicate", lineops::deduplicate, false},
    {"sortOnly", lineops::sortOnly, false},
    {"countDupes", lineops::countDupes, true},
};

// Not in sorted order, since "b" comes before "a", so a source overwritten by sorted output would
// no longer compare equal.
const std::string kSource = "b\r\nApple\r\na\r\napple\r\n";
// Shares no line with kSource, so these bytes can't be mistaken for the result of any operation.
const std::string kFormerOutput = "the output as it was before\n";

// Each TEST_F gets a fresh fixture object, and SetUp puts both files in place before its body
// runs. Since the output already exists, a failing operation has something to destroy.
class FailureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        writeFile(source(), kSource);
        writeFile(output(), kFormerOutput);
    }

    std::string source() const { return m_folder.file("source.txt"); }
    std::string output() const { return m_folder.file("out.txt"); }

    // Every run ends with the two files as they were, and nothing else.
    void expectNothingLost() const
    {
        EXPECT_EQ(kSource, readFile(source()));
        EXPECT_EQ(kFormerOutput, readFile(output()));
        // The whole set of names is compared, so a forgotten temporary file fails the check
        // whatever it is called. A test that adds entries of its own can't use this helper and has
        // to spell out its own set.
        EXPECT_EQ((std::set<std::string>{"source.txt", "out.txt"}), brimseltest::entriesOf(m_folder.path()));
    }

    const lineops::LineCollation m_collation{lineops::TextSettings{"en_US", "UTF-8"}};
    const brimseltest::TempFolder m_folder;
};

TEST_F(FailureTest, AMissingSourceIsReportedAndNothingWritten)
{
    const std::string missing = m_folder.file("missing.txt");
    for (const auto& op : kOperations) {
        SCOPED_TRACE(op.name);
        EXPECT_EQ("EFOpenError: Cannot open file \"" + missing + "\". No such file or directory",
                  outcomeOf([&] { op.run(missing, output(), m_collation, {}); }));
        expectNothingLost();
    }
}

TEST_F(FailureTest, ASourceThatIsNoRegularFileIsRefusedAtOnce)
{
    std::filesystem::create_directory(m_folder.file("folder"));
    // Asserted, because without the FIFO its case would meet a missing file and expect the wrong
    // message.
    ASSERT_EQ(0, ::mkfifo(m_folder.file("fifo").c_str(), 0600));
    // A folder has a message of its own, while a FIFO and a device share "Not a regular file". An
    // empty name reads like a missing file, with nothing between the quotes.
    const struct {
        std::string name;
        std::string message;
    } cases[] = {
        {m_folder.file("folder"), "Cannot open file \"" + m_folder.file("folder") + "\". Is a directory"},
        {m_folder.file("fifo"), "Cannot open file \"" + m_folder.file("fifo") + "\". Not a regular file"},
        {"/dev/null", "Cannot open file \"/dev/null\". Not a regular file"},
        {"", "Cannot open file \"\". No such file or directory"},
    };
    for (const auto& c : cases) {
        for (const auto& op : kOperations) {
            SCOPED_TRACE(std::string(op.name) + " from " + c.name);
            // A FIFO without a writer would block an open or a read for good.
            const auto child = brimseltest::runInChild(
                [&] { return outcomeOf([&] { op.run(c.name, output(), m_collation, {}); }); }, 10);
            // The report means something only when the child ended by itself, so this has to hold
            // before the message is compared.
            ASSERT_TRUE(child.exited) << child.describe();
            EXPECT_EQ("EFOpenError: " + c.message, child.report);
            EXPECT_EQ(kFormerOutput, readFile(output()));
        }
    }
    // Compared once after all rounds: anything left behind by any of them would still be here.
    EXPECT_EQ((std::set<std::string>{"source.txt", "out.txt", "folder", "fifo"}),
              brimseltest::entriesOf(m_folder.path()));
}

// Standard input can be read only once: two of its names among the sources
// and lists are refused before anything is read, whatever names they are;
// one name of it, with other files, is read.
TEST_F(FailureTest, StandardInputNamedTwiceIsRefused)
{
    const std::string message = "Error: Standard input is named more than once among the sources and lists; it can "
                                "be read only once.";
    const std::string stdinName = "/dev/stdin";
    const struct {
        const char* name;
        std::vector<std::string> sources;
        std::vector<std::string> subtract;
        std::vector<std::string> common;
        std::string outcome;
    } cases[] = {
        {"a source and a list", {stdinName}, {stdinName}, {}, message},
        {"two sources", {source(), "/dev/fd/0", stdinName}, {}, {}, message},
        {"two lists", {source()}, {"/proc/self/fd/0"}, {stdinName}, message},
        {"a source and a common list", {"/dev/fd/0"}, {}, {"/proc/self/fd/0"}, message},
        {"one list", {source()}, {stdinName}, {}, "no error"},
    };
    for (const auto& c : cases) {
        for (const auto& op : {lineops::deduplicateSources, lineops::sortOnlySources, lineops::countDupesSources}) {
            SCOPED_TRACE(c.name);
            const auto child = brimseltest::runInChild([&] {
                int ends[2];
                if (::pipe(ends) != 0 || ::dup2(ends[0], STDIN_FILENO) < 0)
                    return std::string("no pipe");
                const std::string input = "apple\nb\n";
                if (::write(ends[1], input.data(), input.size()) != static_cast<ssize_t>(input.size()))
                    return std::string("no input");
                ::close(ends[1]);
                lineops::OperationOptions options;
                options.streamSources = true;
                options.selection.subtract = c.subtract;
                options.selection.common = c.common;
                return outcomeOf([&] { op(c.sources, output(), m_collation, options); });
            });
            ASSERT_TRUE(child.exited) << child.describe();
            EXPECT_EQ(c.outcome, child.report);
            if (c.outcome == "no error") {
                EXPECT_EQ(op == lineops::countDupesSources ? "a: 1\r\n" : "a\r\n", readFile(output()));
                writeFile(output(), kFormerOutput);
            }
            expectNothingLost();
        }
    }
}

TEST_F(FailureTest, AnOutputThatCannotBeCreatedLeavesTheSource)
{
    std::filesystem::create_directory(m_folder.file("folder"));
    // The name comes to 304 bytes, above the 255 that common Linux file systems allow for one
    // component, so creating it fails with ENAMETOOLONG.
    const std::string tooLong = m_folder.file(std::string(300, 'n') + ".txt");
    // The coded messages keep less detail than the stream ones. A missing folder and a regular
    // file used as a folder both become 3, and a folder in the output's place becomes 5.
    // ENAMETOOLONG keeps its Linux errno value, 36, and has no text beyond the number.
    const struct {
        std::string output;
        std::string streamMessage;
        std::string codedMessage;
    } cases[] = {
        {m_folder.file("nofolder/out.txt"),
         "EFCreateError: Cannot create file \"" + m_folder.file("nofolder/out.txt") + "\". No such file or directory",
         "EInOutError 3: Invalid filename"},
        {m_folder.file("source.txt/out.txt"),
         "EFCreateError: Cannot create file \"" + m_folder.file("source.txt/out.txt") + "\". Not a directory",
         "EInOutError 3: Invalid filename"},
        {m_folder.file("folder"),
         "EFCreateError: Cannot create file \"" + m_folder.file("folder") + "\". Is a directory",
         "EInOutError 5: File access denied"},
        {"", "EFCreateError: Cannot create file \"\". No such file or directory", "EInOutError 105: I/O error 105"},
        {tooLong, "EFCreateError: Cannot create file \"" + tooLong + "\". File name too long",
         "EInOutError 36: I/O error 36"},
    };
    for (const auto& c : cases) {
        for (const auto& op : kOperations) {
            SCOPED_TRACE(std::string(op.name) + " to " + c.output);
            EXPECT_EQ(op.coded ? c.codedMessage : c.streamMessage,
                      outcomeOf([&] { op.run(source(), c.output, m_collation, {}); }));
            EXPECT_EQ(kSource, readFile(source()));
            // When the output names a folder, a stray file could land inside it, where the listing
            // of the parent folder wouldn't show it.
            EXPECT_TRUE(brimseltest::entriesOf(m_folder.file("folder")).empty());
        }
    }
    EXPECT_EQ(kFormerOutput, readFile(output()));
    EXPECT_EQ((std::set<std::string>{"source.txt", "out.txt", "folder"}), brimseltest::entriesOf(m_folder.path()));
}

// Runs `body` in a child as a user who is not root (nobody, when the tests
// run as root). Gives "skip: <why>" when that cannot be done.
brimseltest::ChildResult runAsOrdinaryUser(const std::function<std::string()>& body)
{
    // The privileges are given up in the child because a process can't take them back afterwards.
    // The parent keeps its own user for preparing and checking the files.
    return brimseltest::runInChild([&]() -> std::string {
        // The order of the two tests matters: the drop is tried only as root, and an ordinary user
        // goes straight on to the body.
        if (::geteuid() == 0 && !brimseltest::dropRootPrivileges())
            return "skip: cannot give up root privileges (setuid to nobody failed)";
        return body();
    });
}

// A folder that the ordinary user owns and may write.
void makeOwnedFolder(const std::string& name, mode_t mode)
{
    std::filesystem::create_directory(name);
    if (::geteuid() == 0) {
        ASSERT_EQ(0, ::chown(name.c_str(), brimseltest::kNobody, brimseltest::kNobody));
    }
    // Set explicitly because the mode a folder is created with depends on the umask.
    ASSERT_EQ(0, ::chmod(name.c_str(), mode));
}

// Writes the bytes first and sets the mode last: with 0444 or 0000 already in place, an ordinary
// user couldn't fill the file.
void makeOwnedFile(const std::string& name, const std::string& bytes, mode_t mode)
{
    writeFile(name, bytes);
    if (::geteuid() == 0) {
        ASSERT_EQ(0, ::chown(name.c_str(), brimseltest::kNobody, brimseltest::kNobody));
    }
    ASSERT_EQ(0, ::chmod(name.c_str(), mode));
}

TEST(PermissionFailureTest, ReadOnlyFilesAndFoldersStayAsTheyWere)
{
    const brimseltest::TempFolder folder;
    // The temporary folder must be passable for the ordinary user.
    ASSERT_EQ(0, ::chmod(folder.path().c_str(), 0755));
    const std::string writable = folder.file("writable");
    const std::string readOnly = folder.file("read-only");
    makeOwnedFolder(writable, 0755);
    makeOwnedFile(writable + "/source.txt", kSource, 0644);
    makeOwnedFile(writable + "/out.txt", kFormerOutput, 0444);
    makeOwnedFile(writable + "/same.txt", kSource, 0444);
    makeOwnedFile(writable + "/secret.txt", kSource, 0000);
    makeOwnedFolder(readOnly, 0755);
    makeOwnedFile(readOnly + "/source.txt", kSource, 0644);
    makeOwnedFile(readOnly + "/writable.txt", kFormerOutput, 0644);
    ASSERT_EQ(0, ::chmod(readOnly.c_str(), 0555));
    // A folder that refuses new files is named as what stops the output, even
    // where the output itself may be written.
    const std::string folderRefuses = "The folder \"" + readOnly +
                                      "\" does not allow new files, and the output is written to a new file there "
                                      "first, which then takes its name. Choose an output in a folder you may write to";
    const lineops::LineCollation collation(lineops::TextSettings{"en_US", "UTF-8"});

    const struct {
        std::string source;
        std::string output;
        std::string streamMessage;
        std::string codedMessage;
    } cases[] = {
        {writable + "/source.txt", writable + "/out.txt",
         "EFCreateError: Cannot create file \"" + writable + "/out.txt\". Permission denied",
         "EInOutError 5: File access denied"},
        {writable + "/same.txt", writable + "/same.txt",
         "EFCreateError: Cannot create file \"" + writable + "/same.txt\". Permission denied",
         "EInOutError 5: File access denied"},
        {readOnly + "/source.txt", readOnly + "/out.txt",
         "EFCreateError: Cannot create file \"" + readOnly + "/out.txt\". Permission denied. " + folderRefuses,
         "EInOutError 5: File access denied. " + folderRefuses},
        {readOnly + "/source.txt", readOnly + "/writable.txt",
         "EFCreateError: Cannot create file \"" + readOnly + "/writable.txt\". Permission denied. " + folderRefuses,
         "EInOutError 5: File access denied. " + folderRefuses},
        {writable + "/secret.txt", writable + "/new.txt",
         "EFOpenError: Cannot open file \"" + writable + "/secret.txt\". Permission denied",
         "EFOpenError: Cannot open file \"" + writable + "/secret.txt\". Permission denied"},
    };
    for (const auto& c : cases) {
        for (const auto& op : kOperations) {
            SCOPED_TRACE(std::string(op.name) + " from " + c.source + " to " + c.output);
            const auto child =
                runAsOrdinaryUser([&] { return outcomeOf([&] { op.run(c.source, c.output, collation, {}); }); });
            ASSERT_TRUE(child.exited) << child.describe();
            if (child.report.rfind("skip: ", 0) == 0)
                GTEST_SKIP() << child.report.substr(6);
            EXPECT_EQ(op.coded ? c.codedMessage : c.streamMessage, child.report);
        }
    }
    EXPECT_EQ(kFormerOutput, readFile(writable + "/out.txt"));
    EXPECT_EQ(0444u, brimseltest::permissionBits(writable + "/out.txt"));
    EXPECT_EQ(kSource, readFile(writable + "/same.txt"));
    EXPECT_EQ(kSource, readFile(writable + "/secret.txt"));
    EXPECT_EQ((std::set<std::string>{"source.txt", "out.txt", "same.txt", "secret.txt"}),
              brimseltest::entriesOf(writable));
    EXPECT_EQ(kFormerOutput, readFile(readOnly + "/writable.txt"));
    EXPECT_EQ((std::set<std::string>{"source.txt", "writable.txt"}), brimseltest::entriesOf(readOnly));
}

// A source whose output is well beyond the file-size limit set below.
std::string largeSource()
{
    std::string text;
    // 3000 lines of 11 bytes make 33,000 bytes, about four times the limit of 8192. 7919 shares no
    // factor with 3000, so the remainders run through 0 to 2999 once each, out of order: 0, 1919,
    // 838 and so on. With no line repeated, deduplicating can't shrink the output below the limit.
    for (int i = 0; i < 3000; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "line %05d\n", (i * 7919) % 3000);
        text += line;
    }
    return text;
}

// In a child whose files may grow to `limit` bytes; writing past it fails
// with EFBIG instead of killing the child, once the program has asked so.
std::string withFileSizeLimit(rlim_t limit, const std::function<void()>& operation)
{
    lineops::ignoreFileSizeSignal();
    const rlimit bound{limit, limit};
    if (::setrlimit(RLIMIT_FSIZE, &bound) != 0)
        return "setrlimit failed";
    return outcomeOf(operation);
}

// What a write beyond the file-size limit says: the operation's own words
// (Count Dupes' "File too large"), the file, and the system's reason.
std::string tooLargeMessage(const Operation& op, const std::string& file)
{
    const std::string where = lineops::cannotWriteFile(file);
    return op.coded ? "EInOutError 27: File too large. " + where
                    : "EWriteError: Stream write error. " + where + ". File too large";
}

TEST_F(FailureTest, AFullDiskLeavesTheFormerOutput)
{
    const std::string text = largeSource();
    writeFile(source(), text);
    for (const auto& op : kOperations) {
        SCOPED_TRACE(op.name);
        const auto child = brimseltest::runInChild(
            [&] { return withFileSizeLimit(8192, [&] { op.run(source(), output(), m_collation, {}); }); });
        ASSERT_TRUE(child.exited) << child.describe();
        EXPECT_EQ(tooLargeMessage(op, output()), child.report);
        EXPECT_EQ(text, readFile(source()));
        EXPECT_EQ(kFormerOutput, readFile(output()));
        EXPECT_EQ((std::set<std::string>{"source.txt", "out.txt"}), brimseltest::entriesOf(m_folder.path()));
    }
}

TEST_F(FailureTest, AFullDiskLeavesNoNewOutput)
{
    writeFile(source(), largeSource());
    for (const auto& op : kOperations) {
        SCOPED_TRACE(op.name);
        const auto child = brimseltest::runInChild([&] {
            return withFileSizeLimit(8192, [&] { op.run(source(), m_folder.file("new.txt"), m_collation, {}); });
        });
        ASSERT_TRUE(child.exited) << child.describe();
        EXPECT_EQ(tooLargeMessage(op, m_folder.file("new.txt")), child.report);
        EXPECT_EQ((std::set<std::string>{"source.txt", "out.txt"}), brimseltest::entriesOf(m_folder.path()));
    }
}

// A UTF-16 source is worked as UTF-8 in temporary files: where the
// output's copy there outgrows the limit (its CR LF breaks are longer than
// the source's LF), the message names the temporary folder.
TEST_F(FailureTest, AFailedWriteOfATemporaryCopyNamesItsFolder)
{
    const std::string temporaries = m_folder.file("temporaries");
    std::filesystem::create_directory(temporaries);
    std::string utf16 = "\xFF\xFE";
    for (const char c : largeSource()) {
        utf16 += c;
        utf16 += '\0';
    }
    writeFile(source(), utf16);
    lineops::OperationOptions options;
    options.temporaryFolder = temporaries;
    for (const auto& op : kOperations) {
        SCOPED_TRACE(op.name);
        const auto child = brimseltest::runInChild([&] {
            return withFileSizeLimit(utf16.size() / 2 + 100, [&] { op.run(source(), output(), m_collation, options); });
        });
        ASSERT_TRUE(child.exited) << child.describe();
        const std::string where = lineops::cannotWriteTemporary(temporaries);
        EXPECT_EQ(op.coded ? "EInOutError 27: File too large. " + where
                           : "EWriteError: Stream write error. " + where + ". File too large",
                  child.report);
        EXPECT_EQ(kFormerOutput, readFile(output()));
        EXPECT_TRUE(brimseltest::entriesOf(temporaries).empty());
    }
}

TEST_F(FailureTest, AFullDiskNeverLosesASourceThatIsAlsoTheOutput)
{
    const std::string text = largeSource();
    for (const auto& op : kOperations) {
        SCOPED_TRACE(op.name);
        writeFile(source(), text);
        ASSERT_EQ(0, ::chmod(source().c_str(), 0640));
        const auto child = brimseltest::runInChild(
            [&] { return withFileSizeLimit(8192, [&] { op.run(source(), source(), m_collation, {}); }); });
        ASSERT_TRUE(child.exited) << child.describe();
        EXPECT_EQ(tooLargeMessage(op, source()), child.report);
        EXPECT_EQ(text, readFile(source()));
        EXPECT_EQ(0640u, brimseltest::permissionBits(source()));
        EXPECT_EQ((std::set<std::string>{"source.txt", "out.txt"}), brimseltest::entriesOf(m_folder.path()));
    }
}

// The bytes of address space the process uses now.
rlim_t addressSpaceInUse()
{
    // The first field of statm is the total size of the process in pages, so 2560 pages of 4096
    // bytes would give 10 MiB.
    std::ifstream statm("/proc/self/statm");
    unsigned long pages = 0;
    statm >> pages;
    return static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
}

// In a child that may take `headroom` bytes of address space beyond what it
// holds at the start.
std::string withAddressSpaceHeadroom(rlim_t headroom, const std::function<void()>& operation)
{
    // RLIMIT_AS bounds the total, not the growth, so what the process already holds is added. It
    // is measured here, in the child, just before the limit takes effect.
    const rlim_t limit = addressSpaceInUse() + headroom;
    const rlimit bound{limit, limit};
    if (::setrlimit(RLIMIT_AS, &bound) != 0)
        return "setrlimit failed";
    return outcomeOf(operation);
}

constexpr rlim_t kMiB = 1024 * 1024;

// AddressSanitizer reserves terabytes of shadow memory, so no address-space
// limit can hold under it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSpaceLimitsWork = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSpaceLimitsWork = false;
#else
// The check for address_sanitizer has its own nested #if because a compiler without __has_feature
// couldn't parse it, even behind a defined() in the same condition.
constexpr bool kAddressSpaceLimitsWork = true;
#endif
#else
constexpr bool kAddressSpaceLimitsWork = true;
#endif

TEST_F(FailureTest, ASourceLargerThanMemoryWritesNothing)
{
    if (!kAddressSpaceLimitsWork)
        GTEST_SKIP() << "built with AddressSanitizer, which needs more address space than any limit allows";
    // 256 MiB of holes: no disk space, no time to write.
    const std::string huge = m_folder.file("huge.txt");
    const int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // Extends the empty file without writing data, and the holes read as zero bytes. At 256 MiB
    // against 96 MiB of headroom, the source can be neither read whole nor mapped whole.
    ASSERT_EQ(0, ::ftruncate(fd, static_cast<off_t>(256 * kMiB)));
    ::close(fd);

    for (const auto& op : kOperations) {
        SCOPED_TRACE(op.name);
        const auto child = brimseltest::runInChild(
            [&] { return withAddressSpaceHeadroom(96 * kMiB, [&] { op.run(huge, output(), m_collation, {}); }); });
        ASSERT_TRUE(child.exited) << child.describe();
        // No choice by `coded` here: running out of memory is reported alike by all three
        // operations.
        EXPECT_EQ("EOutOfMemory: Out of memory", child.report);
        EXPECT_EQ(kFormerOutput, readFile(output()));
        EXPECT_EQ((std::set<std::string>{"source.txt", "out.txt", "huge.txt"}),
                  brimseltest::entriesOf(m_folder.path()));
    }
}

// 20 MB of 2.5 million distinct lines: the text fits, the work on its lines
// does not, so they go through runs on disk beside the output, with the bytes
// of a run without a limit.
TEST_F(FailureTest, LinesThatDoNotFitInMemoryGoThroughRunsOnDisk)
{
    if (!kAddressSpaceLimitsWork)
        GTEST_SKIP() << "built with AddressSanitizer, which needs more address space than any limit allows";
    const std::string many = m_folder.file("many.txt");
    {
        std::string text;
        // 2,500,000 lines of 8 bytes, seven digits and a line feed, are exactly this size, so the
        // string never has to grow.
        text.reserve(20'000'000);
        char line[16];
        for (int i = 0; i < 2'500'000; ++i) {
            std::snprintf(line, sizeof line, "%07d\n", static_cast<int>(i * 7919LL % 2500000));
            text += line;
        }
        writeFile(many, text);
    }
    for (const auto& op : kOperations) {
        SCOPED_TRACE(op.name);
        const std::string unlimited = m_folder.file("unlimited.txt");
        op.run(many, unlimited, m_collation, {});
        // 30 MiB is 31,457,280 bytes. Beside the 20,000,000 of the text that leaves under 5 bytes
        // for each line, too few to keep even a pointer to it.
        const auto child = brimseltest::runInChild(
            [&] { return withAddressSpaceHeadroom(30 * kMiB, [&] { op.run(many, output(), m_collation, {}); }); });
        ASSERT_TRUE(child.exited) << child.describe();
        EXPECT_EQ("no error", child.report);
        // Compared inside EXPECT_TRUE so that a mismatch doesn't print both large files.
        EXPECT_TRUE(readFile(unlimited) == readFile(output()))
            << "the output differs from that of a run without a limit";
        // Removed before the listing, so the set shows just the lasting files and any run left
        // beside the output stands out.
        std::filesystem::remove(unlimited);
        EXPECT_EQ((std::set<std::string>{"source.txt", "out.txt", "many.txt"}),
                  brimseltest::entriesOf(m_folder.path()));
    }
}

// Sixteen workers under an address-space limit that the work itself fits
// in many times over: their threads' stacks and malloc's arenas for them
// (64 MB of address space each, were every thread to have its own) must
// fit too, counted in the plan. Each operation, and first occurrences,
// gives the bytes it gives without a limit, on one worker, in a child of
// its own (so that this process keeps no arenas for the children to
// inherit); a limit too small for the work fails with nothing written, or
// where it still fits gives the same bytes.
TEST_F(FailureTest, SixteenWorkersWorkUnderAnAddressSpaceLimit)
{
    if (!kAddressSpaceLimitsWork)
        GTEST_SKIP() << "built with AddressSanitizer, which needs more address space than any limit allows";
    const std::string words = m_folder.file("words.txt");
    {
        std::string text;
        for (int i = 0; i < 1'500'000; ++i) {
            text += i % 3 == 0 ? "Word" : "word";
            text += std::to_string(i * 7919LL % 400'009);
            text += '\n';
        }
        writeFile(words, text);
    }
    struct Case {
        const char* name;
        OperationFn run;
        lineops::LineOrder order;
    };
    const Case cases[] = {
        {"deduplicate", lineops::deduplicate, lineops::LineOrder::Alphabetical},
        {"sortOnly", lineops::sortOnly, lineops::LineOrder::Alphabetical},
        {"countDupes", lineops::countDupes, lineops::LineOrder::Alphabetical},
        {"deduplicate in first-occurrence order", lineops::deduplicate, lineops::LineOrder::FirstOccurrence},
    };
    const std::string expected = m_folder.file("expected.txt");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lineops::OperationOptions options;
        options.ordering = {c.order, false};
        options.workers = 1;
        const auto reference =
            brimseltest::runInChild([&] { return outcomeOf([&] { c.run(words, expected, m_collation, options); }); });
        ASSERT_EQ("no error", reference.report) << reference.describe();
        options.workers = 16;
        const auto child = brimseltest::runInChild([&] {
            return withAddressSpaceHeadroom(400 * kMiB, [&] { c.run(words, output(), m_collation, options); });
        });
        ASSERT_TRUE(child.exited) << child.describe();
        EXPECT_EQ("no error", child.report);
        EXPECT_TRUE(readFile(expected) == readFile(output())) << "the output differs from that without a limit";
        std::filesystem::remove(output());
        const auto starved = brimseltest::runInChild(
            [&] { return withAddressSpaceHeadroom(2 * kMiB, [&] { c.run(words, output(), m_collation, options); }); });
        ASSERT_TRUE(starved.exited) << starved.describe();
        // Where not even a helper can be had, the caller's thread does all
        // the work: first occurrences, read in blocks, may still fit.
        if (starved.report == "no error") {
            EXPECT_TRUE(readFile(expected) == readFile(output())) << "the output differs from that without a limit";
        } else {
            EXPECT_EQ("EOutOfMemory: Out of memory", starved.report);
            EXPECT_FALSE(std::filesystem::exists(output()));
        }
        std::filesystem::remove(output());
        std::filesystem::remove(expected);
    }
}

} // namespace
