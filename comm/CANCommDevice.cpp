#include "comm/CANCommDevice.h"

#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "comm/CANMessageQueue.h"
#include "comm/DeviceManager.h"
#include "platform/SerialPort.h"
#include "platform/Time.h"
#include "session/SessionState.h"

namespace {

constexpr const char* kReadDataRetry = "Read Data Retry ..................................................";
constexpr const char* kReadDataSuccess = "Read Data Success --------------------------------------------------";
// Extra wait for a response beyond the read time-out.
constexpr DWORD kResponseGrace = 10;

CCommunicationDevice* CreateCANCommDevice() { return new CCANCommDevice(); }

// UpdateProtocol(3) installs this device.
const bool g_bFactoryRegistered = (CDeviceManager::SetCANCommDeviceFactory(&CreateCANCommDevice), true);

}  // namespace

CCANCommDevice::CCANCommDevice()
    : m_dwReadTimeout(static_cast<DWORD>(CSessionState::Get().GetDeviceIdentificationTimeout())),
      m_dwRequestTimeout(CCANMessageQueue::ConfiguredRequestTimeout()) {
    SetPortBaudRate(PORT_RATE);
    m_arrFrame.SetSize(FRAME_SIZE);
}

CCANCommDevice::~CCANCommDevice() { EnableReadThread(0); }

void CCANCommDevice::InitializeDataBuffer() { m_frameRing.Initialize(FRAME_RING_SLOTS, FRAME_SIZE); }

BOOL CCANCommDevice::SetTimeouts() {
    CommTimeouts timeouts;
    timeouts.ReadIntervalTimeout = 1;
    timeouts.ReadTotalTimeoutMultiplier = 1;
    timeouts.ReadTotalTimeoutConstant = 1;
    timeouts.WriteTotalTimeoutMultiplier = 1;
    timeouts.WriteTotalTimeoutConstant = 1;
    CScopedLock lock(PortLock());
    CSerialPort* port = GetHandle();
    return port && port->SetTimeouts(timeouts) ? TRUE : FALSE;
}

void CCANCommDevice::EnableReadThread(int bEnable) {
    if (std::this_thread::get_id() == m_readThreadId.load()) {
        // From the read thread itself (a link report's callback): it can only be told to
        // end; the loop ends when the call returns to it, and the next stop from another
        // thread joins it.
        if (!bEnable) {
            m_bThreadRunning = 0;
            m_evtStop.SetEvent();
        }
        return;
    }
    std::lock_guard<std::mutex> lock(m_threadMutex);
    if (bEnable) {
        if (m_bThreadRunning) return;
        if (m_thread.joinable()) m_thread.join();   // it was told to end from within
        m_pThreadSink = m_pSink;
        m_evtStop.ResetEvent();
        m_bThreadRunning = 1;
        m_thread = std::thread(&CCANCommDevice::ReadLoop, this);
        if (m_pThreadSink) m_pThreadSink->EnableTimer(1);
        return;
    }
    if (!m_thread.joinable()) return;
    m_bThreadRunning = 0;
    m_evtStop.SetEvent();
    m_thread.join();
    {
        // Nobody transmits for an attached batch any more: its SendAll would wait forever.
        CScopedLock batchLock(m_csBatch);
        if (CCANMessageQueue* batch = m_pBatch) batch->EndWait();
    }
    if (m_pThreadSink) m_pThreadSink->EnableTimer(0);
}

void CCANCommDevice::OnConnectionChanged() {
    const int bConnected = IsConnected();
    if (bConnected) m_dwReadTimeout = static_cast<DWORD>(CSessionState::Get().GetReadTimeout());
    if (ICANFrameSink* sink = m_pSink) sink->SetConnected(bConnected);
}

void CCANCommDevice::OnPortRead() {
    if (!m_bExpectingResponse) return;
    CScopedLock lock(m_csBatch);
    if (CCANMessageQueue* batch = m_pBatch) batch->SendNext();
}

void CCANCommDevice::ReadLoop() {
    m_readThreadId = std::this_thread::get_id();
    while (m_bThreadRunning) {
        m_nFrameLength = 0;
        if (!IsConnected() || m_preCache.empty()) {
            ReadFrame();
            if (m_nFrameLength == 0) continue;
            // The link may have come up while this frame was on its way: the frames kept
            // from before still go first.
            if (!IsConnected() || m_preCache.empty()) {
                RouteFrame();
                continue;
            }
            KeepInPreCache();
        }
        std::memcpy(m_arrFrame.GetData(), m_preCache.front().data(), FRAME_SIZE);
        m_preCache.pop_front();
        m_nFrameLength = FRAME_SIZE;
        LogTextWithData("Dispatching Precache Auto response data", m_arrFrame.GetData(), FRAME_SIZE);
        RouteFrame();
    }
    m_readThreadId = std::thread::id();
}

void CCANCommDevice::KeepInPreCache() {
    if (m_preCache.size() >= PRECACHE_LIMIT) m_preCache.pop_front();
    std::memcpy(m_preCache.emplace_back().data(), m_arrFrame.GetData(), FRAME_SIZE);
}

void CCANCommDevice::ReadFrame() {
    m_nFrameLength = 0;
    for (;;) {
        if (m_aligner.TakeFrame(m_arrFrame.GetData())) {
            m_nFrameLength = FRAME_SIZE;
            m_bEverReceived = true;
            return;
        }
        if (!m_bThreadRunning || !FillReceiveBuffer()) return;
    }
}

bool CCANCommDevice::FillReceiveBuffer() {
    BYTE* pTarget = m_aligner.WritePosition();
    // The rest of one frame, however many wait: the debug log shows what each read took,
    // and people compare those logs line by line.
    int nWanted = std::min(m_aligner.FreeSpace(), FRAME_SIZE - m_aligner.Buffered());
    const int got = ReadPort(pTarget, &nWanted, m_dwReadTimeout);
    if (got > 0) {
        m_aligner.Commit(got);
        m_dwLastReceiveTick = GetTickCount();
        return true;
    }
    const DWORD error = CSerialPort::GetLastError();
    // Silence before the first frame says nothing about the link: the ECU may not be
    // powered yet.
    const bool silent = m_bEverReceived && GetTickCount() - m_dwLastReceiveTick > LINK_SILENCE_MS;
    if (error == SERIAL_ERROR_PORT_GONE || silent) {
        if (m_pThreadSink) m_pThreadSink->SetConnected(0);
    }
    // A failed port fails again at once: pause instead of spinning, but stop promptly, and
    // come back within a request time-out, since each turn of this loop is what paces the
    // transmissions of a waiting batch.
    if (error != SERIAL_ERROR_NONE) m_evtStop.Wait(std::min<DWORD>(m_dwReadTimeout, m_dwRequestTimeout));
    return false;
}

void CCANCommDevice::RouteFrame() {
    Route();
    m_nFramesRouted.fetch_add(1, std::memory_order_release);
}

void CCANCommDevice::Route() {
    if (IsConnected()) {
        if (m_pThreadSink && m_pThreadSink->StoreAutoResponse(m_arrFrame)) return;
        const bool bBatchAnswer = m_pThreadSink && m_pThreadSink->IsMessageQueueId(m_arrFrame);
        {
            CScopedLock lock(m_csBatch);
            if (bBatchAnswer && m_lateAnswers.Take(m_arrFrame, GetTickCount())) {
                LogText("Late answer of an earlier batch dropped");
                return;
            }
        }
        if (!m_bExpectingResponse) return;
        {
            CScopedLock lock(m_csBatch);
            CCANMessageQueue* batch = m_pBatch;
            if (!batch)
                StoreToDataBuffer(m_arrFrame);
            else if (bBatchAnswer)
                batch->OnFrame(m_arrFrame);
            else
                LogText("CAN message skipped");
        }
        LogText("Non Auto response data store");
        return;
    }
    if (FrameId(m_arrFrame.GetData()) == MODEL_CODE_RESPONSE_ID) {
        if (!m_bExpectingResponse) return;
        {
            CScopedLock lock(m_csBatch);
            if (CCANMessageQueue* batch = m_pBatch)
                batch->OnFrame(m_arrFrame);
            else
                StoreToDataBuffer(m_arrFrame);
        }
        LogText("Non Auto response data store for Model code");
        return;
    }
    KeepInPreCache();
    LogText("Pre cache Auto response data");
}

int CCANCommDevice::StoreToDataBuffer(const CByteArray& frame) {
    {
        std::lock_guard<std::mutex> lock(m_responseMutex);
        m_arrResponse.Copy(frame);
    }
    m_evtResponse.SetEvent();
    return 1;
}

int CCANCommDevice::CopyResponse(unsigned char* pBuffer, int nSize) {
    std::lock_guard<std::mutex> lock(m_responseMutex);
    const int n = pBuffer ? std::clamp(m_arrResponse.GetSize(), 0, nSize) : 0;
    if (n > 0) std::memcpy(pBuffer, m_arrResponse.GetData(), static_cast<size_t>(n));
    return n;
}

int CCANCommDevice::ReadData(int& nResponseSize, unsigned char*& pResponse, int nCommandSize,
                             unsigned char* pCommand) {
    int result = -1;
    for (int attempt = 1; attempt <= READ_DATA_ATTEMPTS; ++attempt) {
        if (attempt > 1)
            LogFormatted("Read Data retry %d Timout duration %lu", attempt,
                         static_cast<unsigned long>(GetTimeSinceLastWrite()));
        // Cleared before the write, so an answer that beats the wait is kept.
        m_evtResponse.ResetEvent();
        m_bExpectingResponse = 1;
        if (SendData(nCommandSize, pCommand) <= 0 || !m_evtResponse.Wait(m_dwReadTimeout + kResponseGrace)) {
            m_bExpectingResponse = 0;
            LogText(kReadDataRetry);
            continue;
        }
        result = CopyResponse(pResponse, nResponseSize);
        m_evtResponse.ResetEvent();
        m_bExpectingResponse = 0;
        break;
    }
    if (result <= 0) return -1;
    LogText(kReadDataSuccess);
    nResponseSize = result;
    return result;
}

int CCANCommDevice::WaitResponse(int* pnSize, unsigned char** ppBuffer) {
    if (!m_evtResponse.Wait(m_dwReadTimeout + kResponseGrace)) {
        m_bExpectingResponse = 0;
        LogText(kReadDataRetry);
        return -1;
    }
    const int n = CopyResponse(ppBuffer ? *ppBuffer : nullptr, pnSize ? *pnSize : 0);
    m_evtResponse.ResetEvent();
    m_bExpectingResponse = 0;
    if (pnSize) *pnSize = n;
    return n;
}

void CCANCommDevice::SetMessageQueue(CCANMessageQueue* pNew, CCANMessageQueue* pPrevious) {
    CScopedLock lock(m_csBatch);
    CCANMessageQueue* current = m_pBatch;
    const int threadId = static_cast<int>(::gettid());
    if (pNew)
        LogFormatted("Setting Message Queue %d - %s", threadId, pNew->GetName());
    else
        LogFormatted("Resetting Message Queue %d - %s", threadId, current ? current->GetName() : "NULL");

    if (!pNew) {
        if (current && current != pPrevious) {
            // A batch that is no longer attached must not detach the one that is.
            LogFormatted("trying to reset the message queue, currentQ: %s, prevQ: %s", current->GetName(),
                         pPrevious ? pPrevious->GetName() : "NULL");
            return;
        }
        if (current) {
            m_bExpectingResponse = 0;
            current->NoteLateAnswers(m_lateAnswers);
        }
        m_pBatch = nullptr;
        return;
    }
    if (current) {
        LogText("Setting MsgQ when already one exists");
        // The replaced batch gets no more transmissions: let its SendAll return.
        if (current != pNew) {
            current->EndWait();
            current->NoteLateAnswers(m_lateAnswers);
        }
    }
    m_pBatch = pNew;
}

void CCANCommDevice::LogFormatted(const char* pszFormat, ...) {
    char text[256];
    va_list args;
    va_start(args, pszFormat);
    std::vsnprintf(text, sizeof text, pszFormat, args);
    va_end(args);
    LogText(text);
}
