// CFramedCommDevice: the device of the length-framed protocol (19200 baud). An answer is
// an address byte 0x00, a length byte counting the whole message, the body and a
// checksum; at least 30 ms pass between two requests. The header is awaited for the
// session's framed header window (1 ms unless set), then for five silent reads.
//
// Every answer repeats its request's command (byte 2); an answer that carries its
// parameter echo repeats byte 3 too, when the exchange asks for that (SetAnswerEcho). A
// whole message that does not repeat them answers an earlier request: it is dropped and
// logged, and the answer is awaited further. A whole message whose bytes do not add up to
// 0 was changed on its way: it is dropped and logged, and the request is sent again. The
// two bytes 00 00 are the ECU's refusal of the request: it is returned at once and not
// asked again.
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
    // The refusal, address 0x00 and length 0, is this long.
    static constexpr int REFUSAL_LENGTH = 2;
    // The length byte counts at most this many.
    static constexpr int MAX_MESSAGE_LENGTH = 255;

    // What an answer must repeat of its request.
    enum class Echo {
        Command,                // byte 2; byte 3 may be data
        CommandAndParameter,    // bytes 2 and 3
    };

    CFramedCommDevice() { SetPortBaudRate(FRAMED_RATE); }

    // Up to 5 attempts of request and answer. The answer length; when the caller's
    // buffer is smaller, its size, with only what fits copied. A refusal ends the exchange
    // at once with REFUSAL_LENGTH (00 00 copied). -1 after 5 failures, and at once when
    // the line keeps talking past LineLimitMs.
    int ReadData(int& nResponseSize, unsigned char*& pResponse, int nCommandSize, unsigned char* pCommand) override;

    // The echo the answers of the next exchanges must carry (Echo::Command at first). An
    // exchange that sets it holds the device manager's exchange lock until it sets it back.
    void SetAnswerEcho(Echo echo) { m_echo = echo; }
    Echo GetAnswerEcho() const { return m_echo; }

    // How long a line may go on talking once an attempt has begun to read: the header
    // window, the time the longest message takes on the line and the silent reads that
    // end every read. A line still talking then is not answering: the exchange fails.
    static DWORD LineLimitMs(DWORD dwHeaderWindow);

private:
    enum class EAnswer { Answer, Refusal, None, LineBusy };

    // Reads the answer of the request sent at dwSent into message (MAX_MESSAGE_LENGTH
    // bytes), dropping messages that answer other requests.
    EAnswer ReadAnswer(const unsigned char* pCommand, int nCommandSize, unsigned char* pMessage, DWORD dwSent,
                       DWORD dwHeaderWindow);
    // True when the message of nLength bytes repeats what the request's answer must.
    bool Echoes(const unsigned char* pCommand, int nCommandSize, const unsigned char* pMessage, int nLength) const;
    // Reads (and logs) whatever the port holds before a request is sent: an answer that
    // came after its exchange gave up must not be taken for the next one's. False when the
    // line is still talking after dwLimitMs.
    bool DiscardStaleInput(DWORD dwLimitMs);
    // Reads and drops what is left of a rejected answer, so that the next attempt's
    // answer is not read behind it. False when the line is still talking after dwLimitMs.
    bool DropRestOfAnswer(DWORD dwLimitMs);

    std::atomic<DWORD> m_dwLastRequest{0xFFFFFFFF};
    std::atomic<Echo> m_echo{Echo::Command};
};
