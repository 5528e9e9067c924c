// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "io/decompression.h"
#include "lineops/lines.h"

#include <string>
#include <string_view>

namespace lineops::detail {

// What goes between a source whose text ends in `last` and the next,
// which starts with `first`, so that each keeps its own lines: nothing
// where the text ends in a line end already, but an LF after a CR that an
// LF follows, since the two would be read as one break. Lines ended by NUL
// take a NUL after a source that ends without one.
std::string_view lineEndBetween(char last, char first, const LineEnds& lineEnds);

// Refuses the source `name` whose first bytes are `head` where it is one of
// several and starts with a UTF-16 mark: the sources joined have one
// encoding. Lines ended by NUL have no marks.
void refuseUtf16AmongSeveral(const std::string& name, std::string_view head, bool several, const LineEnds& lineEnds);

// Puts the sources' text together, one source after another, so that each
// source's lines stay its own (see SourceFeed): the first source's mark
// goes on in front of the text, a later one's is left out, and
// lineEndBetween's break goes between two sources.
class Joiner {
public:
    Joiner(TextSink write, bool several, LineEnds lineEnds);

    void beginSource(const std::string& name, bool first);
    void put(std::string_view bytes);
    void endSource();

private:
    // The first bytes of a source, once they are known: a mark, and the
    // break that keeps the last source's last line apart.
    void passHead();
    void passOn(std::string_view bytes);

    TextSink m_write;
    bool m_several;
    LineEnds m_lineEnds;
    const std::string* m_name = nullptr;
    bool m_first = true;
    std::string m_head;
    bool m_atHead = true;
    bool m_sourceStart = true;
    bool m_wroteAny = false;
    char m_last = '\0';
};

} // namespace lineops::detail
