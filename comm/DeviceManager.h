// CDeviceManager: the process-wide owner of the link to the diagnostic interface: the
// port name, the communication device of the current protocol, the lock that lets one
// request/response exchange through at a time, the host's cancel event and the device
// debug log.
//
// Protocols: 1 serial line (CSerialCommDevice, 9600 baud), 2 length-framed
// (CFramedCommDevice, 19200 baud), 3 CAN (the device the CAN transport registers with
// SetCANCommDeviceFactory; it takes over the open port). The default device, installed
// by InitialDevice, is a CSerialCommDevice at 38400 baud for the protocol inquiry.
//
// Threads: the host's thread drives the life cycle; any thread may exchange through
// ReadData (one at a time); a device's own thread may log at any time.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "comm/CommunicationDevice.h"
#include "comm/Logger.h"
#include "platform/Collections.h"
#include "platform/Export.h"
#include "platform/String.h"
#include "platform/Sync.h"
#include "platform/ThreadSafety.h"
#include "platform/Types.h"
#include "session/Protocol.h"

class KVTLL_EXPORT CDeviceManager {
public:
    // The target protocol (session/Protocol.h), also named from here.
    using KVT_PROTOCOL = ::KVT_PROTOCOL;
    using enum ::KVT_PROTOCOL;
    using ReestablishConnectionCB = int (*)(void);
    using CommDeviceFactory = CCommunicationDevice* (*)();

    // The single instance, created on first call.
    static CDeviceManager* GetInstance();
    // The instance when there is one, without creating it (shutdown and log paths).
    static CDeviceManager* GetExistingInstance();
    // Stops and deletes the device (closing the port unless it was handed over); the
    // next GetInstance makes a fresh manager.
    virtual ~CDeviceManager();
    CDeviceManager(const CDeviceManager&) = delete;
    CDeviceManager& operator=(const CDeviceManager&) = delete;

    // The device that UpdateProtocol(3) installs; the CAN transport registers its maker
    // here. Returns the previous maker.
    static CommDeviceFactory SetCANCommDeviceFactory(CommDeviceFactory pfnFactory);

    // Replaces the device by a CSerialCommDevice on the port ("COM1" when no name is
    // set) at 38400 baud and opens it; a port that cannot be opened leaves it closed.
    void InitialDevice();
    void DeInitializeDevice();
    // Installs the device of a protocol (see above); any other value changes nothing.
    void UpdateProtocol(int nProtocol);

    void SetPortNo(CString strPort);
    void GetPortNo(CString& strPort) const;
    void SetBaudRate(int nBaudRate) { m_nBaudRate = nBaudRate; }
    int GetBaudRate() const { return m_nBaudRate; }
    void SetCommunicationSpeed(int nSpeed) { m_nCommunicationSpeed = nSpeed; }
    int GetCommunicationSpeed() const { return m_nCommunicationSpeed; }

    // Sends without waiting for an answer and without the exchange lock.
    void SendCommand(CByteArray& command);
    // One request/response exchange under the exchange lock: the response length (> 0)
    // or a value <= 0. A failed first attempt calls the re-establishment callback once
    // and, when it reports the connection back, tries once more; without a callback the
    // failed result is returned at once.
    int ReadData(CByteArray& command, unsigned char* pResponse, int nResponseSize);

    // The host's cancel request: an auto-reset event; a TRUE answer consumes the signal.
    static int IsCommunicationCanceled(unsigned long dwTimeout);
    static int CancelCommunication();

    // CAN only (target protocol 3): the frame buffer and the read thread of the device.
    void InitializeDataBuffer();
    void EnableReadThread(int bEnable);
    // Reads and drops whatever the port holds.
    void ClearReadBuffer();

    // The exchange lock, recursive within a thread (a holder may call ReadData). Taken and
    // dropped in pairs that span functions (CExchangeLock), so the clang analysis leaves
    // them out.
    void Lock() KVTLL_NO_THREAD_SAFETY_ANALYSIS;
    void Unlock() KVTLL_NO_THREAD_SAFETY_ANALYSIS;
    // Holds the exchange lock for its lifetime (multi-message sequences).
    class CExchangeLock {
    public:
        explicit CExchangeLock(CDeviceManager* pManager) : m_pManager(pManager) { m_pManager->Lock(); }
        ~CExchangeLock() { m_pManager->Unlock(); }
        CExchangeLock(const CExchangeLock&) = delete;
        CExchangeLock& operator=(const CExchangeLock&) = delete;

    private:
        CDeviceManager* m_pManager;
    };

    void SetReestablishConnectionCB(ReestablishConnectionCB pfn) { m_pfnReestablishConnection = pfn; }

    // The host screen now communicating, shown in every log line ("None" at first).
    void SetActivScreen(const char16_t* pszName);
    // For the host's thread; other threads use GetActivScreenText.
    const char16_t* GetActivScreen() const;
    CString GetActivScreenText() const;
    // The screen column's text (8-bit) for the log: "None" when there is no manager.
    static std::string GetScreenForLog();

    CLogger* GetLogger() { return &m_logger; }
    const CLogger* GetLogger() const { return &m_logger; }
    CCommunicationDevice* GetCommunicationDevice() { return m_pDevice.get(); }

private:
    CDeviceManager();
    // Stops a device's background work and deletes it.
    static void DeleteDevice(std::unique_ptr<CCommunicationDevice> pDevice);

    static CDeviceManager* m_pInstance;
    static CEvent m_evtCancelCommunication;

    CLogger m_logger;
    std::unique_ptr<CCommunicationDevice> m_pDevice;
    int m_nCommunicationSpeed = 0;
    int m_nBaudRate = 0;
    CString m_strPortName;
    mutable std::mutex m_screenMutex;   // the screen is set by the host and read by loggers
    CString m_strActiveScreen;
    CCriticalSection m_lock;
    DWORD m_dwLockTimeout = 10;
    ReestablishConnectionCB m_pfnReestablishConnection = nullptr;
    int m_bReconnecting = 0;
};
