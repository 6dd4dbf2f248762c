/*
 * Builds requests and checks answers of the length-framed protocol: the format functions fill
 * header, command and parameters, then Seal writes the checksum into the last byte, which
 * CheckAnswer recomputes on a received answer.
 */
#include "protocols/lengthframed/FramedMessage.h"

namespace framed {

int Checksum(const BYTE* pMessage, int nLength) {
    if (!pMessage || nLength < MIN_MESSAGE_LENGTH) return -1;
    BYTE sum = 0;
    // E.g. 70 05 71 00 sums to 0xE6, giving checksum 0x1A; a sum of 0 gives 0x100, which the cast
    // turns into 0.
    for (int i = 0; i < nLength - 1; ++i) sum = static_cast<BYTE>(sum + pMessage[i]);
    return static_cast<BYTE>(0x100 - sum);
}

namespace {

// Callers size the array first; its last byte is a placeholder that this overwrites.
int Seal(CByteArray& command) {
    command[command.GetSize() - 1] = static_cast<BYTE>(Checksum(command.GetData(), command.GetSize()));
    return command.GetSize();
}

}  // namespace

int FormatRequest(CByteArray& command, BYTE byCommand, BYTE byParameter) {
    command.SetSize(STANDARD_REQUEST_LENGTH);
    command[0] = REQUEST_ADDRESS;
    command[1] = STANDARD_REQUEST_LENGTH;
    command[2] = byCommand;
    command[3] = byParameter;
    return Seal(command);
}

int FormatValueRequest(CByteArray& command, BYTE byCommand, BYTE byParameter, BYTE byValue) {
    command.SetSize(STANDARD_REQUEST_LENGTH + 1);
    command[0] = REQUEST_ADDRESS;
    command[1] = STANDARD_REQUEST_LENGTH + 1;
    command[2] = byCommand;
    command[3] = byParameter;
    command[4] = byValue;
    return Seal(command);
}

bool CheckAnswer(const CByteArray& request, const BYTE* pAnswer, int nAnswer, Echo echo) {
    if (!pAnswer || nAnswer < MIN_MESSAGE_LENGTH || request.GetSize() < MIN_MESSAGE_LENGTH) return false;
    // The length byte must equal the bytes received, so an answer with trailing bytes is rejected
    // too.
    if (pAnswer[0] != ANSWER_ADDRESS || pAnswer[1] != nAnswer || pAnswer[2] != request[2]) return false;
    if (echo == Echo::CommandAndParameter && pAnswer[3] != request[3]) return false;
    return pAnswer[nAnswer - 1] == Checksum(pAnswer, nAnswer);
}

}  // namespace framed
