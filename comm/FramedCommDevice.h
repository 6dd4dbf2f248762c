// CFramedCommDevice: the device of the length-framed protocol (19200 baud). An answer is
// an address byte 0x00, a length byte counting the whole message, the body and a
// checksum; at least 30 ms pass between two requests. The header is awaited for the
// session's framed header window (1 ms unless set), then for five silent reads.
#pragma once

#include <atomic>

#include "comm/CommunicationDevice.h"

class CFramedCommDevice : public CCommunicationDevice {
public:
    static constexpr DWORD FRAMED_RATE = 19200;
    static constexpr DWORD REQUEST_GAP_MS = 30;
    static constexpr int EXCHANGE_ATTEMPTS = 5;
    // Address, length, command and checksum: no message is shorter.
    static constexpr int MIN_MESSAGE_LENGTH = 4;

    CFramedCommDevice() { SetPortBaudRate(FRAMED_RATE); }

    // Up to 5 attempts of request and answer. The answer length; when the caller's
    // buffer is smaller, its size, with only what fits copied. -1 after 5 failures.
    int ReadData(int& nResponseSize, unsigned char*& pResponse, int nCommandSize, unsigned char* pCommand) override;

private:
    // Reads (and logs) whatever the port holds before a request is sent: an answer that
    // came after its exchange gave up must not be taken for the next one's.
    void DiscardStaleInput();
    // Reads and drops what is left of a rejected answer, so that the next attempt's
    // answer is not read behind it.
    void DropRestOfAnswer();

    std::atomic<DWORD> m_dwLastRequest{0xFFFFFFFF};
};
