// Arbitrary format texts (they come from model files in places) must never crash.
#include <cstddef>
#include <cstdint>

#include "platform/String.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const CString format = CString::FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
    CString out;
    out.Format(format, 42, -1.5, u"text", 'c');
    CString back = CString::FromUtf8(out.ToUtf8());
    (void)back;
    return 0;
}
