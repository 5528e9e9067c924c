// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

// The three operations, two orders of brimsel-cli and one choice of lines
// against the shell's usual way to them.
enum class Operation { Dedupe, Sort, Count, DedupeKeepOrder, CountByCount, DedupeSubtract };

// Whether the two must write as many lines: they take lines alike.
bool linesMustAgree(Operation operation);

std::string_view operationName(Operation operation);

// brimsel-cli's arguments before SOURCE and OUTPUT; `list` is the list
// whose lines dedupe-subtract leaves out.
std::vector<std::string> brimselArguments(Operation operation, const std::string& list);

// The GNU pipeline a user would run instead; $1 is the source, $2 the
// output, $3 sort's options for memory and temporary files (may be empty),
// $4 the list of dedupe-subtract.
std::string_view peerScript(Operation operation);

struct CompareOptions {
    int runs = 3;
    std::string corpusDir = "/tmp/brimsel-corpus";
    // Where both programs write; corpusDir/out when empty.
    std::string outputDir;
    // brimsel-cli; the one of this build tree when empty.
    std::string brimsel;
    std::vector<Operation> operations{Operation::Dedupe, Operation::Sort, Operation::Count};
    // Each names corpusDir/NAME.txt; words, logs and urls are generated when missing.
    std::vector<std::string> corpora{"words", "logs"};
    bool smoke = false;
    bool runPeer = true;
    bool warmUp = true;
    // The memory both may use ("256M"); empty for each one's default.
    std::string budget;
};

// Reads the command line; on a mistake returns nothing and sets the message
// (empty after --help, whose text is then in the message's place).
std::optional<CompareOptions> parseCompareOptions(int argc, char** argv, std::string& message);

std::string_view compareUsage();

} // namespace bench
