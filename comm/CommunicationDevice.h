// CCommunicationDevice: the base of the communication devices. It owns the port (until
// a successor device takes it over with TakeHandle), opens the port on the
// device manager's port name, and moves bytes with the attempt rules every protocol
// relies on. Each protocol's device adds its own request/response exchange (ReadData).
//
// Threads: a device may be read by its own thread (CAN) while the host writes; every
// single read or write of the port, with the logging of its bytes, happens under the
// port lock, so the log shows the traffic in the order it passed the port.
#pragma once

#include <atomic>
#include <memory>

#include "comm/Logger.h"
#include "platform/Export.h"
#include "platform/Sync.h"
#include "platform/ThreadSafety.h"
#include "platform/Types.h"

class CSerialPort;

class KVTLL_EXPORT CCommunicationDevice {
public:
    // Base port time-outs (ms): the line pauses at most 1 ms between the bytes of an
    // answer; a read or write is allowed 10 ms plus 1 ms per byte.
    static constexpr DWORD READ_INTERVAL_TIMEOUT = 1;
    static constexpr DWORD READ_TOTAL_TIMEOUT_MULTIPLIER = 1;
    static constexpr DWORD READ_TOTAL_TIMEOUT_CONSTANT = 10;
    static constexpr DWORD WRITE_TOTAL_TIMEOUT_MULTIPLIER = 1;
    static constexpr DWORD WRITE_TOTAL_TIMEOUT_CONSTANT = 10;
    // System calls a single Write or a silent read phase of ReadPort may take.
    static constexpr int PORT_ATTEMPTS = 5;

    CCommunicationDevice();
    // Closes the port it still holds. A device with background work must be stopped
    // (Stop) before it is deleted.
    virtual ~CCommunicationDevice();
    CCommunicationDevice(const CCommunicationDevice&) = delete;
    CCommunicationDevice& operator=(const CCommunicationDevice&) = delete;

    // Called after every read of the port in ReadPort.
    virtual void OnPortRead() {}
    virtual int WaitResponse(int* pnSize, unsigned char** ppBuffer) { return 0; }
    // Sends one command and obtains its response: the response length (> 0), or <= 0.
    virtual int ReadData(int& nResponseSize, unsigned char*& pResponse, int nCommandSize,
                         unsigned char* pCommand) = 0;
    // Called by SetConnected.
    virtual void OnConnectionChanged() {}
    // Applies the port time-outs; TRUE when the port took them.
    virtual int SetTimeouts();
    // Ends the device's background work (read thread, timers) and waits until it has
    // ended; the device manager calls it before it deletes or replaces a device.
    virtual void Stop() {}
    // Frame buffer and read thread of devices that read continuously; nothing here.
    virtual void InitializeDataBuffer() {}
    virtual void EnableReadThread(int bEnable) {}
    virtual int IsReadThreadRunning() const { return 0; }

    void SetLogger(CLogger* pLogger) { m_pLogger = pLogger; }
    CLogger* GetLogger() const { return m_pLogger; }
    void SetPortBaudRate(DWORD dwBaudRate) { m_dwBaudRate = dwBaudRate; }
    DWORD GetPortBaudRate() const { return m_dwBaudRate; }
    // The open port, or null. A successor device takes it over: SetHandle(TakeHandle()).
    CSerialPort* GetHandle() const;
    void SetHandle(std::unique_ptr<CSerialPort> port);
    std::unique_ptr<CSerialPort> TakeHandle();
    int IsOpen() const;

    // Opens the device manager's port at this device's rate: 0, or -1 on failure.
    int Open();
    // Clears the connected flag and closes the port: TRUE when a port was closed, 0 when
    // none was open.
    int Close();
    // Writes nLength bytes with at most PORT_ATTEMPTS calls: the count, or -1 when the
    // data did not all go out. The caller holds the port lock.
    int Write(const unsigned char* pData, int nLength) KVTLL_REQUIRES(m_csPort);
    // Write under the port lock.
    int SendData(int nLength, const unsigned char* pData);
    // Reads up to *pnLength bytes: waits up to dwTimeout ms for the first bytes, then
    // goes on until the count is reached or PORT_ATTEMPTS reads in a row brought
    // nothing. The count read, or -1 when nothing came. A port that fails (closed, gone)
    // ends the read at once; CSerialPort::GetLastError() then tells why.
    int ReadPort(unsigned char* pBuffer, int* pnLength, DWORD dwTimeout);
    // Reads and drops (into the debug log) whatever the line holds already, without
    // waiting: an answer that came after its read window must not pass for the answer to
    // the next request.
    void DropUnreadInput();

    void SetConnected(int bConnected);
    int IsConnected() const { return m_bConnected; }
    // Milliseconds since the last write started or succeeded.
    DWORD GetTimeSinceLastWrite() const;

    // Attempts of a protocol's own exchange; the protocol inquiry lowers it to 1.
    void SetWriteAttemptLimit(int nLimit) { m_nWriteAttemptLimit = nLimit; }
    int GetWriteAttemptLimit() const { return m_nWriteAttemptLimit; }

    // Shorthands into the device debug log.
    void LogText(const char* pszText);
    void LogSent(const unsigned char* pData, int nLength);
    void LogReceived(const unsigned char* pData, int nLength);
    void LogTextWithData(const char* pszText, const unsigned char* pData, int nLength);

protected:
    CCriticalSection& PortLock() KVTLL_RETURN_CAPABILITY(m_csPort) { return m_csPort; }

private:
    // Reads once from the port under the port lock; the count, 0 on time-out or failure.
    DWORD ReadOnce(unsigned char* pBuffer, DWORD dwLength) KVTLL_REQUIRES(m_csPort);

    std::unique_ptr<CSerialPort> m_hPort KVTLL_GUARDED_BY(m_csPort);
    DWORD m_dwBaudRate = 0;
    CLogger* m_pLogger = nullptr;
    std::atomic<DWORD> m_dwLastWriteTick{0};
    std::atomic<int> m_bConnected{0};
    std::atomic<int> m_nWriteAttemptLimit{5};
    mutable CCriticalSection m_csPort;         // guards the handle and every read and write
};
