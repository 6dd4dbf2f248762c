// CCANDataHandler: the connection-wide data handler of CAN (protocol 3).
//
// It keeps the newest broadcast frame of every identifier the model names: DTC status
// frames (one per DTC group) and data-list frames (one per broadcast parameter). A frame
// counts only once its broadcast has arrived: until then, and for a value frame whose last
// broadcast is older than the link-loss time, there is nothing to read. Reads wait for a
// broadcast they have not heard yet, at most BroadcastWaitBound(). A timer thread zeroes
// DTC status frames that stopped arriving. It also tells the transport which identifiers
// answer request batches (registered by the model's nodes while the model loads, and the
// identification answer's, on which the ECU also refuses requests) and passes link
// changes on to the manager's connection event.
//
// Threads: the CAN read thread stores frames and asks for batch identifiers; the timer
// thread clears stale frames; page threads read copies of frames. Both stores are
// guarded by the store lock and are only read by copying under it.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "comm/CANCommDevice.h"
#include "comm/CANFrameSink.h"
#include "platform/Collections.h"
#include "platform/Types.h"
#include "protocols/DataHandler.h"
#include "protocols/can/CANFrame.h"
#include "platform/PeriodicTimer.h"

class CModelParameter;

class CCANDataHandler : public CDataHandler, public ICANFrameSink {
public:
    static constexpr DWORD STALE_TIMER_PERIOD = 500;
    // A DTC status frame older than this at a timer turn is zeroed.
    static constexpr DWORD STALE_FRAME_AGE = 100;
    // A value frame whose last broadcast is older than this is not read: the transport
    // takes the same silence for a lost link.
    static constexpr DWORD BROADCAST_MAX_AGE = CCANCommDevice::LINK_SILENCE_MS;
    using ReestablishConnectionFn = int (*)();
    // Orders the stored frames: every frame stored gets a higher mark than all before it.
    using StoreMark = unsigned long long;

    // How long a read waits for a broadcast it has not heard yet: the catalogue's response
    // time-out (an ECU broadcasts every few tens of milliseconds).
    static DWORD BroadcastWaitBound();

    CCANDataHandler();
    // Stops the timer (waiting for its thread) and frees the stores.
    ~CCANDataHandler() override;

    // Builds the stores from the manager's model: an entry, with no frame yet, for every
    // DTC group's identifier and for every identifier of a data-list item's parameter.
    void OnModelLoaded() override;
    void OnModelLoaded(CModelParameter* pModel);
    void ClearAutoResponses() override;
    // Keeps a 13-byte frame whose identifier is in a store: 1; else notes the tick of the
    // last other frame: 0.
    int StoreAutoResponse(CByteArray& frame) override;
    int IsMessageQueueId(CByteArray& frame) override;
    // Stores the flag and calls the manager's connection event with it.
    void SetConnected(int bConnected) override;
    void EnableTimer(int bEnable) override;

    int IsConnected() const { return m_bConnected.load(std::memory_order_acquire); }
    // The mark of the newest frame stored so far.
    StoreMark GetStoreMark() const;
    // Waits at most dwBoundMs until every DTC group's status frame has come in after the
    // mark since. False when none did: an ECU that broadcasts no status, or one unplugged a
    // moment ago whose last frames are still kept. A model without DTC groups has nothing
    // to wait for (true).
    bool WaitForDTCStatus(StoreMark since, DWORD dwBoundMs) const;
    // A copy of a DTC group's status frame when one came in after the mark since (0: at
    // any time); false otherwise or for an identifier without a store entry.
    bool GetDTCFrame(WORD wId, CByteArray& frame, StoreMark since = 0) const;
    // A copy of a data-list identifier's newest broadcast when it is younger than
    // BROADCAST_MAX_AGE; false otherwise or for an identifier without a store entry.
    bool GetDataListFrame(WORD wId, CByteArray& frame) const;
    // The same, waiting until deadline for such a broadcast when none is kept.
    bool WaitForDataListFrame(WORD wId, std::chrono::steady_clock::time_point deadline, CByteArray& frame) const;
    void RegisterMessageQueueId(WORD wId);
    bool IsMessageQueueId(WORD wId) const;
    // Timer turn: zeroes the DTC frames not updated within STALE_FRAME_AGE.
    void ClearStaleDTCFrames();
    DWORD GetLastOtherFrameTick() const { return m_dwLastOtherFrameTick.load(std::memory_order_acquire); }
    bool IsTimerRunning() const { return m_timer.IsRunning(); }

    // How the handlers bring a lost link back (the manager's re-establishment); without
    // one a lost link stays lost. The result is 1 when the link is back.
    void SetReestablishConnection(ReestablishConnectionFn pfn) { m_pfnReestablish.store(pfn); }
    int ReestablishConnection();

private:
    using Frame = std::array<BYTE, can::FRAME_SIZE>;
    struct SStoredFrame {
        Frame frame{};
        DWORD dwTick = 0;     // GetTickCount() of the last broadcast
        StoreMark mark = 0;   // 0: no broadcast has arrived
    };
    static void OnTimer(void* pContext);
    static void CopyOut(const Frame& stored, CByteArray& frame);
    // A broadcast has come, and not longer than BROADCAST_MAX_AGE ago.
    static bool IsFresh(const SStoredFrame& stored);

    mutable std::mutex m_storeMutex;
    mutable std::condition_variable m_cvStored;   // a frame was stored
    std::unordered_map<WORD, SStoredFrame> m_dtcFrames;
    std::unordered_map<WORD, SStoredFrame> m_dataListFrames;
    StoreMark m_lastMark = 0;
    mutable std::mutex m_batchIdMutex;
    std::unordered_set<WORD> m_batchIds;
    std::atomic<int> m_bConnected{0};
    std::atomic<DWORD> m_dwLastOtherFrameTick{0};
    std::atomic<ReestablishConnectionFn> m_pfnReestablish{nullptr};
    CPeriodicTimer m_timer{&CCANDataHandler::OnTimer, this, STALE_TIMER_PERIOD};
};
