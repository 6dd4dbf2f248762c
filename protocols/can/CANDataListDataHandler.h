// CCANDataListDataHandler: reads data-list values out of CAN frames. A row whose list is
// broadcast reads the newest broadcast frame of its parameter's identifier (kept by the
// connection's CAN data handler), waiting for one it has not heard yet; any other row
// reads the page frame that was asked for (ReadPages of the initial-settings handler
// fills them). A row whose frame never came, whose last broadcast is older than the
// link-loss time, or whose field the model places outside the frame is not read: the
// read goes on with the other rows and fails with error code -1.
//
// CCANInitialSettingsDataHandler serves the initial-setting list: ReadPages asks the ECU
// for every page the list's rows need (one request batch "InitialSettings" per
// identifier) and tells a page listener of each answered page. Only the pages of the
// latest ReadPages are kept.
#pragma once

#include <array>
#include <atomic>
#include <map>
#include <utility>
#include <vector>

#include "platform/Collections.h"
#include "platform/Types.h"
#include "protocols/DataListDataHandler.h"
#include "protocols/can/CANFrame.h"

class CCANDataHandler;

class CCANDataListDataHandler : public CDataListDataHandler {
public:
    // The connection's CAN data handler and the manager's model when none are given.
    explicit CCANDataListDataHandler(CCANDataHandler* pDataHandler = nullptr, CModelParameter* pModel = nullptr);

    int ReadTable(CKVTDataGroup* pTable, CPtrArray& values, int bSelected) override;

    // A copy of the page frame of (identifier, page): false when it was not fetched.
    bool GetPageFrame(WORD wRecId, int nPage, CByteArray& frame) const;

protected:
    using Frame = std::array<BYTE, can::FRAME_SIZE>;
    bool EnsureConnected();

    CCANDataHandler* m_pDataHandler;
    std::map<std::pair<WORD, int>, Frame> m_pageFrames;   // (Rec_ID, PageNumber) -> answer
};

// The simple diagnosis (idle health check) reads its broadcast values the same way.
class CCANSimpleDiagnosisDataHandler : public CCANDataListDataHandler {
public:
    using CCANDataListDataHandler::CCANDataListDataHandler;
    // The simple diagnosis list of the model.
    CKVTDataList* GetDataList() override;
};

// Told of every initial-setting page as its answer arrives. Called on the CAN read
// thread: keep it short and thread-safe (for example post a message to a window).
class IInitialSettingsPageListener {
public:
    virtual ~IInitialSettingsPageListener() = default;
    virtual void OnPageReceived() = 0;
};

class CCANInitialSettingsDataHandler : public CCANDataListDataHandler {
public:
    using CCANDataListDataHandler::CCANDataListDataHandler;

    // The initial-setting data list of the model.
    CKVTDataList* GetDataList() override;
    // Progress: (5, number of pages, context) before the requests. Pages of an
    // identifier are kept only when all of that identifier's pages were answered; when
    // some were not, error code -1.
    void ReadPages() override;
    // The number of distinct (identifier, page) pairs of the list.
    int GetProgressRange() override;

    void SetPageListener(IInitialSettingsPageListener* pListener) { m_pListener.store(pListener); }

private:
    // Distinct identifiers in first-seen order, each with its distinct pages.
    std::vector<std::pair<WORD, std::vector<int>>> CollectPages();

    std::atomic<IInitialSettingsPageListener*> m_pListener{nullptr};
};
