// Serial-line answers as the line may bring them: any bytes of any length, with the
// fields the handlers read at any place (answer bytes, or payload positions 1 to 32 as a
// model gives them). A field is accepted only inside the payload (from byte 5 up to the
// checksum characters and EOT) and then equals the answer's own characters; a hexadecimal field is accepted only for two hexadecimal digits and then
// equals their value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "protocols/serialline/SerialExchange.h"

namespace {

int Digit(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8) return 0;
    // Positions and lengths come from the model and can be any int.
    int32_t nFirst = 0;
    int32_t nCount = 0;
    std::memcpy(&nFirst, data, 4);
    std::memcpy(&nCount, data + 4, 4);
    // The answer gets its own allocation, so a read past its end is caught.
    const std::vector<uint8_t> answer(data + 8, data + size);
    const int nLength = static_cast<int>(answer.size());

    CString field;
    if (serialline::ReadField(answer.data(), nLength, nFirst, nCount, field)) {
        if (nFirst < 5 || nCount < 0 || int64_t{nFirst} + nCount > nLength - 3) std::abort();
        for (int i = 0; i < nCount; ++i)
            if (field[i] != answer[static_cast<size_t>(nFirst + i)]) std::abort();
    }
    CString payloadField;
    if (serialline::ReadPayloadField(answer.data(), nLength, nFirst, nCount, payloadField)) {
        if (nFirst < 1 || nFirst > 32 || nCount < 0 || int64_t{nFirst} + 4 + nCount > nLength - 3) std::abort();
        for (int i = 0; i < nCount; ++i)
            if (payloadField[i] != answer[static_cast<size_t>(nFirst + 4 + i)]) std::abort();
    }
    const int value = serialline::ReadHexField(answer.data(), nLength, nFirst);
    if (value >= 0) {
        if (nFirst < 5 || int64_t{nFirst} + 2 > nLength - 3) std::abort();
        const int high = Digit(answer[static_cast<size_t>(nFirst)]);
        const int low = Digit(answer[static_cast<size_t>(nFirst + 1)]);
        if (high < 0 || low < 0 || value != (high << 4 | low)) std::abort();
    }
    return 0;
}
