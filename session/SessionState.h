// CSessionState: the state of a diagnosis session that the layers below the manager share:
// the time-outs and retry count of the exchanges, the target protocol, the last error code,
// the communication-busy flag and DTC count the pages keep, the internal mode, the
// communication lock, the connection event, the name the connected ECU was identified as
// and the texts the host set for the logs.
//
// The manager owns the one instance and forwards its own getters and setters to it; lower
// layers reach it through Get and GetExisting, never through the manager. The manager
// installs those two accessors (InstallOwner) when the library loads.
//
// Threads: time-outs, answer windows, retry count, error code, busy flag, DTC count and
// internal mode may be read from any thread; the connection event callback and its context
// change together under a lock of their own and the callback is called outside it.
#pragma once

#include <atomic>

#include "platform/Export.h"
#include "platform/String.h"
#include "platform/Sync.h"
#include "platform/ThreadSafety.h"
#include "platform/TimedCriticalSection.h"
#include "session/Protocol.h"

class KVTLL_EXPORT CSessionState {
public:
    using ConnectionEventCallback = void (*)(int nState, void* pContext);

    // Time-outs in milliseconds and the retry count before the product catalogue sets its own.
    static constexpr int DEFAULT_RESPONSE_TIMEOUT = 1000;
    static constexpr int DEFAULT_REQUEST_TIMEOUT = 95;
    static constexpr int DEFAULT_READ_TIMEOUT = 100;
    static constexpr int DEFAULT_IDENTIFICATION_TIMEOUT = 400;
    static constexpr int DEFAULT_RETRY_COUNT = 3;
    // How long (ms) the serial-line devices wait for the first bytes of an answer: the
    // serial line's whole answer, the length-framed header. No catalogue sets them.
    static constexpr int DEFAULT_SERIAL_ANSWER_WINDOW = 150;
    static constexpr int DEFAULT_FRAMED_HEADER_WINDOW = 1;

    CSessionState() = default;
    CSessionState(const CSessionState&) = delete;
    CSessionState& operator=(const CSessionState&) = delete;

    // The session's state; asking creates the owner (the manager) when there is none yet.
    static CSessionState& Get();
    // The session's state when its owner exists, without creating it; null otherwise.
    static CSessionState* GetExisting();
    // Called once by the owner's layer: how Get and GetExisting find the state.
    static void InstallOwner(CSessionState& (*pfnGet)(), CSessionState* (*pfnGetExisting)());

    int GetResponseTimeout() const { return m_nResponseTimeout; }
    int GetRequestTimeout() const { return m_nRequestTimeout; }
    int GetReadTimeout() const { return m_nReadTimeout; }
    int GetDeviceIdentificationTimeout() const { return m_nDeviceIdentificationTimeout; }
    int GetRetryCount() const { return m_nRetryCount; }
    void SetResponseTimeout(int nMs) { m_nResponseTimeout = nMs; }
    void SetRequestTimeout(int nMs) { m_nRequestTimeout = nMs; }
    void SetReadTimeout(int nMs) { m_nReadTimeout = nMs; }
    void SetDeviceIdentificationTimeout(int nMs) { m_nDeviceIdentificationTimeout = nMs; }
    void SetRetryCount(int nCount) { m_nRetryCount = nCount; }
    int GetSerialAnswerWindow() const { return m_nSerialAnswerWindow; }
    int GetFramedHeaderWindow() const { return m_nFramedHeaderWindow; }
    void SetSerialAnswerWindow(int nMs) { m_nSerialAnswerWindow = nMs; }
    void SetFramedHeaderWindow(int nMs) { m_nFramedHeaderWindow = nMs; }

    // KVT_PROTOCOL; set by the start-up once the interface has named its protocol.
    int GetTargetProtocol() const { return m_nTargetProtocol; }
    void SetTargetProtocol(int nProtocol) { m_nTargetProtocol = nProtocol; }

    // Error code of a start-up without a protocol, and of a page whose protocol has no
    // handler for it: the protocol in force is not served.
    static constexpr int ERROR_NO_PROTOCOL = 1;
    // A page asked for values the ECU's answers did not hold, although every exchange
    // succeeded (a field outside a short answer, for instance): those values stay unread.
    static constexpr int ERROR_VALUES_UNREAD = 10;
    void SetErrorCode(int nCode) { m_nErrorCode = nCode; }
    int GetErrorCode() const { return m_nErrorCode; }

    // Set by a page while it communicates.
    void SetCommunicationBusy(int bBusy) { m_bCommunicationBusy = bBusy; }
    int GetCommunicationBusy() const { return m_bCommunicationBusy; }
    // The number of DTCs the DTC page read last; -1 when its last read failed.
    void SetDTCCount(int nCount) { m_nDTCCount = nCount; }
    int GetDTCCount() const { return m_nDTCCount; }
    // "<name> - <code>" of the first record the all-history page read last. Host thread only.
    void SetHistoryDTCNum(const CString& strNum) { m_strLatestDTCNum = strNum; }
    const CString& GetLatestDTCNum() const { return m_strLatestDTCNum; }

    // 1 standard; 0 and 2 internal levels (see CheckMode of the model nodes).
    int GetInternalMode() const { return m_nInternalMode; }
    void SetInternalMode(int nMode) { m_nInternalMode = nMode; }

    // Taken by the data handlers around each request/response sequence.
    CTimedCriticalSection& GetCommunicationLock() { return m_csCommunication; }

    // The model name of the connected ECU; empty while none is identified. Host thread only.
    const CString& GetDeviceName() const { return m_strDeviceName; }
    void SetDeviceName(const CString& strName) { m_strDeviceName = strName; }

    // Texts the host sets (1 to HOST_TEXT_COUNT); the library only reads them. Other
    // indices are ignored and read as empty text. Host thread only.
    static constexpr int HOST_TEXT_COUNT = 7;
    void SetHostText(int nIndex, const CString& strText);
    CString GetHostText(int nIndex) const;

    void SetConnectionEventCallBack(ConnectionEventCallback pfn, void* pContext);
    // Called by the CAN side (on its own thread): 1 connection up, 0 lost.
    void OnConnectEvent(int nState);

private:
    std::atomic<int> m_nResponseTimeout{DEFAULT_RESPONSE_TIMEOUT};
    std::atomic<int> m_nRequestTimeout{DEFAULT_REQUEST_TIMEOUT};
    std::atomic<int> m_nReadTimeout{DEFAULT_READ_TIMEOUT};
    std::atomic<int> m_nDeviceIdentificationTimeout{DEFAULT_IDENTIFICATION_TIMEOUT};
    std::atomic<int> m_nRetryCount{DEFAULT_RETRY_COUNT};
    std::atomic<int> m_nSerialAnswerWindow{DEFAULT_SERIAL_ANSWER_WINDOW};
    std::atomic<int> m_nFramedHeaderWindow{DEFAULT_FRAMED_HEADER_WINDOW};
    std::atomic<int> m_nTargetProtocol{KVT_PROTOCOL_NONE};
    std::atomic<int> m_nErrorCode{0};
    std::atomic<int> m_bCommunicationBusy{0};
    std::atomic<int> m_nDTCCount{0};
    std::atomic<int> m_nInternalMode{1};
    CTimedCriticalSection m_csCommunication;
    CString m_strDeviceName;
    CString m_strLatestDTCNum;
    CString m_strHostText[HOST_TEXT_COUNT];
    CCriticalSection m_csConnectionEvent;
    ConnectionEventCallback m_pfnConnectionEvent KVTLL_GUARDED_BY(m_csConnectionEvent) = nullptr;
    void* m_pConnectionEventContext KVTLL_GUARDED_BY(m_csConnectionEvent) = nullptr;
};
