#include "comm/FramedCommDevice.h"

#include <algorithm>
#include <cstring>

#include "platform/SerialPort.h"
#include "platform/Time.h"
#include "session/SessionState.h"

int CFramedCommDevice::ReadData(int& nResponseSize, unsigned char*& pResponse, int nCommandSize,
                                unsigned char* pCommand) {
    const DWORD headerWindow = static_cast<DWORD>(CSessionState::Get().GetFramedHeaderWindow());
    for (int attempt = 1; attempt <= EXCHANGE_ATTEMPTS; ++attempt) {
        const DWORD last = m_dwLastRequest;
        if (last != 0xFFFFFFFF) {
            const DWORD elapsed = GetTickCount() - last;
            if (elapsed < REQUEST_GAP_MS) Sleep(REQUEST_GAP_MS - elapsed);
        }
        DiscardStaleInput();
        const int sent = SendData(nCommandSize, pCommand);
        m_dwLastRequest = GetTickCount();
        if (sent <= 0) continue;

        unsigned char header[2];
        int nHeader = 2;
        const int nGotHeader = ReadPort(header, &nHeader, headerWindow);
        if (nGotHeader <= 0) continue;
        if (nGotHeader != 2 || header[0] != 0x00) {
            DropRestOfAnswer();
            continue;
        }
        const int length = header[1];
        if (length < MIN_MESSAGE_LENGTH) {
            // A length that cannot hold a checksum would make the body read negative.
            LogText("Invalide message length received");
            DropRestOfAnswer();
            continue;
        }
        unsigned char body[256];
        int nBody = length - 2;
        if (ReadPort(body, &nBody, 1) != length - 2) {   // only a whole message counts
            DropRestOfAnswer();
            continue;
        }

        if (nResponseSize < length) {
            if (nResponseSize <= 0) return nResponseSize;
            const int fit = std::max(0, nResponseSize - 2);
            std::memcpy(pResponse, header, static_cast<size_t>(std::min(nResponseSize, 2)));
            std::memcpy(pResponse + 2, body, static_cast<size_t>(fit));
            return nResponseSize;
        }
        std::memcpy(pResponse, header, 2);
        std::memcpy(pResponse + 2, body, static_cast<size_t>(length - 2));
        nResponseSize = length;
        return length;
    }
    return -1;
}

void CFramedCommDevice::DiscardStaleInput() {
    CScopedLock lock(PortLock());
    CSerialPort* pPort = GetHandle();
    unsigned char buffer[64];
    DWORD got = 0;
    while (pPort && pPort->ReadAvailable(buffer, sizeof buffer, &got) && got > 0) LogReceived(buffer, static_cast<int>(got));
}

void CFramedCommDevice::DropRestOfAnswer() {
    unsigned char buffer[16];   // small: a silent line ends each read after 26 ms
    for (;;) {
        int nLength = sizeof buffer;
        if (ReadPort(buffer, &nLength, 0) <= 0) return;
    }
}
