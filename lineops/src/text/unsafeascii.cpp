// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/unsafeascii.h"

#include <memory>
#include <unicode/uset.h>
#include <unicode/utf16.h>

namespace lineops::detail {

namespace {

struct SetClose {
    void operator()(USet* set) const { uset_close(set); }
};

} // namespace

std::array<bool, 128> unsafeAsciiOf(const UCollator* collator)
{
    std::array<bool, 128> unsafe{};
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<USet, SetClose> tailored(ucol_getTailoredSet(collator, &status));
    if (U_FAILURE(status) || !tailored) {
        unsafe.fill(true);
        return unsafe;
    }
    // The strings of the set are the tailored contractions (and prefixes):
    // each character of one but its last is unsafe.
    const int32_t items = uset_getItemCount(tailored.get());
    for (int32_t item = 0; item < items; ++item) {
        UChar32 from = 0;
        UChar32 to = 0;
        UChar text[64];
        status = U_ZERO_ERROR;
        const int32_t length = uset_getItem(tailored.get(), item, &from, &to, text, 64, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            // A longer string than any locale tailors: its characters are
            // not known here, so none is trusted.
            unsafe.fill(true);
            return unsafe;
        }
        for (int32_t at = 0; U_SUCCESS(status) && at < length;) {
            UChar32 c = 0;
            U16_NEXT(text, at, length, c);
            if (at < length && c >= 0 && c < 128)
                unsafe[static_cast<std::size_t>(c)] = true;
        }
    }
    return unsafe;
}

} // namespace lineops::detail
