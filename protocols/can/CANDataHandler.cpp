/*
 * Keeps the newest broadcast frame of each model identifier in two maps, one for DTC status and
 * one for the data list, and lets page threads wait for these frames and copy them. OnModelLoaded
 * creates empty entries. StoreAutoResponse, on the read thread, fills a known identifier's entry
 * with a copy, the tick and a new mark, then wakes waiters on m_cvStored. Readers compare marks or
 * ticks under m_storeMutex and copy out. The timer calls ClearStaleDTCFrames each turn, and the
 * batch identifier set has its own lock, so the read thread's batch lookups never wait on the
 * stores.
 */
#include "protocols/can/CANDataHandler.h"

#include <algorithm>

#include "model/ModelParameter.h"
#include "platform/Time.h"
#include "protocols/can/CANDTCList.h"
#include "protocols/can/CANDataList.h"
#include "protocols/can/CANLog.h"
#include "protocols/can/CANParameterItem.h"
#include "session/SessionState.h"

// The identification answer's identifier also carries the ECU's refusals of batch
// requests, which the batch must see.
CCANDataHandler::CCANDataHandler() { m_batchIds.insert(can::IDENTIFICATION_ANSWER_ID); }

// The timer is stopped first so its thread cannot run ClearStaleDTCFrames on a handler being
// destroyed. The global connection handler is reset only when it still points at this object, so a
// newer handler stays registered.
CCANDataHandler::~CCANDataHandler() {
    m_timer.Stop();
    if (CDataHandler::GetConnectionHandler() == this) CDataHandler::SetConnectionHandler(nullptr);
}

// Uses the session's model; a null model leaves the stores as they are.
void CCANDataHandler::OnModelLoaded() { OnModelLoaded(CModelParameter::GetSessionModel()); }

void CCANDataHandler::OnModelLoaded(CModelParameter* pModel) {
    if (!pModel) return;
    std::lock_guard<std::mutex> lock(m_storeMutex);
    const CPtrArray& lists = *pModel->GetDTCList();
    for (int l = 0; l < lists.GetSize(); ++l) {
        // Lists that are not CAN DTC lists, and children that are not CAN groups, are skipped.
        const auto* pList = dynamic_cast<const CCANDTCList*>(static_cast<CKVTXmlNode*>(lists[l]));
        if (!pList) continue;
        // try_emplace keeps an entry that already exists, with its frame and mark, and entries of
        // an earlier model stay until ClearAutoResponses.
        for (int g = 0; g < pList->GetChildCount(); ++g)
            if (const auto* pGroup = dynamic_cast<const CCANDTCGroup*>(pList->GetChildAt(g)))
                m_dtcFrames.try_emplace(pGroup->GetRecId());
    }
    // The simple diagnosis reads broadcast values the same way as the data list, so its
    // identifiers get a store too.
    for (CKVTDataList* pDataList : {pModel->GetDataList(), pModel->GetSimpleDiagnosisDataList()}) {
        auto* pList = dynamic_cast<CCANDataList*>(pDataList);
        // Only lists flagged as broadcast get entries, and rows whose parameter is not a CAN one
        // add nothing.
        if (!pList || !pList->GetBroadcast()) continue;
        CPtrArray items;
        pList->ReadDataList(items);
        for (int i = 0; i < items.GetSize(); ++i) {
            const auto* pItem = dynamic_cast<const CCANDataItem*>(static_cast<CKVTXmlNode*>(items[i]));
            if (const CCANParameterItem* pParameter = pItem ? pItem->GetCANParameterItem() : nullptr)
                m_dataListFrames.try_emplace(pParameter->m_wRecId);
        }
    }
}

// After this, until the next OnModelLoaded, no frame is stored. Every read fails, except
// WaitForDTCStatus, which returns true at once on an empty store.
void CCANDataHandler::ClearAutoResponses() {
    std::lock_guard<std::mutex> lock(m_storeMutex);
    m_dtcFrames.clear();
    m_dataListFrames.clear();
}

int CCANDataHandler::StoreAutoResponse(CByteArray& frame) {
    // Frames shorter than 13 bytes are neither stored nor counted as other traffic.
    if (frame.GetSize() < can::FRAME_SIZE) return 0;
    const WORD wId = can::FrameId(frame);
    const BYTE* pBytes = frame.GetData();
    const char* pszNote = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_storeMutex);
        SStoredFrame* pStored = nullptr;
        // The DTC store is looked up first, so an identifier found in both stores only updates its
        // DTC entry.
        if (auto it = m_dtcFrames.find(wId); it != m_dtcFrames.end()) {
            pStored = &it->second;
            pszNote = "Auto Response DTC";
        } else if (auto dl = m_dataListFrames.find(wId); dl != m_dataListFrames.end()) {
            pStored = &dl->second;
            pszNote = "Auto Response DataList";
        }
        if (pStored) {
            std::copy(pBytes, pBytes + can::FRAME_SIZE, pStored->frame.begin());
            pStored->dwTick = GetTickCount();
            // Marks start at 1, which keeps 0 free to mean that nothing was ever stored; each
            // stored frame gets a mark above every earlier one.
            pStored->mark = ++m_lastMark;
        }
    }
    if (pszNote) {
        // Notifying after the lock is dropped lets woken waiters take it at once. All waiters are
        // woken because each one waits on its own condition.
        m_cvStored.notify_all();
        can::LogText(pszNote);
        return 1;
    }
    // Only frames whose identifier is in neither store reach this line and update the tick.
    m_dwLastOtherFrameTick.store(GetTickCount(), std::memory_order_release);
    return 0;
}

int CCANDataHandler::IsMessageQueueId(CByteArray& frame) {
    // The frame must have at least three bytes before its identifier is read; shorter frames are
    // never batch answers.
    return frame.GetSize() >= 3 && IsMessageQueueId(can::FrameId(frame)) ? 1 : 0;
}

bool CCANDataHandler::IsMessageQueueId(WORD wId) const {
    std::lock_guard<std::mutex> lock(m_batchIdMutex);
    return m_batchIds.count(wId) > 0;
}

void CCANDataHandler::RegisterMessageQueueId(WORD wId) {
    std::lock_guard<std::mutex> lock(m_batchIdMutex);
    m_batchIds.insert(wId);
}

void CCANDataHandler::SetConnected(int bConnected) {
    // The flag is stored before the session is told, so code run by the connection event already
    // sees the new value.
    m_bConnected.store(bConnected, std::memory_order_release);
    CSessionState::Get().OnConnectEvent(bConnected);
}

void CCANDataHandler::EnableTimer(int bEnable) {
    if (bEnable)
        m_timer.Start();
    else
        m_timer.Stop();
}

DWORD CCANDataHandler::BroadcastWaitBound() {
    const int nMs = CSessionState::Get().GetResponseTimeout();
    // A zero or negative time-out gives 0, and with 0 the waits below only check their condition
    // once.
    return nMs > 0 ? static_cast<DWORD>(nMs) : 0;
}

CCANDataHandler::StoreMark CCANDataHandler::GetStoreMark() const {
    std::lock_guard<std::mutex> lock(m_storeMutex);
    return m_lastMark;
}

bool CCANDataHandler::WaitForDTCStatus(StoreMark since, DWORD dwBoundMs) const {
    std::unique_lock<std::mutex> lock(m_storeMutex);
    // Counts the DTC entries whose mark is above since. Example: three groups with marks 4, 7 and
    // 9, and since 6, give two heard; the wait then runs until the bound, and the result is true
    // because at least one was heard.
    const auto heard = [&] {
        return std::count_if(m_dtcFrames.begin(), m_dtcFrames.end(), [&](const auto& entry) { return entry.second.mark > since; });
    };
    m_cvStored.wait_for(lock, std::chrono::milliseconds(dwBoundMs),
                        [&] { return heard() == static_cast<std::ptrdiff_t>(m_dtcFrames.size()); });
    // With an empty store the predicate holds at once, so the method returns true without waiting.
    return m_dtcFrames.empty() || heard() > 0;
}

bool CCANDataHandler::GetDTCFrame(WORD wId, CByteArray& frame, StoreMark since) const {
    std::lock_guard<std::mutex> lock(m_storeMutex);
    const auto it = m_dtcFrames.find(wId);
    // A mark of 0 means the identifier never broadcast, so a since of 0 accepts any frame that has
    // come. A frame zeroed by the timer keeps its mark and is returned as zeros.
    if (it == m_dtcFrames.end() || it->second.mark == 0 || it->second.mark <= since) return false;
    CopyOut(it->second.frame, frame);
    return true;
}

bool CCANDataHandler::GetDataListFrame(WORD wId, CByteArray& frame) const {
    std::lock_guard<std::mutex> lock(m_storeMutex);
    const auto it = m_dataListFrames.find(wId);
    if (it == m_dataListFrames.end() || !IsFresh(it->second)) return false;
    CopyOut(it->second.frame, frame);
    return true;
}

bool CCANDataHandler::WaitForDataListFrame(WORD wId, std::chrono::steady_clock::time_point deadline,
                                           CByteArray& frame) const {
    std::unique_lock<std::mutex> lock(m_storeMutex);
    const auto it = m_dataListFrames.find(wId);
    if (it == m_dataListFrames.end()) return false;
    const SStoredFrame& stored = it->second;
    // The predicate is checked before any waiting, so a fresh frame returns at once. If the
    // deadline has already passed and no fresh frame is kept, the result is false without waiting.
    if (!m_cvStored.wait_until(lock, deadline, [&] { return IsFresh(stored); })) return false;
    CopyOut(stored.frame, frame);
    return true;
}

bool CCANDataHandler::IsFresh(const SStoredFrame& stored) {
    // The unsigned subtraction keeps the age correct when the tick count wraps around.
    return stored.mark != 0 && GetTickCount() - stored.dwTick <= BROADCAST_MAX_AGE;
}

void CCANDataHandler::ClearStaleDTCFrames() {
    std::lock_guard<std::mutex> lock(m_storeMutex);
    if (m_dtcFrames.empty()) return;
    const DWORD dwNow = GetTickCount();
    for (auto& [id, stored] : m_dtcFrames)
        if (stored.mark != 0 && dwNow - stored.dwTick > STALE_FRAME_AGE) stored.frame.fill(0);
}

int CCANDataHandler::ReestablishConnection() {
    const ReestablishConnectionFn pfn = m_pfnReestablish.load();
    // Without a function set, the link counts as not re-established and the result is 0.
    return pfn ? pfn() : 0;
}

// pContext is the handler the timer was built with.
void CCANDataHandler::OnTimer(void* pContext) { static_cast<CCANDataHandler*>(pContext)->ClearStaleDTCFrames(); }

void CCANDataHandler::CopyOut(const Frame& stored, CByteArray& frame) {
    // The output array is resized to exactly 13 bytes, whatever it held before.
    frame.SetSize(can::FRAME_SIZE);
    std::copy(stored.begin(), stored.end(), frame.GetData());
}

