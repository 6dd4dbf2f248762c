// Answers of the length-framed protocol as an ECU may send them, and byte entries as a
// model may describe them. An answer the check accepts must be a whole message that
// answers the request; a value the entries decode must come from data bytes of the
// answer (never the header or checksum, never past the end) and equal a plain reading.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "protocols/lengthframed/FramedMessage.h"
#include "protocols/lengthframed/FramedParameterItem.h"
#include "utillib/ClassRef.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const int nEntries = data[0] % 7;
    if (size < 1 + 2 * size_t(nEntries)) return 0;
    const uint8_t* answer = data + 1 + 2 * nEntries;
    const int nAnswer = static_cast<int>(size - 1 - 2 * size_t(nEntries));

    CByteArray request;
    framed::FormatRequest(request, nAnswer > 2 ? answer[2] : 0x21, nAnswer > 3 ? answer[3] : 0);
    for (framed::Echo echo : {framed::Echo::Command, framed::Echo::CommandAndParameter}) {
        if (!framed::CheckAnswer(request, answer, nAnswer, echo)) continue;
        uint8_t sum = 0;
        for (int i = 0; i < nAnswer; ++i) sum = static_cast<uint8_t>(sum + answer[i]);
        if (nAnswer < 4 || answer[0] != 0 || answer[1] != nAnswer || answer[2] != request[2] || sum != 0) std::abort();
    }

    CClassRef<CFramedParameterItem> item(new CFramedParameterItem);
    for (int i = 0; i < nEntries; ++i) {
        auto* entry = new CFramedSubParam;
        entry->m_byPsn = data[1 + 2 * i];
        const int8_t bit = static_cast<int8_t>(data[2 + 2 * i]);
        entry->m_nBit = bit < -1 ? CFramedSubParam::WHOLE_BYTE : bit;
        item->AddNode(entry);
    }
    DWORD value = 0;
    if (item->DecodeValue(answer, nAnswer, value)) {
        const int nData = nAnswer - 5;
        const CFramedSubParam* first = item->GetSubParam(0);
        if (!first || first->m_byPsn >= nData) std::abort();
        DWORD expected = 0;
        if (first->m_nBit != CFramedSubParam::WHOLE_BYTE) {
            if (first->m_nBit < 0 || first->m_nBit > 7) std::abort();
            expected = (answer[4 + first->m_byPsn] >> first->m_nBit) & 1u;
        } else {
            if (nEntries > CFramedValue::MAX_VALUE_BYTES) std::abort();
            for (int i = 0; i < nEntries; ++i) {
                const int psn = item->GetSubParam(i)->m_byPsn;
                if (psn >= nData) std::abort();
                expected = expected << 8 | answer[4 + psn];
            }
        }
        if (value != expected) std::abort();
    }
    return 0;
}
