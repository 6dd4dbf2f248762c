// CSerialCommDevice: the device of the serial line protocol (short ASCII frames between
// SOH and EOT, 9600 baud) and the default device that asks the interface for the
// protocol (38400 baud). One exchange is one request and its answer, with at least
// 100 ms between two transmissions; the answer's first bytes are awaited for the session's
// serial answer window (150 ms unless set).
//
// Most ECUs repeat the request's command, sub-command and address in answer bytes 1-4.
// Once the identification has shown that the ECU does (SetAnswersRepeatHeader), an answer
// that does not repeat them belongs to another request (one that came too late for its
// own window, or a stray one): it is dropped, noted in the debug log, and the read goes on
// within the window. Likewise, once the identification has shown that the ECU's answers
// end with the checksum characters of their bytes, as requests do
// (SetAnswersCarryChecksum), an answer whose checksum does not hold was changed on its
// way: it is dropped, noted, and the request is sent again.
#pragma once

#include <atomic>

#include "comm/CommunicationDevice.h"

class CSerialCommDevice : public CCommunicationDevice {
public:
    static constexpr DWORD SERIAL_LINE_RATE = 9600;
    static constexpr DWORD TRANSMISSION_GAP_MS = 100;
    static constexpr int FRAME_SIZE = 10;
    // Answer bytes 1 to HEADER_SIZE repeat the request's.
    static constexpr int HEADER_SIZE = 4;

    CSerialCommDevice() { SetPortBaudRate(SERIAL_LINE_RATE); }

    // Sends the request up to the write attempt limit times until an answer of more than
    // one byte comes; realigns an answer that does not start with SOH and end with EOT.
    // The answer length, or -1.
    int ReadData(int& nResponseSize, unsigned char*& pResponse, int nCommandSize, unsigned char* pCommand) override;

    // Whether answers to 10-byte requests are checked for the request's header.
    void SetAnswersRepeatHeader(bool bRepeat) { m_bAnswersRepeatHeader = bRepeat; }
    // True when the answer (nLength bytes) repeats bytes 1-4 of the 10-byte request.
    static bool RepeatsHeader(const unsigned char* pAnswer, int nLength, const unsigned char* pRequest);
    // Whether answers are checked for their checksum characters.
    void SetAnswersCarryChecksum(bool bCarry) { m_bAnswersCarryChecksum = bCarry; }
    // True when the answer (nLength bytes) is a whole frame, SOH to EOT, whose two characters
    // before the EOT are the exclusive-or of its bytes from 1 up to them, as "%02X".
    static bool ChecksumHolds(const unsigned char* pAnswer, int nLength);

private:
    // Waits until the gap since the last transmission has passed.
    void KeepTransmissionGap() const;
    // Reads the answer to the request just sent, within the window that began with its
    // transmission: its length; 1 or less when none came (the request may be sent again);
    // BROKEN_ANSWER when what came cannot be realigned.
    int ReceiveAnswer(unsigned char* pResponse, int nResponseSize, const unsigned char* pCommand, int nCommandSize,
                      DWORD dwWindow);
    // Realigns an answer that does not start with SOH and end with EOT: its length, or
    // BROKEN_ANSWER.
    int Realign(unsigned char* pResponse, int nLength, DWORD dwWindow);
    static constexpr int BROKEN_ANSWER = -2;

    std::atomic<DWORD> m_dwLastTransmission{0};
    std::atomic<bool> m_bAnswersRepeatHeader{false};
    std::atomic<bool> m_bAnswersCarryChecksum{false};
};
