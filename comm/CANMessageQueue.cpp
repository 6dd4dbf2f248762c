/*
 * Runs one batch of CAN requests against the CAN device's read thread. The owner attaches the
 * batch with SendAll and blocks on m_evtWait. The read thread then calls SendNext to send paced
 * requests pass after pass, and OnFrame to hand each received frame to the messages; m_deliveries
 * records each message's sends and answers. m_bLocked marks the read thread as inside the batch,
 * and Reset waits for it to clear before detaching. Once every message is answered, OnFrame
 * detaches the batch and signals m_evtReceivedAll, which WaitReceivedAll waits on for the response
 * time-out.
 */
#include "comm/CANMessageQueue.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "comm/CANCommDevice.h"
#include "comm/CANLateAnswers.h"
#include "comm/CANMessage.h"
#include "comm/DeviceManager.h"
#include "platform/Time.h"
#include "session/SessionState.h"

CCANMessageQueue::CCANMessageQueue(const CString& strName, CCANCommDevice* pDevice) : m_pDevice(pDevice) {
    if (!m_pDevice)
        m_pDevice = dynamic_cast<CCANCommDevice*>(CDeviceManager::GetInstance()->GetCommunicationDevice());
    const std::string name = strName.ToUtf8();
    // m_szName starts zeroed and at most NAME_SIZE - 1 bytes are copied, so a longer name is cut
    // and the text stays terminated.
    std::strncpy(m_szName, name.c_str(), NAME_SIZE - 1);

    const CSessionState& session = CSessionState::Get();
    m_nRetryCount = session.GetRetryCount();
    if (m_nRetryCount <= 0) {
        LogText("CAN retry count <= 0, setting retry count to 3");
        m_nRetryCount = DEFAULT_RETRY_COUNT;
    }
    m_dwRequestTimeout = ConfiguredRequestTimeout();
    // A negative session response time-out becomes 0.
    m_dwResponseTimeout = static_cast<DWORD>(std::max(session.GetResponseTimeout(), 0));
}

DWORD CCANMessageQueue::ConfiguredRequestTimeout() {
    // Example: a configured 5 ms becomes 20, and 100 stays 100. Keeping it at least PACING_WINDOW
    // also keeps SendNext's m_dwRequestTimeout - PACING_WINDOW from wrapping below zero.
    return static_cast<DWORD>(std::max<int>(CSessionState::Get().GetRequestTimeout(), PACING_WINDOW));
}

CCANMessageQueue::~CCANMessageQueue() { Reset(); }

void CCANMessageQueue::LogText(const char* pszText) {
    if (m_pDevice) m_pDevice->LogText(pszText);
}

void CCANMessageQueue::SendAll() {
    m_evtReceivedAll.ResetEvent();
    m_nPass = 1;
    // The pass count and index start fresh each time, so a batch sent again starts from its first
    // message.
    m_nSendIndex = 0;
    m_evtWait.ResetEvent();
    if (!m_pDevice) return;   // no CAN device: nothing can go out
    m_pDevice->SetMessageQueue(this, nullptr);
    m_pDevice->SetExpectingResponse(1);
    // Only the read thread transmits; without it the wait would never end.
    if (!m_pDevice->IsReadThreadRunning()) EndWait();

    // Room for the longest name (NAME_SIZE - 1 characters) plus the fixed text.
    char text[NAME_SIZE + 64];
    std::snprintf(text, sizeof text, "Waiting in SendAll, Name: %s", m_szName);
    LogText(text);
    m_evtWait.Wait();
    std::snprintf(text, sizeof text, "After SendAll Wait, Name: %s", m_szName);
    LogText(text);
}

BOOL CCANMessageQueue::WaitReceivedAll() { return m_evtReceivedAll.Wait(m_dwResponseTimeout) ? TRUE : FALSE; }

void CCANMessageQueue::SendNext() {
    m_bLocked = 1;
    const int n = m_arrMessages.GetSize();
    if (m_nSendIndex <= n && m_nPass <= m_nRetryCount) {
        const DWORD elapsed = m_pDevice->GetTimeSinceLastWrite();
        // A call is too early unless at most PACING_WINDOW ms of the gap remain, and then it
        // sleeps out the rest. Example with a 100 ms time-out: at 50 ms elapsed nothing is sent;
        // at 85 ms it sleeps 15 and sends.
        if (elapsed >= m_dwRequestTimeout - PACING_WINDOW) {
            if (elapsed < m_dwRequestTimeout) Sleep(m_dwRequestTimeout - elapsed);
            // Example with 2 messages and a retry count of 3: six transmissions go out, and the
            // next due call finds the pass at 4 and ends the SendAll wait.
            if (m_nSendIndex >= n) {
                ++m_nPass;
                m_nSendIndex = 0;
            }
            if (m_nPass > m_nRetryCount) {
                m_evtWait.SetEvent();
                m_bLocked = 0;
                return;
            }
            if (m_nSendIndex < n) {
                const CByteArray& request = m_arrMessages[m_nSendIndex]->GetRequest();
                m_pDevice->SendData(request.GetSize(), request.GetData());
                SDelivery& delivery = m_deliveries[static_cast<size_t>(m_nSendIndex)];
                ++delivery.nSent;
                delivery.dwLastSent = GetTickCount();
                ++m_nSendIndex;
            }
        }
    }
    m_bLocked = 0;
}

int CCANMessageQueue::CountReceived() const {
    return static_cast<int>(std::count_if(m_arrMessages.begin(), m_arrMessages.end(),
                                          [](const CCANMessage* message) { return message->IsReceived() != 0; }));
}

void CCANMessageQueue::OnFrame(const CByteArray& frame) {
    m_bLocked = 1;
    for (int i = 0; i < m_arrMessages.GetSize(); ++i) {
        // The first message whose matcher accepts the frame takes it and later messages never see
        // it; a frame no message accepts is only counted.
        if (m_arrMessages[i]->OnFrame(frame) > 0) {
            ++m_deliveries[static_cast<size_t>(i)].nAnswered;
            break;
        }
    }
    ++m_nFramesReceived;
    const int n = m_arrMessages.GetSize();
    // An empty batch never completes here.
    if (n > 0 && CountReceived() == n) {
        // Cleared before Reset, which spins until m_bLocked is 0 and would otherwise wait on
        // itself.
        m_bLocked = 0;
        Reset();
        // Last: the owner may read the answers and free the batch once it sees this.
        m_evtReceivedAll.SetEvent();
        return;
    }
    m_bLocked = 0;
}

void CCANMessageQueue::NoteLateAnswers(CCANLateAnswers& late) const {
    for (int i = 0; i < m_arrMessages.GetSize(); ++i) {
        const SDelivery& delivery = m_deliveries[static_cast<size_t>(i)];
        // Example: 3 transmissions and 1 answer leave 2 answers owed until the last send plus the
        // response time-out.
        late.Expect(m_arrMessages[i]->GetRequest(), m_arrMessages[i]->GetMatcher(), delivery.nSent - delivery.nAnswered,
                    delivery.dwLastSent + m_dwResponseTimeout);
    }
}

void CCANMessageQueue::Reset() {
    m_evtWait.SetEvent();
    if (!m_pDevice) return;
    // Stop the transmissions first, so the read thread leaves the batch soon.
    if (m_pDevice->GetMessageQueue() == this) m_pDevice->SetExpectingResponse(0);
    while (m_bLocked) {
        Sleep(10);
        LogText("In Reset: waiting for m_bLocked to be reset");
    }
    // Takes the batch lock: once it returns the read thread is out of this batch.
    m_pDevice->SetMessageQueue(nullptr, this);
}
