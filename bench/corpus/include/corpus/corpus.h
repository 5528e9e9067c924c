// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bench {

enum class CorpusKind { Words, Logs, Urls };

std::optional<CorpusKind> corpusKindFromName(std::string_view name);
std::string_view corpusKindName(CorpusKind kind);

// How much to write: a number of lines, or whole lines until the file holds
// at least this many bytes. Zero in both means the kind's usual size.
struct CorpusSize {
    std::uint64_t lines = 0;
    std::uint64_t bytes = 0;
};

// Words in the words corpus's vocabulary for every thousand lines: the
// default gives about 12 % distinct lines at 10 million lines.
constexpr unsigned kDefaultVocabularyPerMille = 190;

// 10 million lines of words, 1 million lines of logs, 1.22 million lines of
// urls: about 92, 85 and 85 MB.
std::uint64_t defaultLineCount(CorpusKind kind);

struct CorpusStats {
    std::uint64_t lines = 0;
    // Lines that differ after folding case (ASCII and the accented letters used).
    std::uint64_t distinctLines = 0;
    std::uint64_t bytes = 0;
};

// Writes a corpus to the file, replacing it; the same seed and size give the
// same bytes. Throws std::runtime_error naming the file when it cannot be written.
CorpusStats writeCorpus(CorpusKind kind, std::uint64_t seed, CorpusSize size, const std::string& path,
                        unsigned vocabularyPerMille = kDefaultVocabularyPerMille);

} // namespace bench
