// SPDX-License-Identifier: GPL-3.0-or-later
#include "corpus/letters.h"
#include "corpus/linegenerator.h"
#include "corpus/random.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

namespace bench {
namespace {

// Makes lines that each hold one invented word, in lower, capital or upper case. A line is first
// settled as a word number and a case style, drawn afresh or taken from a remembered line with its
// case changed, and the word is then rebuilt from the seed and that number. One random generator
// runs on from line to line, so a line depends on those before it, while each word gets a
// generator of its own and reads the same whenever it comes up.
constexpr auto kOnsets = std::to_array<std::string_view>({
    "b", "c",  "d",  "f",  "g",  "h",  "j",  "k",  "l",  "m",  "n",   "p",  "r",  "s", "t", "v", "w",
    "z", "br", "bl", "dr", "fl", "gr", "kr", "pl", "st", "tr", "sch", "ch", "sp", "",  "",  "",  "",
});
constexpr auto kAccentedOnsets = std::to_array<std::string_view>({"ñ", "ç", "š", "ł", "č", "ž", "ñ", "š"});
constexpr auto kNuclei = std::to_array<std::string_view>({
    "a",
    "e",
    "i",
    "o",
    "u",
    "a",
    "e",
    "i",
    "o",
    "a",
    "e",
    "ei",
    "au",
    "ie",
    "ou",
    "y",
});
constexpr auto kAccentedNuclei = std::to_array<std::string_view>({
    "é",
    "ü",
    "ö",
    "ä",
    "ø",
    "å",
    "è",
    "á",
    "í",
    "ó",
    "ú",
    "æ",
    "ő",
    "ę",
});
constexpr auto kCodas =
    std::to_array<std::string_view>({"n", "r", "s", "t", "l", "m", "ck", "ng", "ß", "rt", "nd", "x"});

// Weights of 1 to 5 syllables.
constexpr auto kSyllableWeights = std::to_array<unsigned>({20, 38, 26, 12, 4});

constexpr std::size_t kRecentLines = 4096;

// Every slot is equally likely, so a repeated entry weighs more: "a" fills 3 of the 16 slots of
// kNuclei, and the four empty onsets let a syllable start with its vowel.
template <std::size_t N>
std::string_view pick(Random& random, const std::array<std::string_view, N>& choices)
{
    return choices[random.below(N)];
}

unsigned syllableCount(Random& random)
{
    unsigned total = 0;
    for (unsigned weight : kSyllableWeights)
        total += weight;
    std::uint64_t roll = random.below(total);
    // The weights add up to 100. A roll of 60 loses 20, then 38, and the 2 left is below 26: three
    // syllables.
    for (unsigned count = 0; count < kSyllableWeights.size(); ++count) {
        if (roll < kSyllableWeights[count])
            return count + 1;
        roll -= kSyllableWeights[count];
    }
    return 1;
}

// Vocabulary entry `index` in lower case: the same word for the same seed and
// index, so no vocabulary has to be kept in memory.
void appendWord(std::string& out, std::uint64_t seed, std::uint64_t index)
{
    // The draws below are part of the word: adding, dropping or reordering one changes the
    // vocabulary of every seed.
    Random random(Random::mix(seed ^ Random::mix(index + 1)));
    const unsigned syllables = syllableCount(random);
    for (unsigned s = 0; s < syllables; ++s) {
        out.append(random.chance(0.04) ? pick(random, kAccentedOnsets) : pick(random, kOnsets));
        out.append(random.chance(0.13) ? pick(random, kAccentedNuclei) : pick(random, kNuclei));
        if (random.chance(0.2))
            out.append(pick(random, kCodas));
    }
    if (random.chance(0.07)) {
        const auto digits = random.between(1, 3);
        for (std::uint64_t d = 0; d < digits; ++d)
            out.push_back(static_cast<char>('0' + random.below(10)));
    }
}

class WordsGenerator final : public LineGenerator {
public:
    // 1,000,000 lines at 400 per mille give 400,000 words, 4,000 of them common. The lower bounds
    // keep both ranges from being empty.
    WordsGenerator(std::uint64_t seed, std::uint64_t expectedLines, unsigned vocabularyPerMille)
        : m_seed(seed),
          m_random(seed)
          // Somewhat more words than distinct lines wanted: short words meet.
          ,
          m_vocabulary(std::max<std::uint64_t>(20, expectedLines * vocabularyPerMille / 1000)),
          m_commonWords(std::max<std::uint64_t>(1, m_vocabulary / 100))
    {
        m_recent.reserve(kRecentLines);
    }

    void appendLine(std::string& out) override
    {
        Choice choice;
        if (!m_recent.empty() && m_random.chance(0.10)) {
            const Choice& earlier = m_recent[m_random.below(m_recent.size())];
            choice = {earlier.word, swapped(earlier.style)};
        } else {
            // Common words are simply the lowest numbers, which the draw over the whole vocabulary
            // can hit too.
            choice.word = m_random.chance(0.4) ? m_random.below(m_commonWords) : m_random.below(m_vocabulary);
            const double styleRoll = m_random.unit();
            choice.style = styleRoll < 0.85   ? CaseStyle::Lower
                           : styleRoll < 0.95 ? CaseStyle::Capital
                                              : CaseStyle::Upper;
        }
        // Lines with changed case are remembered as well, so a later line can change them again.
        remember(choice);
        m_word.clear();
        appendWord(m_word, m_seed, choice.word);
        appendCased(out, m_word, choice.style);
    }

    std::string_view lineBreak() const override { return "\r\n"; }

private:
    struct Choice {
        std::uint64_t word = 0;
        CaseStyle style = CaseStyle::Lower;
    };

    // Once full, a random slot is overwritten, so some older lines linger. That draw also moves
    // m_random on.
    void remember(const Choice& choice)
    {
        if (m_recent.size() < kRecentLines)
            m_recent.push_back(choice);
        else
            m_recent[m_random.below(kRecentLines)] = choice;
    }

    std::uint64_t m_seed;
    Random m_random;
    // Must stay declared before m_commonWords, whose initialiser reads it.
    std::uint64_t m_vocabulary;
    std::uint64_t m_commonWords;
    std::vector<Choice> m_recent;
    std::string m_word;
};

} // namespace

// expectedLines only sizes the vocabulary; it does not end the lines.
std::unique_ptr<LineGenerator> makeWordsGenerator(std::uint64_t seed, std::uint64_t expectedLines,
                                                  unsigned vocabularyPerMille)
{
    return std::make_unique<WordsGenerator>(seed, expectedLines, vocabularyPerMille);
}

} // namespace bench
