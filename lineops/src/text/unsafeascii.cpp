// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/unsafeascii.h"

#include <unicode/uset.h>
#include <unicode/utf16.h>

namespace lineops::detail {

std::array<bool, 128> unsafeAsciiOf(const UCollator* collator)
{
    std::array<bool, 128> unsafe{};
    UErrorCode status = U_ZERO_ERROR;
    const icu::LocalUSetPointer tailored(ucol_getTailoredSet(collator, &status));
    // The strings of the set are the tailored contractions (and prefixes):
    // each character of one but its last is unsafe.
    const int32_t items = U_SUCCESS(status) ? uset_getItemCount(tailored.getAlias()) : 0;
    for (int32_t item = 0; item < items && U_SUCCESS(status); ++item) {
        UChar32 from = 0;
        UChar32 to = 0;
        UChar text[64];
        const int32_t length = uset_getItem(tailored.getAlias(), item, &from, &to, text, 64, &status);
        for (int32_t at = 0; U_SUCCESS(status) && at < length;) {
            UChar32 c = 0;
            U16_NEXT(text, at, length, c);
            if (at < length && c >= 0 && c < 128)
                unsafe[static_cast<std::size_t>(c)] = true;
        }
    }
    // Where the tailoring cannot be told whole (a string longer than any
    // locale tailors among them), no character is trusted.
    if (U_FAILURE(status))
        unsafe.fill(true);
    return unsafe;
}

} // namespace lineops::detail
