// CFramedDataListDataHandler: data-list values of a length-framed ECU. Each row's value
// lies in the answer to its parameter's request (70 05 CC PPID); answers are kept per
// request, so rows that share a PPID cost one request. The kept answers live until the
// page starts its next refresh (BeginRefresh) or the handler goes, so a refresh shows
// what the ECU says then.
//
// CFramedSimpleDiagnosisDataHandler and CFramedInitialSettingsDataHandler read the simple
// diagnosis list and the initial-setting data list the same way: their rows ask with the
// same request. The initial settings need nothing fetched before the tables are read.
#pragma once

#include "platform/Types.h"
#include "protocols/DataListDataHandler.h"
#include "protocols/lengthframed/FramedExchange.h"
#include "protocols/lengthframed/FramedParameterCache.h"

class CFramedCommandItem;
class CFramedDataItem;

class CFramedDataListDataHandler : public CDataListDataHandler {
public:
    using CDataListDataHandler::CDataListDataHandler;

    // Reads the rows' values (all, or with bSelected those whose read flag is 1; the
    // others keep theirs): 1; 0 when a value could not be read (error code -1), which
    // ends the table. Reports (6, 1) at the end when a callback is set.
    int ReadTable(CKVTDataGroup* pTable, CPtrArray& values, int bSelected) override;
    // Sends the history list's second clear command (ECM reset) until the ECU is done:
    // 1, or -1.
    int ResetECM() override;
    bool HasECMReset() const override { return ResetCommand() != nullptr; }
    void BeginRefresh() override { m_answers.Clear(); }

    // How long ResetECM waits for a busy ECU.
    void SetBusyLimit(DWORD dwLimitMs) { m_dwBusyLimitMs = dwLimitMs; }

private:
    // The history list's second clear command, which resets the ECM; null without one.
    static CFramedCommandItem* ResetCommand();

    // The raw value of a row; -1 with error code -1 when it could not be read.
    long long RawValue(const CFramedDataItem& row);

    CFramedParameterCache m_answers;
    DWORD m_dwBusyLimitMs = framed::DEFAULT_BUSY_LIMIT_MS;
};

class CFramedSimpleDiagnosisDataHandler : public CFramedDataListDataHandler {
public:
    using CFramedDataListDataHandler::CFramedDataListDataHandler;
    // The simple diagnosis list of the model.
    CKVTDataList* GetDataList() override;
};

class CFramedInitialSettingsDataHandler : public CFramedDataListDataHandler {
public:
    using CFramedDataListDataHandler::CFramedDataListDataHandler;
    // The initial-setting data list of the model.
    CKVTDataList* GetDataList() override;
};
