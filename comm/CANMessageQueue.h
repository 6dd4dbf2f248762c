// CCANMessageQueue: a batch of CAN requests sent together and answered in any order.
//
// SendAll attaches the batch to the CAN device and waits while the device's read thread
// transmits: every message once per pass, in order, for the retry count of passes, no
// two transmissions closer than the request time-out, answered or not. Each received
// frame the device routes here goes to the first message whose matcher accepts it. The
// batch detaches itself once every message is answered (signalling WaitReceivedAll last)
// or when it is reset or destroyed; the answers still owed to its transmissions then go
// to the device (NoteLateAnswers), so that no later batch takes them for its own.
//
// Use: AddMessage for each request, SendAll, WaitReceivedAll, read the answers, destroy
// the batch (the owner keeps the messages and frees them afterwards). One batch at a
// time per device (callers hold the communication lock).
//
// Threads: SendAll, WaitReceivedAll and Reset on the owner's thread; SendNext and
// OnFrame on the read thread, always under the device's batch lock, so once the batch is
// detached the read thread is out of it and cannot find it again.
#pragma once

#include <atomic>
#include <vector>

#include "platform/Bool.h"
#include "platform/Collections.h"
#include "platform/String.h"
#include "platform/Sync.h"
#include "platform/Types.h"

class CCANCommDevice;
class CCANLateAnswers;
class CCANMessage;

class CCANMessageQueue {
public:
    static constexpr int DEFAULT_RETRY_COUNT = 3;
    // Pacing looks up to this far ahead of the request time-out (and sleeps the rest), so
    // a smaller time-out is raised to it.
    static constexpr DWORD PACING_WINDOW = 20;
    static constexpr int NAME_SIZE = 64;

    // Timing from the manager's CAN values; the device is the device manager's CAN
    // device unless one is given.
    explicit CCANMessageQueue(const CString& strName, CCANCommDevice* pDevice = nullptr);
    // The manager's request time-out, raised to the pacing window: the least gap between
    // two transmissions of a batch.
    static DWORD ConfiguredRequestTimeout();
    // Detaches the batch (Reset), waiting until the read thread has left it.
    ~CCANMessageQueue();
    CCANMessageQueue(const CCANMessageQueue&) = delete;
    CCANMessageQueue& operator=(const CCANMessageQueue&) = delete;

    void AddMessage(CCANMessage* pMessage) {
        m_arrMessages.Add(pMessage);
        m_deliveries.emplace_back();
    }
    // Attaches the batch and waits until the last pass is sent or every answer is in.
    void SendAll();
    // TRUE when every message was answered within the response time-out.
    BOOL WaitReceivedAll();
    // Read thread: transmits the next due message, pacing by the request time-out.
    void SendNext();
    // Read thread: offers a frame to the messages in order.
    void OnFrame(const CByteArray& frame);
    // Ends the SendAll wait and detaches the batch from the device.
    void Reset();
    // Ends the SendAll wait without detaching (the device stops serving the batch).
    void EndWait() { m_evtWait.SetEvent(); }
    // Device, under its batch lock, as the batch leaves: the answers still owed to the
    // transmissions of each message, expected until the response time-out after its last.
    void NoteLateAnswers(CCANLateAnswers& late) const;

    const char* GetName() const { return m_szName; }
    int GetMessageCount() const { return m_arrMessages.GetSize(); }
    int GetFramesReceived() const { return m_nFramesReceived; }
    int GetRetryCount() const { return m_nRetryCount; }
    DWORD GetRequestTimeout() const { return m_dwRequestTimeout; }
    DWORD GetResponseTimeout() const { return m_dwResponseTimeout; }

private:
    void LogText(const char* pszText);
    int CountReceived() const;

    // Transmissions and answers of one message (read thread, under the device's batch lock).
    struct SDelivery {
        int nSent = 0;
        int nAnswered = 0;
        DWORD dwLastSent = 0;
    };

    int m_nPass = 0;
    int m_nSendIndex = 0;
    CArray<CCANMessage*, CCANMessage*> m_arrMessages;   // not owned
    std::vector<SDelivery> m_deliveries;                // one per message
    CEvent m_evtReceivedAll{TRUE, FALSE};
    int m_nRetryCount = DEFAULT_RETRY_COUNT;
    DWORD m_dwRequestTimeout = 0;
    DWORD m_dwResponseTimeout = 0;
    std::atomic<int> m_nFramesReceived{0};
    CEvent m_evtWait{TRUE, FALSE};
    char m_szName[NAME_SIZE] = {};
    std::atomic<int> m_bLocked{0};
    CCANCommDevice* m_pDevice = nullptr;
};
