/*
 * Wraps one serial port for the protocol devices. The handle lives in m_hPort behind m_csPort.
 * Open asks the device manager for the port name, closes any port already held, then applies the
 * baud rate and base time-outs; a successor device can take the handle with TakeHandle. Write and
 * ReadPort loop over single port calls with a bounded number of fruitless attempts and log each
 * chunk through the optional logger. m_dwLastWriteTick feeds GetTimeSinceLastWrite, which callers
 * use for pacing.
 */
#include "comm/CommunicationDevice.h"

#include <cstdio>

#include "comm/DeviceManager.h"
#include "platform/Bool.h"
#include "platform/SerialPort.h"
#include "platform/Time.h"

CCommunicationDevice::CCommunicationDevice() = default;

CCommunicationDevice::~CCommunicationDevice() { Close(); }

CSerialPort* CCommunicationDevice::GetHandle() const {
    CScopedLock lock(m_csPort);
    return m_hPort.get();
}

void CCommunicationDevice::SetHandle(std::unique_ptr<CSerialPort> port) {
    CScopedLock lock(m_csPort);
    m_hPort = std::move(port);
}

std::unique_ptr<CSerialPort> CCommunicationDevice::TakeHandle() {
    CScopedLock lock(m_csPort);
    // Leaves this device without a port; its later Close finds none and returns 0.
    return std::move(m_hPort);
}

BOOL CCommunicationDevice::IsOpen() const { return GetHandle() != nullptr; }

BOOL CCommunicationDevice::SetTimeouts() {
    CommTimeouts timeouts;
    timeouts.ReadIntervalTimeout = READ_INTERVAL_TIMEOUT;
    timeouts.ReadTotalTimeoutMultiplier = READ_TOTAL_TIMEOUT_MULTIPLIER;
    timeouts.ReadTotalTimeoutConstant = READ_TOTAL_TIMEOUT_CONSTANT;
    timeouts.WriteTotalTimeoutMultiplier = WRITE_TOTAL_TIMEOUT_MULTIPLIER;
    timeouts.WriteTotalTimeoutConstant = WRITE_TOTAL_TIMEOUT_CONSTANT;
    CScopedLock lock(m_csPort);
    return m_hPort && m_hPort->SetTimeouts(timeouts) ? TRUE : FALSE;
}

int CCommunicationDevice::Open() {
    CString strPort;
    CDeviceManager::GetInstance()->GetPortNo(strPort);
    // Opening again must not leak the port this device holds (nor trip over its own
    // exclusive lock): close it first.
    Close();
    std::unique_ptr<CSerialPort> port = CSerialPort::Open(strPort);
    // Close already ran, so a failed open leaves the device with no port.
    if (!port) return -1;
    port->SetState(m_dwBaudRate);   // a rate the line cannot take leaves its settings as they were
    SetHandle(std::move(port));
    SetTimeouts();
    return 0;
}

int CCommunicationDevice::Close() {
    m_bConnected = 0;
    CScopedLock lock(m_csPort);
    // m_bConnected is cleared even when there is no port to close.
    if (!m_hPort) return 0;
    m_hPort.reset();
    return TRUE;
}

int CCommunicationDevice::Write(const unsigned char* pData, int nLength) {
    // Stamped before the first call too, so the time since the last write counts from a write that
    // was started even when nothing went out.
    m_dwLastWriteTick = GetTickCount();
    int remaining = nLength;
    int offset = 0;
    // Example: 10 bytes written as 6 and then 4 return 10 after two calls, while five calls that
    // each write 0 return -1. An nLength of 0 skips the loop and returns 0.
    for (int attempt = 1; remaining > 0 && attempt <= PORT_ATTEMPTS; ++attempt) {
        DWORD written = 0;
        BOOL ok = FALSE;
        if (m_hPort) {
            ok = m_hPort->Write(pData + offset, static_cast<DWORD>(remaining), &written) ? TRUE : FALSE;
        } else {
            CSerialPort::SetLastError(SERIAL_ERROR_INVALID_HANDLE);
        }
        if (written == 0) {
            char text[96];
            std::snprintf(text, sizeof text, "WriteFile failed RetValue: %d, LastErrorCode: %d", ok,
                          static_cast<int>(CSerialPort::GetLastError()));
            LogText(text);
        } else {
            m_dwLastWriteTick = GetTickCount();
        }
        // A failed call logs an empty chunk.
        LogSent(pData + offset, static_cast<int>(written));
        remaining -= static_cast<int>(written);
        offset += static_cast<int>(written);
    }
    // Success is everything written, also when the last permitted call finished it.
    return remaining > 0 ? -1 : offset;
}

int CCommunicationDevice::SendData(int nLength, const unsigned char* pData) {
    CScopedLock lock(m_csPort);
    return Write(pData, nLength);
}

DWORD CCommunicationDevice::ReadOnce(unsigned char* pBuffer, DWORD dwLength) {
    if (!m_hPort) {
        CSerialPort::SetLastError(SERIAL_ERROR_INVALID_HANDLE);
        return 0;
    }
    DWORD got = 0;
    m_hPort->Read(pBuffer, dwLength, &got);
    return got;
}

int CCommunicationDevice::ReadPort(unsigned char* pBuffer, int* pnLength, DWORD dwTimeout) {
    int remaining = *pnLength;
    if (remaining <= 0) return 0;
    int offset = 0;
    int attempt = 1;
    // Elapsed time is an unsigned difference, so it stays right when the tick count wraps.
    const DWORD start = GetTickCount();
    // A port that failed (closed or gone) will not deliver later either.
    auto portFailed = [] { return CSerialPort::GetLastError() != SERIAL_ERROR_NONE; };

    DWORD got = 0;
    for (;;) {
        {
            CScopedLock lock(m_csPort);
            got = ReadOnce(pBuffer, static_cast<DWORD>(remaining));
        }
        OnPortRead();
        // The first phase repeats until bytes come, the port reports an error or dwTimeout has
        // passed; a dwTimeout of 0 allows a single read.
        if (got > 0 || portFailed() || GetTickCount() - start >= dwTimeout) break;
    }
    if (got > 0) {
        CScopedLock lock(m_csPort);
        LogReceived(pBuffer, static_cast<int>(got));
    }
    OnPortRead();
    remaining -= static_cast<int>(got);
    offset += static_cast<int>(got);

    while (remaining > 0 && attempt <= PORT_ATTEMPTS && !portFailed()) {
        {
            CScopedLock lock(m_csPort);
            got = ReadOnce(pBuffer + offset, static_cast<DWORD>(remaining));
            if (got > 0) {
                // The attempt counter restarts whenever a read brings bytes, so only reads that
                // bring nothing use up the attempts.
                attempt = 1;
                LogReceived(pBuffer + offset, static_cast<int>(got));
            }
        }
        remaining -= static_cast<int>(got);
        offset += static_cast<int>(got);
        ++attempt;
        OnPortRead();
    }
    // Nothing read comes back as -1, never 0, so callers that test for > 0 stop.
    return offset == 0 ? -1 : offset;
}

void CCommunicationDevice::DropUnreadInput() {
    CScopedLock lock(m_csPort);
    if (!m_hPort) return;
    CommTimeouts immediate;
    immediate.ReadIntervalTimeout = SERIAL_MAXDWORD;   // return at once with what is there
    // If the immediate time-outs are refused, the port keeps its base time-outs and nothing is
    // read.
    if (!m_hPort->SetTimeouts(immediate)) return;
    unsigned char buffer[64];
    DWORD got = 0;
    while (m_hPort->Read(buffer, sizeof buffer, &got) && got > 0) LogReceived(buffer, static_cast<int>(got));
    // Restores the base time-outs for the reads that follow.
    SetTimeouts();
}

void CCommunicationDevice::SetConnected(int bConnected) {
    m_bConnected = bConnected;
    OnConnectionChanged();
}

DWORD CCommunicationDevice::GetTimeSinceLastWrite() const {
    const DWORD last = m_dwLastWriteTick;
    // A stored value of 0xFFFFFFFF reads as 0 ms. Otherwise the unsigned difference stays right
    // across a tick-count wrap.
    return last == 0xFFFFFFFF ? 0 : GetTickCount() - last;
}

void CCommunicationDevice::LogText(const char* pszText) {
    if (m_pLogger) m_pLogger->WriteText(pszText);
}

void CCommunicationDevice::LogSent(const unsigned char* pData, int nLength) {
    if (m_pLogger) m_pLogger->WriteSent(pData, nLength);
}

void CCommunicationDevice::LogReceived(const unsigned char* pData, int nLength) {
    if (m_pLogger) m_pLogger->WriteReceived(pData, nLength);
}

void CCommunicationDevice::LogTextWithData(const char* pszText, const unsigned char* pData, int nLength) {
    if (m_pLogger) m_pLogger->WriteTextWithData(pszText, pData, nLength);
}
