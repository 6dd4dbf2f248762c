/*
 * Runs one request-and-answer exchange of the length-framed protocol over the serial port.
 * ReadData keeps the gap since the previous request, empties stale input, sends the request and
 * hands the read to ReadAnswer. ReadAnswer takes a two-byte header, then the body the length byte
 * announces, and checks the byte sum and, through Echoes, the echo. Its verdict decides whether
 * ReadData copies a message, sends again or gives up. DiscardStaleInput and DropRestOfAnswer both
 * bound their reading with LineLimitMs, so a line that never falls silent ends the exchange, and
 * m_dwLastRequest carries the request gap from one exchange to the next.
 */
#include "comm/FramedCommDevice.h"

#include <algorithm>
#include <cstring>

#include "platform/SerialPort.h"
#include "platform/Time.h"
#include "session/SessionState.h"

namespace {

// Every answer starts with this address byte; a header with any other first byte is dropped.
constexpr BYTE kAnswerAddress = 0x00;
constexpr int kHeaderLength = 2;
// Offsets of the command and the parameter (or first data byte) in a message.
constexpr int kCommandAt = 2;
constexpr int kParameterAt = 3;
// Start, eight data bits and stop.
constexpr DWORD kLineBitsPerByte = 10;

// Milliseconds nBytes take on the line at the framed rate, rounded up.
constexpr DWORD LineTimeMs(int nBytes) {
    // Adding FRAMED_RATE - 1 before the division rounds up: 255 bytes take 2,550,000
    // bit-milliseconds, 2,550,000 / 19200 = 132.8, so 133 ms.
    return (static_cast<DWORD>(nBytes) * kLineBitsPerByte * 1000 + CFramedCommDevice::FRAMED_RATE - 1) /
           CFramedCommDevice::FRAMED_RATE;
}

}  // namespace

DWORD CFramedCommDevice::LineLimitMs(DWORD dwHeaderWindow) {
    // With the default 1 ms header window this is 1 + 133 ms plus the allowance for the silent
    // reads.
    return dwHeaderWindow + LineTimeMs(MAX_MESSAGE_LENGTH) + PORT_ATTEMPTS * READ_TOTAL_TIMEOUT_CONSTANT;
}

int CFramedCommDevice::ReadData(int& nResponseSize, unsigned char*& pResponse, int nCommandSize,
                                unsigned char* pCommand) {
    // The window is read once per exchange, so a change made during an exchange takes effect with
    // the next one.
    const DWORD headerWindow = static_cast<DWORD>(CSessionState::Get().GetFramedHeaderWindow());
    // Both places that give up on a talking line end here: one log line, then -1 at once without
    // the remaining attempts.
    const auto lineBusy = [this] {
        LogText("Line keeps talking: exchange given up");
        return -1;
    };
    for (int attempt = 1; attempt <= EXCHANGE_ATTEMPTS; ++attempt) {
        const DWORD last = m_dwLastRequest;
        // 0xFFFFFFFF marks that no request has gone yet; the unsigned subtraction keeps elapsed
        // right across a tick-count wrap.
        if (last != 0xFFFFFFFF) {
            const DWORD elapsed = GetTickCount() - last;
            // A request sent 12 ms ago makes this sleep 18 ms, so two requests are at least 30 ms
            // apart.
            if (elapsed < REQUEST_GAP_MS) Sleep(REQUEST_GAP_MS - elapsed);
        }
        // Bytes left here would otherwise be read as this request's answer.
        if (!DiscardStaleInput(LineLimitMs(headerWindow))) return lineBusy();
        const int sent = SendData(nCommandSize, pCommand);
        const DWORD dwSent = GetTickCount();
        // Stamped even when the send failed, so the next attempt still keeps the gap.
        m_dwLastRequest = dwSent;
        // A failed send uses up an attempt without reading.
        if (sent <= 0) continue;

        unsigned char message[MAX_MESSAGE_LENGTH];
        const EAnswer answer = ReadAnswer(pCommand, nCommandSize, message, dwSent, headerWindow);
        if (answer == EAnswer::LineBusy) return lineBusy();
        if (answer == EAnswer::None) continue;

        // A refusal is the bare header and its length byte is 0, so REFUSAL_LENGTH stands in;
        // otherwise the length byte counts the whole message.
        const int length = answer == EAnswer::Refusal ? REFUSAL_LENGTH : message[1];
        if (nResponseSize < length) {
            // A size of zero or below copies nothing and is returned as it stands.
            if (nResponseSize <= 0) return nResponseSize;
            // A 10-byte buffer and a 20-byte message: 10 bytes copied, 10 returned, nResponseSize
            // left at 10.
            std::memcpy(pResponse, message, static_cast<size_t>(nResponseSize));
            return nResponseSize;
        }
        std::memcpy(pResponse, message, static_cast<size_t>(length));
        nResponseSize = length;
        return length;
    }
    // Reached when every attempt failed to send, got nothing or got a wrong checksum.
    return -1;
}

CFramedCommDevice::EAnswer CFramedCommDevice::ReadAnswer(const unsigned char* pCommand, int nCommandSize,
                                                        unsigned char* pMessage, DWORD dwSent, DWORD dwHeaderWindow) {
    const DWORD limit = LineLimitMs(dwHeaderWindow);
    // A rejected header or body leaves the rest of its message on the line; draining it turns the
    // verdict into a retry, or into LineBusy when the line never falls silent.
    const auto dropRest = [&] { return DropRestOfAnswer(limit) ? EAnswer::None : EAnswer::LineBusy; };
    for (;;) {
        // Only answers to other requests bring the read back here.
        const DWORD elapsed = GetTickCount() - dwSent;
        // The limit counts from the transmission, so looping over answers to other requests cannot
        // stretch it.
        if (elapsed >= limit) return EAnswer::LineBusy;
        int nHeader = kHeaderLength;
        // The header wait is what remains of the header window; once the window has passed, a wait
        // of 0 is asked for.
        const int nGotHeader = ReadPort(pMessage, &nHeader, elapsed < dwHeaderWindow ? dwHeaderWindow - elapsed : 0);
        // Nothing came: ReadData sends the request again.
        if (nGotHeader <= 0) return EAnswer::None;
        // Either only one byte came or the header is not from address 0x00.
        if (nGotHeader != kHeaderLength || pMessage[0] != kAnswerAddress) return dropRest();
        const int length = pMessage[1];
        if (length == 0) {
            LogText("Request refused");
            return EAnswer::Refusal;
        }
        // Lengths 1 to 3 are rejected here.
        if (length < MIN_MESSAGE_LENGTH) {
            // A length that cannot hold a checksum would make the body read negative.
            LogText("Invalide message length received");
            return dropRest();
        }
        int nBody = length - kHeaderLength;
        // Only a whole message counts.
        if (ReadPort(pMessage + kHeaderLength, &nBody, 1) != length - kHeaderLength) return dropRest();
        // A message whose bytes do not add up to 0 was changed on its way: the request is
        // sent again.
        BYTE sum = 0;
        // Sums all bytes modulo 256, checksum included: 00 05 10 20 CB adds up to 0x100, which
        // wraps to 0.
        for (int i = 0; i < length; ++i) sum = static_cast<BYTE>(sum + pMessage[i]);
        if (sum != 0) {
            LogTextWithData("Answer with a wrong checksum dropped", pMessage, length);
            return EAnswer::None;
        }
        // Otherwise the loop reads the next message within the same limit.
        if (Echoes(pCommand, nCommandSize, pMessage, length)) return EAnswer::Answer;
        LogTextWithData("Answer to another request dropped", pMessage, length);
    }
}

bool CFramedCommDevice::Echoes(const unsigned char* pCommand, int nCommandSize, const unsigned char* pMessage,
                               int nLength) const {
    // A request too short to carry byte 3, or no request at all, accepts any message.
    if (!pCommand || nCommandSize <= kParameterAt) return true;   // nothing to compare with
    // Byte 2 is compared in both echo modes.
    if (pMessage[kCommandAt] != pCommand[kCommandAt]) return false;
    // The echo must lie before the checksum.
    return m_echo != Echo::CommandAndParameter ||
           (nLength > kParameterAt + 1 && pMessage[kParameterAt] == pCommand[kParameterAt]);
}

bool CFramedCommDevice::DiscardStaleInput(DWORD dwLimitMs) {
    const DWORD start = GetTickCount();
    CScopedLock lock(PortLock());
    CSerialPort* pPort = GetHandle();
    unsigned char buffer[64];
    DWORD got = 0;
    // The drain ends with success on a null handle or on a read that returns no bytes.
    while (pPort && pPort->ReadAvailable(buffer, sizeof buffer, &got) && got > 0) {
        LogReceived(buffer, static_cast<int>(got));
        // The limit counts from the start of this drain, not from the request.
        if (GetTickCount() - start >= dwLimitMs) return false;
    }
    return true;
}

bool CFramedCommDevice::DropRestOfAnswer(DWORD dwLimitMs) {
    const DWORD start = GetTickCount();
    unsigned char buffer[16];   // small: a silent line ends each read after 26 ms
    for (;;) {
        int nLength = sizeof buffer;
        // A read that returns nothing means the line fell silent, so the next attempt starts
        // clean.
        if (ReadPort(buffer, &nLength, 0) <= 0) return true;
        if (GetTickCount() - start >= dwLimitMs) return false;
    }
}
