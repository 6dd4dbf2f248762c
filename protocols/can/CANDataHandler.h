// CCANDataHandler: the connection-wide data handler of CAN (protocol 3).
//
// It keeps the newest broadcast frame of every identifier the model names: DTC status
// frames (one per DTC group) and data-list frames (one per broadcast parameter). A timer
// thread zeroes DTC status frames that stopped arriving, so a DTC whose status frame is
// no longer broadcast disappears within about 0.6 s. It also tells the transport which
// identifiers answer request batches (registered by the model's nodes while the model
// loads) and passes link changes on to the manager's connection event.
//
// Threads: the CAN read thread stores frames and asks for batch identifiers; the timer
// thread clears stale frames; page threads read copies of frames. Both stores are
// guarded by the store lock and are only read by copying under it.
#pragma once

#include <array>
#include <atomic>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "comm/CANFrameSink.h"
#include "platform/Collections.h"
#include "platform/Sync.h"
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
    using ReestablishConnectionFn = int (*)();

    CCANDataHandler();
    // Stops the timer (waiting for its thread) and frees the stores.
    ~CCANDataHandler() override;

    // Builds the stores from the manager's model: a zero frame for every DTC group's
    // identifier and for every identifier of a data-list item's parameter.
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
    // Waits at most dwTimeoutMs until a DTC status frame has come in since the model was
    // loaded: right after a start-up the first broadcasts may still be on their way, and
    // a status not heard yet is no status without DTCs. True once one has come in.
    bool WaitForDTCStatus(DWORD dwTimeoutMs) { return m_evtDTCStatusHeard.Wait(dwTimeoutMs); }
    // Copies of the kept frames: false when the identifier has no store entry.
    bool GetDTCFrame(WORD wId, CByteArray& frame) const;
    bool GetDataListFrame(WORD wId, CByteArray& frame) const;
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
    struct SDTCFrame {
        Frame frame{};
        DWORD dwTick = 0;
    };
    static void OnTimer(void* pContext);
    static void CopyOut(const Frame& stored, CByteArray& frame);

    mutable std::mutex m_storeMutex;
    std::unordered_map<WORD, SDTCFrame> m_dtcFrames;
    std::unordered_map<WORD, Frame> m_dataListFrames;
    mutable std::mutex m_batchIdMutex;
    std::unordered_set<WORD> m_batchIds;
    std::atomic<int> m_bConnected{0};
    CEvent m_evtDTCStatusHeard{TRUE, FALSE};   // manual reset: set by the first DTC frame stored
    std::atomic<DWORD> m_dwLastOtherFrameTick{0};
    std::atomic<ReestablishConnectionFn> m_pfnReestablish{nullptr};
    CPeriodicTimer m_timer{&CCANDataHandler::OnTimer, this, STALE_TIMER_PERIOD};
};
