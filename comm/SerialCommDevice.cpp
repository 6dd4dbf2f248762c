#include "comm/SerialCommDevice.h"

#include <cstring>

#include "platform/SerialPort.h"
#include "platform/Time.h"
#include "session/SessionState.h"

namespace {
constexpr unsigned char SOH = 0x01;
constexpr unsigned char EOT = 0x04;
}  // namespace

void CSerialCommDevice::KeepTransmissionGap() const {
    const DWORD last = m_dwLastTransmission;
    if (last == 0) return;
    const DWORD elapsed = GetTickCount() - last;
    if (elapsed < TRANSMISSION_GAP_MS) Sleep(TRANSMISSION_GAP_MS - elapsed);
}

void CSerialCommDevice::DropLateAnswers() {
    CScopedLock lock(PortLock());
    CSerialPort* pPort = GetHandle();
    if (!pPort) return;
    CommTimeouts immediate;
    immediate.ReadIntervalTimeout = SERIAL_MAXDWORD;   // return at once with what is there
    if (!pPort->SetTimeouts(immediate)) return;
    unsigned char buffer[64];
    DWORD got = 0;
    while (pPort->Read(buffer, sizeof buffer, &got) && got > 0) LogReceived(buffer, static_cast<int>(got));
    SetTimeouts();
}

int CSerialCommDevice::ReadData(int& nResponseSize, unsigned char*& pResponse, int nCommandSize,
                                unsigned char* pCommand) {
    int got = -1;
    const int attempts = GetWriteAttemptLimit();
    const DWORD window = static_cast<DWORD>(CSessionState::Get().GetSerialAnswerWindow());
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        KeepTransmissionGap();
        DropLateAnswers();
        const int sent = SendData(nCommandSize, pCommand);
        m_dwLastTransmission = GetTickCount();
        if (sent <= 0) continue;
        int nLength = nResponseSize;
        got = ReadPort(pResponse, &nLength, window);
        if (got > 1) break;
    }
    if (got <= 1) return -1;
    if (pResponse[0] == SOH && pResponse[got - 1] == EOT) return got;

    // Realign on the first EOT followed by SOH: keep the frame that starts there and
    // read as many bytes as were dropped in front of it.
    for (int i = 0; i + 1 < got; ++i) {
        if (pResponse[i] != EOT || pResponse[i + 1] != SOH) continue;
        const int dropped = i + 1;
        std::memmove(pResponse, pResponse + dropped, static_cast<size_t>(got - dropped));
        int nMissing = dropped;
        return ReadPort(pResponse + got - dropped, &nMissing, window) == dropped ? got : -1;
    }
    return -1;
}
