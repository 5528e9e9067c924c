// SPDX-License-Identifier: GPL-3.0-or-later
// The output-name rule and its four file-name pieces on any bytes, with and
// without double-byte lead bytes (picked by the first input byte): the
// backward delimiter search against the rule read literally, and the pieces
// fitting together again.
#include "fuzzcheck.h"

#include "lineops/outputname.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using lineopsfuzz::require;

// Both sets hold the folder delimiters, so the extension search also stops at a folder boundary:
// in "a.b/c" it stops at the slash, and the earlier full stop begins no extension.
constexpr std::string_view kFolderDelimiters = "/\\:";
constexpr std::string_view kExtensionDelimiters = "./\\:";

// The trail-byte test as written: an odd run of lead bytes right before it.
bool isTrailByteByTheRule(std::string_view name, std::size_t p, const lineops::LeadBytes& leadBytes)
{
    // p counts from 1, so the byte tested is name[p - 1]; the first byte has nothing before it
    // that could lead it.
    if (leadBytes.none() || p <= 1)
        return false;
    // With L a lead byte, L and a backslash at p = 2 give run 1, a trail byte; two L and a
    // backslash at p = 3 give run 2, so the L bytes pair up and the backslash stands alone.
    std::size_t run = 0;
    while (run < p - 1 && leadBytes.test(static_cast<unsigned char>(name[p - 2 - run])))
        ++run;
    return run % 2 == 1;
}

// Walks back from the end and returns the delimiter's position counted from 1, which is also the
// length of the text up to and including it; 0 means none was found.
std::size_t lastDelimiterByTheRule(std::string_view name, std::string_view set, const lineops::LeadBytes& leadBytes)
{
    std::size_t p = name.size();
    while (p > 0) {
        const char byte = name[p - 1];
        if (byte != '\0' && set.find(byte) != std::string_view::npos) {
            if (isTrailByteByTheRule(name, p, leadBytes)) {
                // Passes over the trail byte and its lead byte together, so the lead byte is not
                // tested as a delimiter itself.
                p = p >= 2 ? p - 2 : 0;
                continue;
            }
            return p;
        }
        --p;
    }
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const lineops::LeadBytes& leadBytes = lineopsfuzz::leadBytesFor(data[0]);
    const std::string_view name = lineopsfuzz::restOf(data, size);

    const std::size_t extensionAt = lastDelimiterByTheRule(name, kExtensionDelimiters, leadBytes);
    const std::size_t folderAt = lastDelimiterByTheRule(name, kFolderDelimiters, leadBytes);
    require(lineops::lastDelimiter(name, kExtensionDelimiters, leadBytes) == extensionAt,
            "extension search as written");
    require(lineops::lastDelimiter(name, kFolderDelimiters, leadBytes) == folderAt, "folder search as written");
    // Each literal test may walk back over all the bytes before p, so the cap keeps a long run of
    // lead bytes from costing quadratic time.
    for (std::size_t p = 1; p <= name.size() && p <= 64; ++p)
        require(lineops::isTrailByte(name, p, leadBytes) == isTrailByteByTheRule(name, p, leadBytes),
                "trail-byte test");

    const std::string extension = lineops::fileExtension(name, leadBytes);
    const std::string base = lineops::withoutExtension(name, leadBytes);
    const std::string folder = lineops::folderPart(name, leadBytes);
    const std::string file = lineops::namePart(name, leadBytes);
    // For "a.txt" extensionAt is 2 and the extension ".txt"; a stop at a folder delimiter, or none
    // (0), means no extension.
    const bool hasExtension = extensionAt > 0 && name[extensionAt - 1] == '.';
    require(extension == (hasExtension ? name.substr(extensionAt - 1) : std::string_view()), "extension by the table");
    require(base + extension == name, "name without extension + extension = name");
    require(folder == name.substr(0, folderAt), "folder part by the table");
    require(folder + file == name, "folder part + name part = name");
    require(extension.empty() || extension.front() == '.', "an extension starts with its full stop");
    require(folder.empty() || kFolderDelimiters.find(folder.back()) != std::string_view::npos,
            "a folder part ends in its delimiter");

    const std::string proposed = lineops::ProposeOutputName(name, leadBytes);
    require(proposed == base + "_new" + extension, "proposal = name without extension + _new + extension");

    // With lead bytes, a trail byte may have a delimiter's value and rightly stay inside a piece,
    // so these bytewise searches hold only without them.
    if (leadBytes.none()) {
        // A plain backward search: nothing after the cut is a delimiter.
        require(file.find_first_of(kFolderDelimiters) == std::string::npos, "no delimiter in the name part");
        require(extension.empty() || extension.find_first_of(kExtensionDelimiters, 1) == std::string::npos,
                "one full stop and no folder delimiter in an extension");
        // "_new" adds no delimiter, so the second cut falls before the same extension: "a_new.txt"
        // becomes "a_new_new.txt".
        require(lineops::ProposeOutputName(proposed) == base + "_new_new" + extension, "the rule applies again");
    }
    return 0;
}
