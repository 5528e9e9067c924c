// SPDX-License-Identifier: GPL-3.0-or-later
// The proposed output name: "_new" directly before the extension, where
// "/", "\" and ":" end a folder part and double-byte trail bytes are no
// delimiters.
#include "lineops/outputname.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One example of the naming rule: the name a user chose and the name proposed for it. The same
// rows serve twice, once through the parameterized test that calls ProposeOutputName, once through
// the test that rebuilds each proposal from the cut pieces, so a new row must hold for both.
struct NameCase {
    std::string chosen;
    std::string proposed;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// NameCase. PrintToString quotes and escapes the name, which keeps the row with a NUL byte
// readable.
void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << ::testing::PrintToString(c.chosen);
}

// The extension runs from the last dot of the last name part, dot included: "archive.tar.gz" gives
// "archive.tar_new.gz" and "list." gives "list_new.". A dot in a folder does not count, a leading
// dot does, so ".bashrc" becomes "_new.bashrc". The NUL row states its lengths, 7 and 11, because
// a plain literal would end at the NUL.
const NameCase kNameCases[] = {
    {R"(C:\Data\list.txt)", R"(C:\Data\list_new.txt)"},
    {R"(C:\Data\LIST.TXT)", R"(C:\Data\LIST_new.TXT)"},
    {R"(C:\Data\list)", R"(C:\Data\list_new)"},
    {R"(C:\My.Files\list)", R"(C:\My.Files\list_new)"},
    {R"(C:\Data\list.backup.txt)", R"(C:\Data\list.backup_new.txt)"},
    {R"(C:\Data\archive.tar.gz)", R"(C:\Data\archive.tar_new.gz)"},
    {R"(C:\Data\list..txt)", R"(C:\Data\list._new.txt)"},
    {R"(C:\Data\list.)", R"(C:\Data\list_new.)"},
    {R"(C:\Data\.txt)", R"(C:\Data\_new.txt)"},
    {R"(C:list.txt)", R"(C:list_new.txt)"},
    {R"(\\server\share\list.txt)", R"(\\server\share\list_new.txt)"},
    {"list.txt", "list_new.txt"},
    {"C:/Data.d/list", "C:/Data.d/list_new"},
    {R"(C:\Data\list_new.txt)", R"(C:\Data\list_new_new.txt)"},
    {"", "_new"},
    {R"(C:\Data\)", R"(C:\Data\_new)"},
    {"/home/u/list.txt", "/home/u/list_new.txt"},
    {"/home/u/.bashrc", "/home/u/_new.bashrc"},
    {"/a.b/c", "/a.b/c_new"},
    {"/home/u/Notes.TXT", "/home/u/Notes_new.TXT"},
    {"../x.y/z.tar.gz", "../x.y/z.tar_new.gz"},
    {"./list", "./list_new"},
    {"dir/", "dir/_new"},
    {"/", "/_new"},
    {".", "_new."},
    {"a b.c d", "a b_new.c d"},
    {"/home/u/\xC3\xA9t\xC3\xA9.txt", "/home/u/\xC3\xA9t\xC3\xA9_new.txt"},
    {std::string("a\0b.txt", 7), std::string("a\0b_new.txt", 11)},
};

class ProposeOutputNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(ProposeOutputNameTest, PutsNewBeforeTheExtension)
{
    // Called without lead bytes and with those of UTF-8, the function must agree on every row:
    // UTF-8 has no lead bytes in this sense, so the bytes of "\xC3\xA9" are passed over as
    // ordinary ones.
    EXPECT_EQ(GetParam().proposed, lineops::ProposeOutputName(GetParam().chosen));
    EXPECT_EQ(GetParam().proposed, lineops::ProposeOutputName(GetParam().chosen, lineops::leadBytesOf("UTF-8")));
}

INSTANTIATE_TEST_SUITE_P(Examples, ProposeOutputNameTest, ::testing::ValuesIn(kNameCases));

// The output of a compressed source is plain text: its suffix goes first.
TEST(ProposeTextOutputNameTest, DropsACompressionSuffixFirst)
{
    // The suffix is matched in any case, as ".ZST" shows, and goes before "_new" is placed:
    // "words.txt.gz" is cut to "words.txt", then becomes "words_new.txt". It stays when nothing of
    // the name would be left (".gz"), when it only ends a folder ("u.gz/words"), and ".tgz" is not
    // cut at all.
    const NameCase cases[] = {
        {"/home/u/words.txt.gz", "/home/u/words_new.txt"}, {"/home/u/words.txt.ZST", "/home/u/words_new.txt"},
        {"/home/u/words.xz", "/home/u/words_new"},         {"/home/u/words.txt", "/home/u/words_new.txt"},
        {"/home/u/words.tgz", "/home/u/words_new.tgz"},    {"/home/u/.gz", "/home/u/_new.gz"},
        {"/home/u.gz/words", "/home/u.gz/words_new"},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(c.proposed, lineops::ProposeTextOutputName(c.chosen)) << c.chosen;
}

TEST(ProposeOutputNameTest, IsItsPiecesJoined)
{
    for (const auto& c : kNameCases) {
        SCOPED_TRACE(c.chosen);
        // The folder and name parts are taken of the base, not of the chosen name, so that "_new"
        // lands between the name and its extension: "C:\Data\" + "list" + "_new" + ".txt".
        const std::string base = lineops::withoutExtension(c.chosen);
        EXPECT_EQ(c.chosen, base + lineops::fileExtension(c.chosen));
        EXPECT_EQ(base, lineops::folderPart(base) + lineops::namePart(base));
        EXPECT_EQ(c.proposed,
                  lineops::folderPart(base) + lineops::namePart(base) + "_new" + lineops::fileExtension(c.chosen));
    }
}

TEST(FileNamePiecesTest, CutAtTheLastDelimiter)
{
    // Here every piece is cut from the whole name, so namePart still holds the extension
    // ("list.txt"), and folder keeps the delimiter that ends it ("C:" or "C:\Data\").
    const struct {
        std::string name;
        std::string extension;
        std::string withoutExtension;
        std::string folder;
        std::string namePart;
    } cases[] = {
        {R"(C:\Data\list.txt)", ".txt", R"(C:\Data\list)", R"(C:\Data\)", "list.txt"},
        {R"(C:\My.Files\list)", "", R"(C:\My.Files\list)", R"(C:\My.Files\)", "list"},
        {R"(C:\Data\list.)", ".", R"(C:\Data\list)", R"(C:\Data\)", "list."},
        {R"(C:\Data\)", "", R"(C:\Data\)", R"(C:\Data\)", ""},
        {"C:list.txt", ".txt", "C:list", "C:", "list.txt"},
        {"list.txt", ".txt", "list", "", "list.txt"},
        {"/a.b/c", "", "/a.b/c", "/a.b/", "c"},
        {"", "", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.extension, lineops::fileExtension(c.name));
        EXPECT_EQ(c.withoutExtension, lineops::withoutExtension(c.name));
        EXPECT_EQ(c.folder, lineops::folderPart(c.name));
        EXPECT_EQ(c.namePart, lineops::namePart(c.name));
    }
}

TEST(LastDelimiterTest, GivesOneBasedPositionsOrZero)
{
    // A default LeadBytes marks no byte, so each byte counts as a character of its own.
    const lineops::LeadBytes none;
    EXPECT_EQ(0u, lineops::lastDelimiter("", ".", none));
    EXPECT_EQ(0u, lineops::lastDelimiter("abc", ".\\:", none));
    EXPECT_EQ(1u, lineops::lastDelimiter(".abc", ".", none));
    EXPECT_EQ(4u, lineops::lastDelimiter("a\\b.c", ".\\:", none));
    // Only the delimiters passed in count: the dot at position 4 is ignored here, which leaves the
    // backslash at 2.
    EXPECT_EQ(2u, lineops::lastDelimiter("a\\b.c", "\\:", none));
    EXPECT_EQ(6u, lineops::lastDelimiter("a.b:c/d", "\\:/", none));
    // A NUL byte never is a delimiter.
    EXPECT_EQ(0u, lineops::lastDelimiter(std::string("a\0b", 3), std::string_view(".\0", 2), none));
}

// "ソ" in Shift-JIS is 0x83 0x5C: its trail byte is a backslash.
const std::string kDoubleByteName = std::string(R"(C:\Data\list.2)") + "\x83\x5C";

TEST(DoubleByteTest, ATrailByteIsNoDelimiter)
{
    // With the lead bytes known, the search from the end passes over the final 0x5C and stops at
    // the dot, so ".2" and the double-byte character together form the extension.
    const lineops::LeadBytes shiftJis = lineops::leadBytesOf("Shift_JIS");
    EXPECT_EQ(std::string(R"(C:\Data\list_new.2)") + "\x83\x5C", lineops::ProposeOutputName(kDoubleByteName, shiftJis));
    EXPECT_EQ(std::string(".2") + "\x83\x5C", lineops::fileExtension(kDoubleByteName, shiftJis));
    EXPECT_EQ(R"(C:\Data\)", lineops::folderPart(kDoubleByteName, shiftJis));
    EXPECT_EQ(std::string("list.2") + "\x83\x5C", lineops::namePart(kDoubleByteName, shiftJis));
}

TEST(DoubleByteTest, WithoutLeadBytesTheSameBytesEndInABackslash)
{
    // Now the last byte is a real delimiter: the whole string is a folder part, its name is empty,
    // and "_new" goes to the very end. The dot lies before that delimiter and starts no extension.
    EXPECT_EQ(kDoubleByteName + "_new", lineops::ProposeOutputName(kDoubleByteName, lineops::LeadBytes{}));
    EXPECT_EQ(kDoubleByteName + "_new", lineops::ProposeOutputName(kDoubleByteName, lineops::leadBytesOf("UTF-8")));
    EXPECT_EQ("", lineops::fileExtension(kDoubleByteName));
}

TEST(DoubleByteTest, TrailBytesFollowAnOddRunOfLeadBytes)
{
    // Positions are one-based, as in lastDelimiter. What decides is the length of the run of lead
    // bytes directly before the position: after one or three 0x83 the 0x5C is a trail byte, after
    // two it is a character of its own.
    const lineops::LeadBytes shiftJis = lineops::leadBytesOf("Shift_JIS");
    EXPECT_FALSE(lineops::isTrailByte("\x5C", 1, shiftJis)) << "the first byte never is";
    EXPECT_FALSE(lineops::isTrailByte("\x83\x5C", 1, shiftJis));
    EXPECT_TRUE(lineops::isTrailByte("\x83\x5C", 2, shiftJis));
    EXPECT_FALSE(lineops::isTrailByte("\x83\x83\x5C", 3, shiftJis)) << "two lead bytes make one character";
    EXPECT_TRUE(lineops::isTrailByte("\x83\x83\x83\x5C", 4, shiftJis));
    EXPECT_FALSE(lineops::isTrailByte("a\\", 2, shiftJis));
    EXPECT_FALSE(lineops::isTrailByte("\x83\x5C", 2, lineops::LeadBytes{}));
    // A backslash trail byte is passed over with its lead byte.
    EXPECT_EQ(2u, lineops::lastDelimiter("a\\\x83\x5C", "\\", shiftJis));
    EXPECT_EQ(4u, lineops::lastDelimiter("a\\\x83\x5C", "\\", lineops::LeadBytes{}));
}

TEST(DoubleByteTest, LeadBytesOfTheLegacyDoubleByteSets)
{
    const lineops::LeadBytes shiftJis = lineops::leadBytesOf("Shift_JIS");
    // The values sit at and inside the edges of the two lead ranges, 0x81 to 0x9F and 0xE0 to
    // 0xFC; the next loop takes their neighbours, ASCII and the single-byte katakana between them.
    for (const int b : {0x81, 0x83, 0x9F, 0xE0, 0xFC})
        EXPECT_TRUE(shiftJis[static_cast<std::size_t>(b)]) << b;
    for (const int b : {0x00, 0x41, 0x5C, 0x80, 0xA0, 0xB1, 0xDF, 0xFD})
        EXPECT_FALSE(shiftJis[static_cast<std::size_t>(b)]) << b;

    // For the other names it is only checked that some lead byte is set, not which ones.
    for (const char* name : {"Shift_JIS", "SJIS", "CP932", "GBK", "CP936", "Big5", "CP950", "CP949"})
        EXPECT_TRUE(lineops::leadBytesOf(name).any()) << name;
    for (const char* name : {"UTF-8", "utf8", "ISO-8859-1", "ANSI_X3.4-1968", "KOI8-R", ""})
        EXPECT_TRUE(lineops::leadBytesOf(name).none()) << name;
}

} // namespace
