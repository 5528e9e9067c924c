// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace bench {

// Produces the lines of one corpus in order, each a pure function of the seed
// and of the lines before it.
class LineGenerator {
public:
    virtual ~LineGenerator() = default;

    // Appends the next line, without its line break.
    virtual void appendLine(std::string& out) = 0;

    virtual std::string_view lineBreak() const = 0;
};

// Short words of 1 to 5 syllables, many repeated with other casing, CR LF.
// expectedLines sets the vocabulary, vocabularyPerMille words for every
// thousand lines (190: about 12 % of the lines distinct).
std::unique_ptr<LineGenerator> makeWordsGenerator(std::uint64_t seed, std::uint64_t expectedLines,
                                                  unsigned vocabularyPerMille);

// Log-like lines of 60 to 160 bytes (a level, a component, words), about
// half of them repeats of earlier ones, LF.
std::unique_ptr<LineGenerator> makeLogsGenerator(std::uint64_t seed);

// Web addresses and Linux file paths of 30 to 150 bytes that share long
// starts, hosts written in several casings, about half of the lines repeats
// of earlier ones once case is folded, LF.
std::unique_ptr<LineGenerator> makeUrlsGenerator(std::uint64_t seed);

} // namespace bench
