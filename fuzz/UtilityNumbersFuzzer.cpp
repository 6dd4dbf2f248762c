// Number and date texts come from model files, product lists, logs and the host: the
// readers must take any text, and keep the promises callers rely on.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/InternalModeSetting.h"
#include "env/Utility.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The bytes as UTF-16 code units, so that every code unit value is reachable.
    CString text;
    for (size_t i = 0; i + 1 < size; i += 2) text.AppendChar(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));

    const int hex = CUtility::_httoi(text);
    (void)hex;
    (void)CUtility::StrToIntW(text);
    const double value = CUtility::StrToDouble(text);
    const int digits = CUtility::GetDigits(value);
    if (digits < 0 || digits > 309) std::abort();

    CString date(text);
    const CDateTime parsed = CUtility::GetDateTimeObject(date);
    if (date.GetLength() > text.GetLength()) std::abort();  // the text is only ever consumed
    (void)parsed.IsValid();

    const int third = text.GetLength() / 3;
    const auto setting =
        CInternalModeSetting::FromEntries(text.Left(third), text.Mid(third, third), text.Mid(2 * third, 2), text.Right(2));
    const int level = setting.LevelForCode(text);
    if (level != 0 && level != 1 && level != 2) std::abort();
    return 0;
}
