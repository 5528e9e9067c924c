// SPDX-License-Identifier: GPL-3.0-or-later
// File names at the edges: one of 4096 bytes, beyond what the system takes,
// is refused with "File name too long" as source and as output; names with
// spaces, line breaks and bytes that are no UTF-8 work like any other.
#include "faultsupport.h"

#include "lineops/errors.h"
#include "lineops/outputname.h"

#include "testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace {

using brimseltest::outcomeOf;
using brimseltest::readFile;
using brimseltest::writeFile;
using faulttest::kFormerOutput;
using faulttest::kOperations;
using faulttest::kSource;

const char* const kExpected[] = {
    "Apple\r\nfig\r\npear\r\n",
    "apple\r\nApple\r\nfig\r\npear\r\npear\r\n",
    "Apple: 2\r\nfig: 1\r\npear: 2\r\n",
};

// A name inside `folder` of exactly `length` bytes, in steps of 200 bytes.
std::string nameOfLength(const std::string& folder, std::size_t length)
{
    std::string name = folder;
    while (name.size() + 201 < length) {
        const std::size_t part = name == folder ? 4 : 200;
        name += '/';
        name.append(part, 'd');
    }
    name += '/';
    name.append(length - name.size(), 'f');
    return name;
}

TEST(NamesTest, AFileNameOf4096BytesIsRefusedAsSourceAndAsOutput)
{
    const brimseltest::TempFolder folder;
    const std::string source = folder.file("source.txt");
    const std::string output = folder.file("out.txt");
    writeFile(source, kSource);
    writeFile(output, kFormerOutput);
    // Every folder on the way exists: only the length is wrong.
    const std::string tooLong = nameOfLength(folder.path(), 4096);
    ASSERT_EQ(4096u, tooLong.size());
    std::filesystem::create_directories(tooLong.substr(0, tooLong.rfind('/')));

    for (const auto& op : kOperations) {
        SCOPED_TRACE(op.name);
        EXPECT_EQ("EFOpenError: Cannot open file \"" + tooLong + "\". File name too long",
                  outcomeOf([&] { faulttest::runPlainly(op, tooLong, output); }));
        EXPECT_EQ(op.coded ? "EInOutError 36: I/O error 36"
                           : "EFCreateError: Cannot create file \"" + tooLong + "\". File name too long",
                  outcomeOf([&] { faulttest::runPlainly(op, source, tooLong); }));
        EXPECT_EQ(kSource, readFile(source));
        EXPECT_EQ(kFormerOutput, readFile(output));
        EXPECT_EQ((std::set<std::string>{"source.txt", "out.txt", "dddd"}), brimseltest::entriesOf(folder.path()));
        EXPECT_TRUE(brimseltest::entriesOf(tooLong.substr(0, tooLong.rfind('/'))).empty());
    }
}

TEST(NamesTest, NamesWithSpacesLineBreaksAndNonUtf8BytesWorkNormally)
{
    const std::string names[] = {
        "my list.txt",        " leading and trailing spaces ", "line\nbreak.txt",         "carriage\rreturn\r\n.txt",
        "latin1 caf\xE9.txt", "broken \xC3( and \xFF\xFE.txt", "tab\tand\x01control.txt",
    };
    for (const std::string& name : names) {
        for (std::size_t i = 0; i < std::size(kOperations); ++i) {
            const auto& op = kOperations[i];
            SCOPED_TRACE(std::string(op.name) + " on \"" + name + "\"");
            const brimseltest::TempFolder folder;
            const std::string source = folder.file(name);
            const std::string output = lineops::ProposeOutputName(source);
            writeFile(source, kSource);

            EXPECT_EQ("no error", outcomeOf([&] { faulttest::runPlainly(op, source, output); }));
            EXPECT_EQ(kExpected[i], readFile(output));
            // Again over the first output, which is then replaced whole.
            EXPECT_EQ("no error", outcomeOf([&] { faulttest::runPlainly(op, source, output); }));
            EXPECT_EQ(kExpected[i], readFile(output));
            EXPECT_EQ(kSource, readFile(source));
            EXPECT_EQ((std::set<std::string>{name, output.substr(folder.path().size() + 1)}),
                      brimseltest::entriesOf(folder.path()));

            // A missing file of such a name is named byte for byte, or
            // where it holds a line break or a byte that is no UTF-8, in the
            // shell's quoting.
            const std::string missing = folder.file("missing " + name);
            EXPECT_EQ("EFOpenError: Cannot open file \"" + lineops::quotedForMessage(missing) +
                          "\". No such file or directory",
                      outcomeOf([&] { faulttest::runPlainly(op, missing, output); }));
        }
    }
}

} // namespace
