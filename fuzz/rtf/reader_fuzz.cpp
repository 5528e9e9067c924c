// SPDX-License-Identifier: GPL-3.0-or-later
// The fuzzer's entry: any bytes go to the RTF reader, which must neither
// crash nor hang on them.
#include "rtf/rtfdocument.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    rtf::read(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
