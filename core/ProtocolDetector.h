// CProtocolDetector: asks the diagnostic interface which protocol the connected ECU
// speaks. The interface answers the 4-byte inquiry 01 'P' 'T' 04 with 01 'U' <code> 04:
// 'S' serial line (1), 'K' length-framed (2), 'C' CAN (3), 'E' an ECU it cannot serve.
#pragma once

class CCommunicationDevice;

class CProtocolDetector {
public:
    // Protocol codes DetectProtocol returns besides 1, 2 and 3.
    static constexpr int NO_ANSWER = 0;
    static constexpr int UNSERVED_ECU = -2;   // the interface answered 'E'
    static constexpr int INQUIRY_ATTEMPTS = 5;
    static constexpr unsigned INQUIRY_PAUSE_MS = 100;

    // null: the device manager's current device at the time of the inquiry.
    explicit CProtocolDetector(CCommunicationDevice* pDevice = nullptr) : m_pDevice(pDevice) {}

    // Up to INQUIRY_ATTEMPTS inquiries, INQUIRY_PAUSE_MS apart, until one is answered
    // properly: the protocol (1, 2, 3), UNSERVED_ECU, or NO_ANSWER when no attempt got a
    // well-formed answer or the code is unknown. A reply whose first, second or fourth
    // byte is not 01, 'U', 04 counts as no answer.
    int DetectProtocol();
    // The code byte of the answer DetectProtocol took ('S', 'K', 'C', 'E' or any other the
    // interface sent), 0 when no attempt was answered: tells an interface that names a
    // protocol this library does not serve from one that stayed silent.
    unsigned char GetAnswerCode() const { return m_answerCode; }

private:
    CCommunicationDevice* m_pDevice;
    unsigned char m_answerCode = 0;
};
