// SPDX-License-Identifier: GPL-3.0-or-later
// The texts of failures: the full-stop rule, the I/O codes, the names and
// system texts of the file messages; and what the environment's locale
// names become.
#include "lineops/errors.h"
#include "lineops/files.h"
#include "lineops/progress.h"
#include "lineops/settings.h"

#include "testsupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

// The last byte alone decides. One above '.' (0x2E) gets a full stop, so '/' (0x2F), '?' and
// letters do; '.' itself and the bytes below it, such as '-' (0x2D), ')' , '!' and space, leave
// the message as it was. The é row ends in the byte 0xA9, which must compare as unsigned: as a
// negative char it would fall below '.' and get no stop. An empty message has no last byte and
// stays empty.
TEST(WithFullStopTest, AddsAFullStopAfterABytePastTheFullStop)
{
    const struct {
        std::string message;
        std::string shown;
    } cases[] = {
        {"", ""},
        {"File not found", "File not found."},
        {"I/O error 105", "I/O error 105."},
        {"List index out of bounds (3)", "List index out of bounds (3)"},
        {"x?", "x?."},
        {"x!", "x!"},
        {"x.", "x."},
        {"x-", "x-"},
        {"x/", "x/."},
        {"x ", "x "},
        {"\xC3\xA9", "\xC3\xA9."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.shown, lineops::withFullStop(c.message)) << ::testing::PrintToString(c.message);
}

// Every kind the library throws is a lineops::Error whose what() is the
// message shown, and a catch that takes ECancelled first tells a cancel
// from every failure, as the command line and the window do.
TEST(ErrorKindsTest, EachIsAnErrorCarryingItsMessageAndOnlyACancelIsACancel)
{
    // How names are shown is a setting that outlives the test, so the last statement puts FullPath
    // back. AFailedWriteNamesItsFileAndTheSystemsReason counts on that when it expects the
    // relative "out.txt" as a full path.
    lineops::setNamesInMessages(lineops::NamesInMessages::AsGiven);
    const std::string where = lineops::cannotWriteTemporary("/t");
    const struct {
        const char* kind;
        std::function<void()> fail;
        std::string message;
    } cases[] = {
        {"EFOpenError", [] { lineops::throwOpenError("/t/a", ENOENT); },
         "Cannot open file \"/t/a\". No such file or directory"},
        {"EFCreateError", [] { lineops::throwCreateError("/t/a", EACCES); },
         "Cannot create file \"/t/a\". Permission denied"},
        {"EFCreateError", [] { lineops::throwTemporaryCreateError("/t", ENOSPC); },
         "Cannot create a temporary file in \"/t\". No space left on device"},
        {"EWriteError", [] { throw lineops::EWriteError(); }, "Stream write error"},
        {"EOutOfMemory", [] { throw lineops::EOutOfMemory(); }, "Out of memory"},
        {"ELineTooLong", [] { throw lineops::ELineTooLong("A line is too long"); }, "A line is too long"},
        {"EInOutError", [] { throw lineops::inOutErrorFromErrno(ENOSPC); }, "Disk full"},
        {"ETemporaryFileError", [&] { throw lineops::temporaryFileError(ENOSPC, where); },
         "Disk full. Cannot write a temporary file in \"/t\". No space left on device"},
        {"ETemporaryFileError", [] { throw lineops::temporaryFileError(EIO); }, "I/O error 5"},
        {"ETemporaryFileError", [] { throw lineops::damagedTemporaryFile(); }, "Read beyond end of file"},
        {"EInternalError", [] { throw lineops::EInternalError("a part took other bytes"); }, "a part took other bytes"},
        {"EOptionMisfit", [] { throw lineops::EOptionMisfit("--by-count applies to count"); },
         "--by-count applies to count"},
        {"ECancelled", [] { throw lineops::ECancelled(); }, "Cancelled"},
        {"ECancelled",
         [] {
             // The stop is requested before the meter exists, so making the meter has to throw by
             // itself, before any progress is reported. If it did not, this body would return and
             // the case would fail with "nothing".
             lineops::ProgressSnapshot watch;
             watch.requestStop();
             const lineops::ProgressMeter meter(&watch, lineops::Stage::Reading, 1);
         },
         "Cancelled"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // Stays as it is when a case throws nothing, and then matches neither expected prefix.
        std::string caught = "nothing";
        try {
            c.fail();
        } catch (const lineops::ECancelled& cancel) {
            // The prefix records which handler ran. With the two handlers swapped, the one for the
            // base class would take a cancel as well and this would read "error: Cancelled".
            caught = std::string("cancel: ") + cancel.what();
        } catch (const lineops::Error& error) {
            caught = std::string("error: ") + error.what();
        }
        const bool cancel = std::string(c.kind) == "ECancelled";
        EXPECT_EQ((cancel ? "cancel: " : "error: ") + c.message, caught);
        // brimseltest::outcomeOf names the most derived kind.
        EXPECT_EQ(c.kind, brimseltest::outcomeOf(c.fail).substr(0, std::strlen(c.kind)));
    }
    lineops::setNamesInMessages(lineops::NamesInMessages::FullPath);
}

// Memory that cannot be had is no block where a caller has another way
// (ifAvailable), and EOutOfMemory where it asked for the block itself.
TEST(ByteBlockTest, MemoryThatCannotBeHadIsNoBlockOrOutOfMemory)
{
    // Two sizes that no allocation can meet: SIZE_MAX, which wraps round to a small number if even
    // one byte is added to it, and 1 << 62, which does not wrap but is far more than a process can
    // address.
    for (const std::uint64_t size : {std::uint64_t(SIZE_MAX), std::uint64_t(1) << 62}) {
        EXPECT_FALSE(lineops::ByteBlock::ifAvailable(size)) << size;
        EXPECT_EQ("EOutOfMemory: Out of memory", brimseltest::outcomeOf([&] { lineops::ByteBlock block(size); }));
    }
    // Size 0 is a block too, with a data pointer that is not null, so an empty block can't be
    // mistaken for memory that was refused.
    for (const std::uint64_t size : {std::uint64_t(0), std::uint64_t(100), std::uint64_t(3) << 20}) {
        std::optional<lineops::ByteBlock> block = lineops::ByteBlock::ifAvailable(size);
        // An ASSERT, as the lines below dereference the optional.
        ASSERT_TRUE(block) << size;
        EXPECT_EQ(size, block->size());
        EXPECT_NE(nullptr, block->data());
        // Writing the last byte shows that the block can be used to its full size. For size 0 the
        // index would wrap round to the largest number.
        if (size != 0)
            block->data()[size - 1] = 'x';
    }
}

// A code without a text of its own shows as its number: 105, 32 and 112 here, although their
// neighbours 101 and 106 have texts.
TEST(InOutErrorTest, EachCodeHasItsMessage)
{
    const struct {
        int code;
        const char* message;
    } cases[] = {
        {2, "File not found"},     {3, "Invalid filename"},          {4, "Too many open files"},
        {5, "File access denied"}, {100, "Read beyond end of file"}, {101, "Disk full"},
        {105, "I/O error 105"},    {106, "Invalid numeric input"},   {32, "I/O error 32"},
        {112, "I/O error 112"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.message, lineops::inOutMessage(c.code)) << c.code;
        // An error made from the bare code keeps that code and shows the same text as
        // inOutMessage.
        const lineops::EInOutError error(c.code);
        EXPECT_EQ(c.code, error.code());
        EXPECT_STREQ(c.message, error.what());
    }
}

// An errno is translated, not used as a code directly. ENOENT is 2 on Linux, yet it shows the text
// of code 3, "Invalid filename", and not "File not found", which belongs to code 2. The numbers
// expected for ENAMETOOLONG (36) and EXDEV (18) are those of Linux.
TEST(InOutErrorTest, SystemErrorsMapToTheCodesUsersKnow)
{
    const struct {
        int errnum;
        const char* message;
    } cases[] = {
        {ENOENT, "Invalid filename"},
        {ENOTDIR, "Invalid filename"},
        {EACCES, "File access denied"},
        {EPERM, "File access denied"},
        {EISDIR, "File access denied"},
        {EROFS, "File access denied"},
        {EMFILE, "Too many open files"},
        {ENFILE, "Too many open files"},
        {ENOSPC, "Disk full"},
        {EDQUOT, "Disk full"},
        {EFBIG, "File too large"},
        {ENAMETOOLONG, "I/O error 36"},
        {EXDEV, "I/O error 18"},
        // Every other errno shows as its own number, even where that number
        // is also one of the codes above: an I/O error is no denied access.
        {EIO, "I/O error 5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::strerror(c.errnum));
        EXPECT_STREQ(c.message, lineops::inOutErrorFromErrno(c.errnum).what());
    }
}

// A full message has up to three parts: the text of the code, what could not be written, and the
// system's reason. The last is left out when it would repeat the first, as with EFBIG, where both
// are "File too large".
TEST(InOutErrorTest, AFailedWriteNamesItsFileAndTheSystemsReason)
{
    // Taken from the library, so that the expected texts hold whichever folder the tests run in.
    const std::string out = lineops::fullPathForMessage("out.txt");
    EXPECT_EQ("Cannot write file \"" + out + "\"", lineops::cannotWriteFile("out.txt"));
    // An empty name stands for the standard output.
    EXPECT_EQ("Cannot write to the standard output", lineops::cannotWriteFile(""));
    EXPECT_EQ("Cannot write a temporary file in \"/tmp\"", lineops::cannotWriteTemporary("/tmp"));

    const auto full = lineops::inOutErrorFromErrno(ENOSPC, lineops::cannotWriteFile("out.txt"));
    // The error carries the translated code and not the errno. EFBIG below has no such code and
    // keeps its own number.
    EXPECT_EQ(lineops::iocode::DiskFull, full.code());
    EXPECT_EQ("Disk full. Cannot write file \"" + out + "\". No space left on device", std::string(full.what()));
    // The system's text is not said twice.
    const auto tooLarge = lineops::inOutErrorFromErrno(EFBIG, lineops::cannotWriteTemporary("/tmp"));
    EXPECT_EQ(EFBIG, tooLarge.code());
    EXPECT_STREQ("File too large. Cannot write a temporary file in \"/tmp\"", tooLarge.what());
    // Here the caller gives the opening text in place of a code; the other two parts follow as
    // before.
    EXPECT_EQ("Stream write error. Cannot write to the standard output. Broken pipe",
              lineops::writeFailureMessage("Stream write error", lineops::cannotWriteFile(""), EPIPE));
}

TEST(SystemErrorTextTest, EndsWithoutFullStopSpaceOrControlCharacter)
{
    EXPECT_EQ("No such file or directory", lineops::systemErrorText(ENOENT));
    EXPECT_EQ("Is a directory", lineops::systemErrorText(EISDIR));
    EXPECT_EQ("Permission denied", lineops::systemErrorText(EACCES));
    // Goes through 1 to 133, the errno values of Linux. A number without a meaning must still give
    // some text.
    for (int errnum = 1; errnum < 134; ++errnum) {
        const std::string text = lineops::systemErrorText(errnum);
        // An ASSERT, since back() on an empty string is undefined.
        ASSERT_FALSE(text.empty()) << errnum;
        // Unsigned, so that a last byte of 0x80 or more, as in a translated UTF-8 text, is not
        // negative and does not fail the test against 0x20.
        const auto last = static_cast<unsigned char>(text.back());
        EXPECT_TRUE(last != '.' && last != ' ' && last >= 0x20 && last != 0x7F) << errnum << ": " << text;
    }
}

// Runs a test body with the current folder set to a temporary one.
class FullPathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The current folder belongs to the whole process, so it is kept here for TearDown to
        // restore.
        m_former = std::filesystem::current_path();
        std::filesystem::create_directory(m_folder.file("sub"));
        std::filesystem::current_path(m_folder.file("sub"));
        // The folder as getcwd spells it, symbolic links resolved.
        m_here = std::filesystem::current_path().string();
    }
    // Runs before the members are destroyed, so the process has left the temporary folder by the
    // time m_folder goes, and later tests resolve relative names as before.
    void TearDown() override { std::filesystem::current_path(m_former); }

    brimseltest::TempFolder m_folder;
    std::filesystem::path m_former;
    std::string m_here;
};

// Tidying works on the text of the name: "a//b/../list.txt" becomes "a/list.txt" though neither a
// nor b exists. A ".." at the root stays at the root, and an empty name stays empty and does not
// become the current folder.
TEST_F(FullPathTest, NamesAreMadeAbsoluteAndTidied)
{
    const std::string parent = m_here.substr(0, m_here.rfind('/'));
    EXPECT_EQ("", lineops::fullPathForMessage(""));
    EXPECT_EQ(m_here + "/list.txt", lineops::fullPathForMessage("list.txt"));
    EXPECT_EQ(m_here + "/list.txt", lineops::fullPathForMessage("./list.txt"));
    EXPECT_EQ(m_here + "/a/list.txt", lineops::fullPathForMessage("a//b/../list.txt"));
    EXPECT_EQ(parent + "/list.txt", lineops::fullPathForMessage("../list.txt"));
    EXPECT_EQ("/etc/list.txt", lineops::fullPathForMessage("/etc/./x/../list.txt"));
    EXPECT_EQ("/list.txt", lineops::fullPathForMessage("/../list.txt"));
    EXPECT_EQ("/", lineops::fullPathForMessage("/"));
}

// The charset after '.' is dropped, then the modifier after '@' is looked at without regard to
// case. A script goes between language and country, so "sr_RS.UTF-8@latin" gives "sr_Latn_RS"; a
// variant goes to the end in capitals, so "ca_ES@valencia" gives "ca_ES_VALENCIA"; "euro" and an
// empty modifier add nothing.
TEST(LocaleNameTest, PosixLocalesMapToIcuLocales)
{
    const struct {
        const char* posix;
        const char* icu;
    } cases[] = {
        {"en_US.UTF-8", "en_US"},
        {"de_DE.UTF-8@euro", "de_DE"},
        {"de_DE@euro", "de_DE"},
        {"sv_SE", "sv_SE"},
        {"C", "root"},
        {"POSIX", "root"},
        {"", "root"},
        {"C.UTF-8", "root"},
        // A modifier that names a script is ICU's script, another a variant.
        {"sr_RS@latin", "sr_Latn_RS"},
        {"sr_RS.UTF-8@latin", "sr_Latn_RS"},
        {"sr_RS.UTF-8@Latin", "sr_Latn_RS"},
        {"uz_UZ.UTF-8@cyrillic", "uz_Cyrl_UZ"},
        {"be_BY@latin", "be_Latn_BY"},
        {"tt_RU@iqtelif", "tt_Latn_RU"},
        {"ks_IN@devanagari", "ks_Deva_IN"},
        {"nan_TW@latin", "nan_Latn_TW"},
        {"sr@latin", "sr_Latn"},
        {"ca_ES@valencia", "ca_ES_VALENCIA"},
        {"ca_ES.UTF-8@valencia", "ca_ES_VALENCIA"},
        {"aa_ER@saaho", "aa_ER_SAAHO"},
        {"gez_ER.UTF-8@abegede", "gez_ER_ABEGEDE"},
        {"ca_ES@euro", "ca_ES"},
        {"sr_RS@", "sr_RS"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.icu, lineops::icuLocaleFromPosix(c.posix)) << c.posix;
}

// Charset and modifier are cut off first, so "C.utf8" counts as "C" and "POSIX@euro" as "POSIX".
// What is left must match whole and in its case: "CA", "Czech" and "c" are not "C".
TEST(LocaleNameTest, OnlyCAndPosixOrderByCodePoints)
{
    for (const char* name : {"C", "POSIX", "", "C.UTF-8", "C.utf8", "POSIX@euro"})
        EXPECT_TRUE(lineops::isCodePointLocale(name)) << name;
    for (const char* name : {"en_US.UTF-8", "ca_ES", "CA", "Czech", "c"})
        EXPECT_FALSE(lineops::isCodePointLocale(name)) << name;
}

// Neither case nor the hyphen matters.
TEST(LocaleNameTest, Utf8UnderItsSpellings)
{
    for (const char* name : {"UTF-8", "utf-8", "utf8", "UTF8"})
        EXPECT_TRUE(lineops::isUtf8Charset(name)) << name;
    for (const char* name : {"ISO-8859-1", "Shift_JIS", "UTF-16", "ANSI_X3.4-1968"})
        EXPECT_FALSE(lineops::isUtf8Charset(name)) << name;
}

} // namespace

namespace {

// One hidden character is enough to have the whole name quoted. Visible runs go into '...' and
// hidden bytes into $'...', pieces that a shell joins again into the same name. Tab, CR and LF
// have their letters, other bytes three octal digits: "a\t\r\x7F" becomes 'a' followed by
// $'\t\r\177'. A single quote is written as '\'' only in a name that is quoted anyway; the row
// with 'it' stays untouched.
TEST(QuotedForMessageTest, OnlyNamesWithHiddenCharactersAreQuotedAsTheShellQuotes)
{
    // Some literals are split in two because a hex escape takes every hex digit after it: the '1'
    // after \x9B and the 'b' after \xA8 would otherwise become part of the escape.
    const struct {
        std::string name;
        std::string shown;
    } cases[] = {
        {"", ""},
        {"plain.txt", "plain.txt"},
        {"with space and \"quotes\" and 'it'", "with space and \"quotes\" and 'it'"},
        {"\xC3\xA4pfel \xE2\x82\xAC.txt", "\xC3\xA4pfel \xE2\x82\xAC.txt"},
        {"no\x1B[31mRED\x1B[0m\nfake line", "'no'$'\\033''[31mRED'$'\\033''[0m'$'\\n''fake line'"},
        {"\n", "$'\\n'"},
        {"a\t\r\x7F", "'a'$'\\t\\r\\177'"},
        {"it's\n", "'it'\\''s'$'\\n'"},
        // C1 controls, bytes that are no UTF-8, a line separator and a
        // right-to-left override, each byte of them escaped.
        {"x\xC2\x9B"
         "1m",
         "'x'$'\\302\\233''1m'"},
        {"x\xFFy\xC3", "'x'$'\\377''y'$'\\303'"},
        {"a\xE2\x80\xA8"
         "b",
         "'a'$'\\342\\200\\250''b'"},
        {"\xE2\x80\xAEtxt.exe", "$'\\342\\200\\256''txt.exe'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.shown, lineops::quotedForMessage(c.name)) << c.name;
}

TEST(QuotedForMessageTest, FileMessagesNameTheFileQuotedFullOrAsGiven)
{
    const std::string name = "no\x1B[31m\nx";
    const std::string quoted = "'no'$'\\033''[31m'$'\\n''x'";
    try {
        lineops::throwOpenError("/tmp/" + name, ENOENT);
    } catch (const lineops::EFOpenError& error) {
        // The name is made absolute first and quoted afterwards, so the folder stands inside the
        // first quoted run. The double quotes around it are the message's own.
        EXPECT_EQ("Cannot open file \"'/tmp/no'$'\\033''[31m'$'\\n''x'\". No such file or directory",
                  std::string(error.what()));
    }
    lineops::setNamesInMessages(lineops::NamesInMessages::AsGiven);
    try {
        lineops::throwCreateError("sub/../" + name, ENOENT);
    } catch (const lineops::EFCreateError& error) {
        // As given, the name keeps its "sub/../" and no folder is put in front, but hidden
        // characters are still quoted.
        EXPECT_EQ("Cannot create file \"'sub/../no'$'\\033''[31m'$'\\n''x'\". No such file or directory",
                  std::string(error.what()));
    }
    // Back to full paths, as the setting would otherwise carry over into tests that run later.
    lineops::setNamesInMessages(lineops::NamesInMessages::FullPath);
    EXPECT_EQ(quoted, lineops::quotedForMessage(name));
}

} // namespace
