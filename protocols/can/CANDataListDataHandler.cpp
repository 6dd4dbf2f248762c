/*
 * Reads CAN data-list rows into value objects and fetches the page frames of the initial-setting
 * list. ReadTable takes a broadcast row's frame from the connection's CCANDataHandler and any
 * other row's frame from m_pageFrames, which only ReadPages of the same object fills. Each row's
 * parameter item decodes the raw value. ReadPages holds the session's communication lock, sends
 * one batch per identifier, and keeps an identifier's answers only when all of its pages came
 * back.
 */
#include "protocols/can/CANDataListDataHandler.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>

#include "comm/CANMessage.h"
#include "comm/CANMessageQueue.h"
#include "model/KVTDataGroup.h"
#include "model/ModelParameter.h"
#include "protocols/can/CANCommunicationLock.h"
#include "protocols/can/CANDataHandler.h"
#include "protocols/can/CANDataList.h"
#include "protocols/can/CANParameterItem.h"
#include "session/SessionState.h"
#include "values/ParameterItemValue.h"

namespace {

// A page request that tells the listener when its answer is accepted (once).
class CPageMessage : public CCANMessage {
public:
    explicit CPageMessage(IInitialSettingsPageListener* pListener) : m_pListener(pListener) {}
    int OnFrame(const CByteArray& frame) override {
        // This is read before the base call marks the message received, so the listener hears only
        // of the first accepted frame and not of repeated answers.
        const bool bFirst = !IsReceived();
        const int result = CCANMessage::OnFrame(frame);
        if (result > 0 && bFirst && m_pListener) m_pListener->OnPageReceived();
        return result;
    }

private:
    IInitialSettingsPageListener* m_pListener;
};

}  // namespace

// With no handler given, the connection's handler is used when it is a CAN one. Otherwise the
// member stays null and every read fails the connection check.
CCANDataListDataHandler::CCANDataListDataHandler(CCANDataHandler* pDataHandler, CModelParameter* pModel)
    : CDataListDataHandler(pModel),
      m_pDataHandler(pDataHandler ? pDataHandler : dynamic_cast<CCANDataHandler*>(CDataHandler::GetConnectionHandler())) {}

bool CCANDataListDataHandler::EnsureConnected() {
    if (!m_pDataHandler) return false;
    // A lost link is brought back through the handler's re-establishment function, when one is
    // set.
    return m_pDataHandler->IsConnected() || m_pDataHandler->ReestablishConnection();
}

bool CCANDataListDataHandler::GetPageFrame(WORD wRecId, int nPage, CByteArray& frame) const {
    const auto it = m_pageFrames.find({wRecId, nPage});
    if (it == m_pageFrames.end()) return false;
    frame.SetSize(can::FRAME_SIZE);
    std::copy(it->second.begin(), it->second.end(), frame.GetData());
    return true;
}

int CCANDataListDataHandler::ReadTable(CKVTDataGroup* pTable, CPtrArray& values, int bSelected) {
    CSessionState& session = CSessionState::Get();
    if (!EnsureConnected()) {
        session.SetErrorCode(-1);
        return 0;
    }
    if (!pTable) return 0;
    // A broadcast not heard yet (right after the start-up) is waited for, for the whole
    // table at most this long.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(CCANDataHandler::BroadcastWaitBound());
    // Rows beyond either the table's children or the value array are not read.
    const int nRows = std::min(pTable->GetChildCount(), values.GetSize());
    bool bAllRead = true;
    CByteArray frame;
    for (int i = 0; i < nRows; ++i) {
        const auto* pRow = dynamic_cast<const CCANDataItem*>(pTable->GetChildAt(i));
        auto* pValue = static_cast<CParameterItemValue*>(values[i]);
        CCANParameterItem* pItem = pRow ? pRow->GetCANParameterItem() : nullptr;
        if (!pItem || !pValue) continue;
        // The value is bound to its parameter before the selection check, so rows left out of the
        // read still know their item.
        pValue->SetParameterItem(pItem);
        // A row left out of a selected read keeps the value it had.
        if (bSelected && pRow->GetReadFlag() != 1) continue;
        // One deadline serves the whole table: once it has passed, a broadcast row that is not
        // already fresh fails at once. Page rows only find a frame after ReadPages ran on this
        // same object.
        const bool bFound = pRow->GetBroadcast() == 1
                                ? m_pDataHandler->WaitForDataListFrame(pItem->m_wRecId, deadline, frame)
                                : GetPageFrame(pItem->m_wRecId, pItem->m_nPageNumber, frame);
        int nRaw = 0;
        // A value whose frame did not come (or not lately) is not read; the rows that did
        // come still are.
        if (!bFound || !pItem->DecodeValue(frame, nRaw)) {
            session.SetErrorCode(-1);
            bAllRead = false;
            continue;
        }
        pValue->SetDeviceValue(nRaw, 1);
    }
    // Rows skipped for lacking a CAN parameter or a value, or left out of a selected read, do not
    // make the result 0.
    return bAllRead ? 1 : 0;
}

CKVTDataList* CCANSimpleDiagnosisDataHandler::GetDataList() {
    return m_pModel ? m_pModel->GetSimpleDiagnosisDataList() : nullptr;
}

CKVTDataList* CCANInitialSettingsDataHandler::GetDataList() {
    return m_pModel ? m_pModel->GetInitialSettingDataList() : nullptr;
}

std::vector<std::pair<WORD, std::vector<int>>> CCANInitialSettingsDataHandler::CollectPages() {
    std::vector<std::pair<WORD, std::vector<int>>> pages;
    auto* pList = dynamic_cast<CCANDataList*>(GetDataList());
    if (!pList) return pages;
    CPtrArray rows;
    pList->ReadDataList(rows);
    for (int i = 0; i < rows.GetSize(); ++i) {
        const auto* pRow = dynamic_cast<const CCANDataItem*>(static_cast<CKVTXmlNode*>(rows[i]));
        const CCANParameterItem* pItem = pRow ? pRow->GetCANParameterItem() : nullptr;
        if (!pItem) continue;
        // The linear search keeps first-seen order. Example: rows (0x7B2, page 1), (0x7B3, page
        // 1), (0x7B2, page 2) and (0x7B2, page 1) give [(0x7B2, [1, 2]), (0x7B3, [1])], and
        // GetProgressRange returns 3.
        auto it = std::find_if(pages.begin(), pages.end(), [&](const auto& entry) { return entry.first == pItem->m_wRecId; });
        if (it == pages.end()) it = pages.insert(pages.end(), {pItem->m_wRecId, {}});
        if (std::find(it->second.begin(), it->second.end(), pItem->m_nPageNumber) == it->second.end())
            it->second.push_back(pItem->m_nPageNumber);
    }
    return pages;
}

int CCANInitialSettingsDataHandler::GetProgressRange() {
    int nTotal = 0;
    for (const auto& entry : CollectPages()) nTotal += static_cast<int>(entry.second.size());
    return nTotal;
}

void CCANInitialSettingsDataHandler::ReadPages() {
    // Pages of an earlier read are not this read's answers.
    m_pageFrames.clear();
    CSessionState& session = CSessionState::Get();
    CTimedCriticalSection& lock = session.GetCommunicationLock();
    // The session's communication lock is held for the whole fetch and released on every return
    // after it was taken.
    if (!lock.Lock(kCANBatchLockTimeoutMs)) {
        session.SetErrorCode(-1);
        return;
    }
    if (!EnsureConnected()) {
        session.SetErrorCode(-1);
        lock.Unlock();
        return;
    }
    const auto pages = CollectPages();
    int nTotal = 0;
    for (const auto& entry : pages) nTotal += static_cast<int>(entry.second.size());
    // The page total travels as the pointer-sized context argument of progress step 5.
    Progress(5, reinterpret_cast<void*>(static_cast<intptr_t>(nTotal)));

    // The listener is loaded once, so one set during the read takes effect only on the next read.
    IInitialSettingsPageListener* pListener = m_pListener.load();
    for (const auto& [wRecId, pageNumbers] : pages) {
        // The messages outlive the batch, which ends with the block below, so their responses can
        // still be read after the queue is gone. asked holds each message's page at the same
        // index.
        std::vector<std::unique_ptr<CPageMessage>> messages;
        std::vector<int> asked;
        {
            CCANMessageQueue batch(u"InitialSettings");
            for (int nPage : pageNumbers) {
                // A page that does not fit the request's byte is a model fault: not asked.
                if (nPage < 0 || nPage > 0xFF) continue;
                CByteArray request;
                can::FormatRequest(request, wRecId, can::COMMAND_INITIAL_SETTING_PAGE, can::SELECTOR_INITIAL_SETTING_PAGE,
                                   static_cast<BYTE>(nPage));
                messages.push_back(std::make_unique<CPageMessage>(pListener));
                messages.back()->SetRequest(request);
                messages.back()->SetMatcher(&can::MatchPageAnswer);
                batch.AddMessage(messages.back().get());
                asked.push_back(nPage);
            }
            // An identifier with no page in the byte range sends nothing.
            if (messages.empty()) continue;
            batch.SendAll();
            batch.WaitReceivedAll();
        }
        const bool bAll = std::all_of(messages.begin(), messages.end(), [](const auto& m) { return m->IsReceived() != 0; });
        // A single missing answer drops all pages of this identifier and sets the error; the next
        // identifier is still asked.
        if (!bAll) {
            session.SetErrorCode(-1);
            continue;
        }
        for (size_t i = 0; i < messages.size(); ++i) {
            CByteArray answer;
            messages[i]->GetResponse(answer);
            // Answers shorter than 13 bytes are not stored, so the rows of that page later fail in
            // ReadTable.
            if (answer.GetSize() < can::FRAME_SIZE) continue;
            Frame& stored = m_pageFrames[{wRecId, asked[i]}];
            std::copy(answer.GetData(), answer.GetData() + can::FRAME_SIZE, stored.begin());
        }
    }
    lock.Unlock();
}
