// CCANCommDevice: the communication device of the CAN protocol (3).
//
// The diagnostic interface forwards CAN traffic as fixed 13-byte frames, the same in
// both directions:
//   0x01 | identifier high, low | 8 payload bytes | XOR of bytes 1..10 | 0x04
// Besides answers to our requests the ECU broadcasts frames unasked, so a read thread
// reads the port all the time, realigns on frame boundaries and routes every frame:
//   - connected: to the sink's auto-response store; a batch answer still owed to an
//     ended batch's repeated request is dropped; any other frame the store does not keep
//     goes, while a request waits, to the current batch (identifiers the sink names as
//     batch answers) or to the single request (ReadData);
//   - not connected: a 0x7B0 answer (model code) to the waiting request or batch, any
//     other frame into the pre-cache, which is handed to the sink, oldest first and
//     before newer port data, once the link is up.
// The checksum of received frames is not checked here; protocol code checks it where
// it matters.
//
// Threads: the read thread (EnableReadThread) reads, routes and transmits the batch's
// requests (from OnPortRead); the owner's thread calls ReadData, WaitResponse and the
// batch's SendAll. The current batch is only touched under the batch lock; the single
// response is copied under the response lock. Stop the read thread before the device or
// the sink goes away (the device manager does so through Stop()).
#pragma once

#include <array>
#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

#include "comm/CANFrameAligner.h"
#include "comm/CANFrameSink.h"
#include "comm/CANLateAnswers.h"
#include "comm/CommunicationDevice.h"
#include "comm/KVTQueue.h"
#include "platform/Bool.h"
#include "platform/Collections.h"
#include "platform/Sync.h"
#include "platform/Types.h"

class CCANMessageQueue;

class CCANCommDevice : public CCommunicationDevice {
public:
    static constexpr int FRAME_SIZE = CCANFrameAligner::FRAME_SIZE;
    // Answer to the device-code request: the only frame a request gets before the link is up.
    static constexpr WORD MODEL_CODE_RESPONSE_ID = 0x7B0;
    static constexpr int FRAME_RING_SLOTS = 20;
    static constexpr int READ_DATA_ATTEMPTS = 5;
    // Silence after which a failing read reports the link as down.
    static constexpr DWORD LINK_SILENCE_MS = 1000;
    // Frames kept until the link is up; beyond it the oldest go (the store only keeps
    // the newest frame of each identifier anyway).
    static constexpr size_t PRECACHE_LIMIT = 4096;
    // The port rate of this protocol.
    static constexpr DWORD PORT_RATE = 38400;

    // Identifier of a frame (bytes 1 and 2).
    static WORD FrameId(const BYTE* pFrame) { return static_cast<WORD>(pFrame[1] << 8 | pFrame[2]); }

    CCANCommDevice();
    // Stops the read thread.
    ~CCANCommDevice() override;

    // While a batch waits for answers: lets it transmit its next request.
    void OnPortRead() override;
    // Waits once for a stored response and copies it: the bytes copied, -1 on time-out.
    int WaitResponse(int* pnSize, unsigned char** ppBuffer) override;
    // Sends the command and waits for its answer, up to READ_DATA_ATTEMPTS times: the
    // bytes copied into pResponse (at most nResponseSize, which is set to that count), or
    // -1.
    int ReadData(int& nResponseSize, unsigned char*& pResponse, int nCommandSize, unsigned char* pCommand) override;
    // Link up: the read time-out becomes the manager's read time-out; the sink learns
    // the state.
    void OnConnectionChanged() override;
    // 1 ms for every read and write time-out.
    BOOL SetTimeouts() override;
    void Stop() override { EnableReadThread(0); }
    // Sizes the frame ring (FRAME_RING_SLOTS frames).
    void InitializeDataBuffer() override;
    // Starts (non-zero) or stops the read thread, and the sink's timer with it. Stopping
    // waits until the thread has ended and ends the wait of a batch still attached; from
    // the read thread itself (a callback of a link report) it only tells it to end.
    void EnableReadThread(int bEnable) override;

    // The sink the read thread routes to; taken when the thread starts.
    void SetFrameSink(ICANFrameSink* pSink) { m_pSink = pSink; }
    ICANFrameSink* GetFrameSink() const { return m_pSink; }

    // Keeps frame as the single response and signals it: 1.
    int StoreToDataBuffer(const CByteArray& frame);
    // Installs pNew as the current batch, or with pNew null detaches pPrevious when it is
    // the current one (another batch stays attached). The batch that leaves notes the
    // answers it is still owed.
    void SetMessageQueue(CCANMessageQueue* pNew, CCANMessageQueue* pPrevious);
    // The attached batch; only for comparing, the read thread may be working in it.
    CCANMessageQueue* GetMessageQueue() const { return m_pBatch; }
    void SetExpectingResponse(int bExpecting) { m_bExpectingResponse = bExpecting; }
    int IsExpectingResponse() const { return m_bExpectingResponse; }
    int IsReadThreadRunning() const override { return m_bThreadRunning; }
    DWORD GetReadTimeout() const { return m_dwReadTimeout; }
    // Frames the read thread has routed so far (each port frame once, and once more when
    // it is handed over from the pre-cache).
    unsigned long GetFramesRouted() const { return m_nFramesRouted.load(std::memory_order_acquire); }
    CKVTQueue& GetFrameRing() { return m_frameRing; }

private:
    using Frame = std::array<BYTE, FRAME_SIZE>;

    void ReadLoop();
    // Takes the next frame from the port bytes (realigning on frame boundaries) into the
    // current frame; frame length stays 0 when no whole frame arrived this turn.
    void ReadFrame();
    // Reads the rest of one frame from the port into the aligner (at most 13 bytes less
    // those buffered, so the debug log shows each frame as read); false when the read
    // brought nothing.
    bool FillReceiveBuffer();
    // Routes the current frame (Route) and counts it.
    void RouteFrame();
    void Route();
    // Appends the current frame to the pre-cache, dropping the oldest when it is full.
    void KeepInPreCache();
    // Copies the single response into the caller's buffer: the bytes copied.
    int CopyResponse(unsigned char* pBuffer, int nSize);
    void LogFormatted(const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));

    std::atomic<int> m_bThreadRunning{0};
    std::atomic<DWORD> m_dwReadTimeout;
    const DWORD m_dwRequestTimeout;         // pacing of the batches this loop transmits for
    CKVTQueue m_frameRing;
    std::atomic<int> m_bExpectingResponse{0};
    CEvent m_evtResponse{TRUE, FALSE};
    int m_nFrameLength = 0;                 // read thread only
    CByteArray m_arrFrame;                  // read thread only
    std::mutex m_responseMutex;
    CByteArray m_arrResponse;
    std::deque<Frame> m_preCache;           // read thread only
    std::thread m_thread;
    std::mutex m_threadMutex;               // start and stop
    std::atomic<std::thread::id> m_readThreadId{};
    CEvent m_evtStop{TRUE, FALSE};
    DWORD m_dwLastReceiveTick = 0;          // read thread only
    bool m_bEverReceived = false;           // read thread only
    std::atomic<unsigned long> m_nFramesRouted{0};
    CCriticalSection m_csBatch;             // the current batch and the read thread's work in it
    std::atomic<CCANMessageQueue*> m_pBatch{nullptr};   // changed under m_csBatch
    CCANLateAnswers m_lateAnswers;          // under m_csBatch
    std::atomic<ICANFrameSink*> m_pSink{nullptr};
    ICANFrameSink* m_pThreadSink = nullptr; // the read thread's copy

    CCANFrameAligner m_aligner;             // read thread only
};
