/*
 * Carries one exchange of the serial line protocol. ReadData keeps the transmission gap, drops
 * unread input, sends the request and lets ReceiveAnswer read the reply. ReceiveAnswer passes each
 * read through Realign to fit it between SOH and EOT. Then, when the identification has switched
 * the checks on, it tests the echoed header with RepeatsHeader and the checksum with
 * ChecksumHolds. m_dwLastTransmission, set right after each send, is shared by the gap and the
 * answer window.
 */
#include "comm/SerialCommDevice.h"

#include <cstring>

#include "comm/ControlBytes.h"
#include "platform/Time.h"
#include "session/SessionState.h"

namespace {
// A refusal (01 15 04) repeats nothing.
constexpr int REFUSAL_SIZE = 3;
}  // namespace

bool CSerialCommDevice::RepeatsHeader(const unsigned char* pAnswer, int nLength, const unsigned char* pRequest) {
    // nLength > 4 makes sure answer bytes 1 to 4 exist before they are compared with request bytes
    // 1 to 4.
    return nLength > HEADER_SIZE && std::memcmp(pAnswer + 1, pRequest + 1, HEADER_SIZE) == 0;
}

bool CSerialCommDevice::ChecksumHolds(const unsigned char* pAnswer, int nLength) {
    // SOH, at least one byte, two checksum characters, EOT.
    if (nLength < 5 || pAnswer[0] != SOH || pAnswer[nLength - 1] != EOT) return false;
    unsigned char sum = 0;
    // XORs every byte between SOH and the checksum characters: in a 7-byte frame, bytes 1 to 3.
    for (int i = 1; i < nLength - 3; ++i) sum ^= pAnswer[i];
    static const char kDigits[] = "0123456789ABCDEF";
    // The high nibble comes first: a sum of 0x3A must appear as '3' then 'A'.
    return pAnswer[nLength - 3] == kDigits[sum >> 4] && pAnswer[nLength - 2] == kDigits[sum & 0x0F];
}

void CSerialCommDevice::KeepTransmissionGap() const {
    const DWORD last = m_dwLastTransmission;
    // 0 marks that nothing has been sent yet.
    if (last == 0) return;
    const DWORD elapsed = GetTickCount() - last;
    if (elapsed < TRANSMISSION_GAP_MS) Sleep(TRANSMISSION_GAP_MS - elapsed);
}

int CSerialCommDevice::Realign(unsigned char* pResponse, int nLength, DWORD dwWindow) {
    // The caller passes at least 2 bytes, so both ends exist.
    if (pResponse[0] == SOH && pResponse[nLength - 1] == EOT) return nLength;
    // Keep the frame that starts at the first EOT followed by SOH and read as many bytes
    // as were dropped in front of it.
    for (int i = 0; i + 1 < nLength; ++i) {
        if (pResponse[i] != EOT || pResponse[i + 1] != SOH) continue;
        // Example: 10 bytes with EOT at 2 and SOH at 3 give dropped 3; 7 bytes move to the front
        // and 3 more are read into positions 7 to 9.
        const int dropped = i + 1;
        std::memmove(pResponse, pResponse + dropped, static_cast<size_t>(nLength - dropped));
        int nMissing = dropped;
        // Any shortfall makes the whole answer BROKEN_ANSWER, which ends ReadData with -1.
        return ReadPort(pResponse + nLength - dropped, &nMissing, dwWindow) == dropped ? nLength : BROKEN_ANSWER;
    }
    return BROKEN_ANSWER;
}

int CSerialCommDevice::ReceiveAnswer(unsigned char* pResponse, int nResponseSize, const unsigned char* pCommand,
                                     int nCommandSize, DWORD dwWindow) {
    // Only 10-byte requests are checked for the echoed header.
    const bool bCheckHeader = m_bAnswersRepeatHeader && nCommandSize == FRAME_SIZE;
    const DWORD sentAt = m_dwLastTransmission;
    DWORD dwWait = dwWindow;
    for (;;) {
        int nLength = nResponseSize;
        const int got = ReadPort(pResponse, &nLength, dwWait);
        // Zero or one byte is no answer; ReadData sends again.
        if (got <= 1) return got;
        const int framed = Realign(pResponse, got, dwWindow);
        // A 3-byte frame is the refusal and skips the header and checksum checks.
        if (framed == BROKEN_ANSWER || framed == REFUSAL_SIZE) return framed;
        if (!bCheckHeader || RepeatsHeader(pResponse, framed, pCommand)) {
            // Only a whole frame is judged: a caller may ask for fewer bytes than come.
            const bool bWhole = pResponse[framed - 1] == EOT;
            if (!m_bAnswersCarryChecksum || !bWhole || ChecksumHolds(pResponse, framed)) return framed;
            LogText("Answer with a wrong checksum dropped");
            return 0;   // the request is sent again
        }
        LogText("Answer to another request dropped");
        const DWORD elapsed = GetTickCount() - sentAt;
        // The window counts from the transmission, so each further read waits only for what is
        // left of it.
        dwWait = elapsed < dwWindow ? dwWindow - elapsed : 0;
    }
}

int CSerialCommDevice::ReadData(int& nResponseSize, unsigned char*& pResponse, int nCommandSize,
                                unsigned char* pCommand) {
    const int attempts = GetWriteAttemptLimit();
    const DWORD window = static_cast<DWORD>(CSessionState::Get().GetSerialAnswerWindow());
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        KeepTransmissionGap();
        DropUnreadInput();
        const int sent = SendData(nCommandSize, pCommand);
        // Stamped even when the send failed, so the next attempt still keeps the gap.
        m_dwLastTransmission = GetTickCount();
        if (sent <= 0) continue;
        const int got = ReceiveAnswer(pResponse, nResponseSize, pCommand, nCommandSize, window);
        // A frame that cannot be realigned ends the exchange without a retry.
        if (got == BROKEN_ANSWER) return -1;
        if (got > 1) return got;
    }
    return -1;
}
