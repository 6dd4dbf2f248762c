// CSerialCommDevice: the device of the serial line protocol (short ASCII frames between
// SOH and EOT, 9600 baud) and the default device that asks the interface for the
// protocol (38400 baud). One exchange is one request and its answer, with at least
// 100 ms between two transmissions; the answer's first bytes are awaited for the session's
// serial answer window (150 ms unless set).
#pragma once

#include <atomic>

#include "comm/CommunicationDevice.h"

class CSerialCommDevice : public CCommunicationDevice {
public:
    static constexpr DWORD SERIAL_LINE_RATE = 9600;
    static constexpr DWORD TRANSMISSION_GAP_MS = 100;

    CSerialCommDevice() { SetPortBaudRate(SERIAL_LINE_RATE); }

    // Sends the request up to the write attempt limit times until an answer of more than
    // one byte comes; realigns an answer that does not start with SOH and end with EOT.
    // The answer length, or -1.
    int ReadData(int& nResponseSize, unsigned char*& pResponse, int nCommandSize, unsigned char* pCommand) override;

private:
    // Waits until the gap since the last transmission has passed.
    void KeepTransmissionGap() const;
    // Reads and drops (into the debug log) whatever the line holds already: an answer that
    // came after its read window must not pass for the answer to the next request.
    void DropLateAnswers();

    std::atomic<DWORD> m_dwLastTransmission{0};
};
