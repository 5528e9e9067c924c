// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "corpus/random.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace bench {

// Appends the pattern with each {placeholder} replaced by a random choice:
//   {dN}     exactly N decimal digits        {nN}  1 to N digits, no leading zero
//   {xN}     N lower-case hex digits          {slug} 2 to 5 words joined by '-'
//   {name}   one entry of the word list of that name (user, repo, dept, …),
//            early entries more often, so popular branches of a tree recur
//            and many lines share long starts.
// Throws std::logic_error for a placeholder it does not know.
void appendPattern(std::string& out, std::string_view pattern, Random& random);

// An index in [0, count) that leans towards 0: the first of eight choices
// comes about a third of the time, the last about one time in fifteen.
std::size_t popularIndex(Random& random, std::size_t count);

} // namespace bench
