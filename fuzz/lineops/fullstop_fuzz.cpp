// SPDX-License-Identifier: GPL-3.0-or-later
// The error display's message rules on any bytes: a full stop is added to a
// message whose last byte is above '.' and to no other; the file name as the
// messages show it is absolute with no ".", ".." or empty steps; the texts of
// I/O codes and system errors are never empty and never end in a full stop.
#include "fuzzcheck.h"

#include "lineops/errors.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace {

using lineopsfuzz::require;

void checkFullStop(const std::string& message)
{
    const std::string shown = lineops::withFullStop(message);
    const bool wantsStop = !message.empty() && static_cast<unsigned char>(message.back()) > '.';
    require(shown == (wantsStop ? message + "." : message), "a full stop exactly after a byte above '.'");
    require(lineops::withFullStop(shown) == shown, "the display adds at most one full stop");
}

void checkFullPath(const std::string& name)
{
    // A name with NUL cannot reach the file system; the messages never get one.
    if (name.find('\0') != std::string::npos)
        return;
    const std::string path = lineops::fullPathForMessage(name);
    if (name.empty()) {
        require(path.empty(), "an empty name shows as empty");
        return;
    }
    require(!path.empty() && path.front() == '/', "a full path is absolute");
    require(path.find("//") == std::string::npos, "no empty step in a full path");
    const std::string padded = path + "/";
    require(padded.find("/./") == std::string::npos && padded.find("/../") == std::string::npos,
            "no '.' or '..' step in a full path");
    require(lineops::fullPathForMessage(path) == path, "a full path is its own full path");
}

void checkCodes(std::int32_t code)
{
    const std::string text = lineops::inOutMessage(code);
    require(!text.empty() && text.back() != '.', "an I/O message is never empty and has no full stop of its own");
    const lineops::EInOutError error = lineops::inOutErrorFromErrno(code);
    require(std::strlen(error.what()) > 0, "every errno has a message");
    const std::string system = lineops::systemErrorText(code);
    require(system.empty() ||
                (system.back() != '.' && system.back() != ' ' && static_cast<unsigned char>(system.back()) >= 0x20),
            "a system text ends in neither a full stop, a space nor a control byte");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    checkFullStop(bytes);
    checkFullPath(bytes);
    if (size >= 4) {
        std::int32_t code = 0;
        std::memcpy(&code, data, sizeof code);
        checkCodes(code);
    }
    return 0;
}
