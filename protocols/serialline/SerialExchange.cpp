/*
 * Helpers shared by the serial handlers. Exchange sorts the device's result into no answer,
 * refusal or answer, and ReportFailure turns that into the session error code. The field readers
 * take characters only when they lie between the payload start (byte 5) and the three trailer
 * bytes.
 */
#include "protocols/serialline/SerialExchange.h"

#include "comm/DeviceManager.h"
#include "session/SessionState.h"

namespace serialline {

int HexDigit(BYTE c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

EAnswer Exchange(CByteArray& request, BYTE* pBuffer, int nSize, int& nLength) {
    nLength = CDeviceManager::GetInstance()->ReadData(request, pBuffer, nSize);
    // A zero or negative device result is no answer, and nLength keeps that result.
    if (nLength < 1) return EAnswer::None;
    // Only a length of exactly 3 is a refusal; its bytes are not looked at.
    if (nLength == REFUSAL_SIZE) return EAnswer::Refused;
    return EAnswer::Received;
}

EAnswer ExchangeBlock(CByteArray& request, SBlockAnswer& block) {
    block.eAnswer = Exchange(request, block.data, BLOCK_ANSWER_SIZE, block.nLength);
    return block.eAnswer;
}

void ReportFailure(EAnswer eAnswer) {
    // Received changes nothing.
    if (eAnswer == EAnswer::None) CSessionState::Get().SetErrorCode(-1);
    if (eAnswer == EAnswer::Refused) CSessionState::Get().SetErrorCode(7);
}

bool ReadField(const BYTE* pAnswer, int nLength, int nFirst, int nCount, CString& strField) {
    // Wide arithmetic: the model's positions and lengths can be any int.
    if (nFirst < PAYLOAD_OFFSET || nCount < 0 || static_cast<long long>(nFirst) + nCount > nLength - TRAILER_SIZE)
        return false;
    // Emptied only after the range check, so a refused read leaves strField as it was.
    strField.Empty();
    for (int i = 0; i < nCount; ++i) strField += static_cast<char16_t>(pAnswer[nFirst + i]);
    return true;
}

bool ReadPayloadField(const BYTE* pAnswer, int nLength, int nPosition, int nCount, CString& strField) {
    // Positions above 32 are refused even for a longer answer. Position 32 with count 1 reads byte
    // 36, the last payload byte of a 40-byte block, because bytes 37 to 39 are the trailer.
    if (nPosition < 1 || nPosition > BLOCK_CHARACTERS) return false;
    return ReadField(pAnswer, nLength, PAYLOAD_OFFSET - 1 + nPosition, nCount, strField);
}

int ReadHexField(const BYTE* pAnswer, int nLength, int nFirst) {
    if (nFirst < PAYLOAD_OFFSET || static_cast<long long>(nFirst) + 2 > nLength - TRAILER_SIZE) return -1;
    const int high = HexDigit(pAnswer[nFirst]);
    const int low = HexDigit(pAnswer[nFirst + 1]);
    // For example, "3F" gives 3 << 4 | 15 = 63, while "3G" gives -1.
    return high < 0 || low < 0 ? -1 : high << 4 | low;
}

}  // namespace serialline
