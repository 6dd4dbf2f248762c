/*
 * Reads data-list tables row by row: each row's length-framed value is read through the answer
 * cache m_answers, and the raw number becomes the device value of the value object at the same
 * index. ResetECM finds the session model's history list, takes its second clear command and runs
 * it as a busy command. The two derived handlers differ only in which of the model's lists they
 * return.
 */
#include "protocols/lengthframed/FramedDataListDataHandler.h"

#include <algorithm>

#include "model/KVTDataGroup.h"
#include "model/ModelParameter.h"
#include "protocols/lengthframed/FramedDataList.h"
#include "protocols/lengthframed/FramedHistoryList.h"
#include "protocols/lengthframed/FramedParameterItem.h"
#include "session/SessionState.h"
#include "values/ParameterItemValue.h"

namespace {

}  // namespace

long long CFramedDataListDataHandler::RawValue(const CFramedDataItem& row) {
    const CFramedValue* pValue = row.GetValue();
    if (!pValue) {
        // A row without a length-framed value counts as a failed read, so ReadTable stops the
        // table.
        CSessionState::Get().SetErrorCode(-1);
        return -1;
    }
    return m_answers.Read(*pValue);
}

int CFramedDataListDataHandler::ReadTable(CKVTDataGroup* pTable, CPtrArray& values, int bSelected) {
    CSessionState::Get().SetErrorCode(0);
    if (!pTable) return 0;
    // Rows beyond the value slots, or slots beyond the rows, are ignored: 10 rows with 8 values
    // read only rows 0 to 7.
    const int nRows = std::min(pTable->GetChildCount(), values.GetSize());
    int result = 1;
    for (int i = 0; i < nRows; ++i) {
        const auto* pRow = dynamic_cast<const CFramedDataItem*>(pTable->GetChildAt(i));
        auto* pValue = static_cast<CParameterItemValue*>(values[i]);
        if (!pRow || !pValue || !pRow->GetParameterItem()) continue;
        // The parameter item is attached before the selection check, so skipped rows still carry
        // it.
        pValue->SetParameterItem(pRow->GetParameterItem());
        // A row left out of a selected read keeps the value it had.
        if (bSelected && pRow->GetReadFlag() != 1) continue;
        const long long raw = RawValue(*pRow);
        // A failed read ends the table; values already set for earlier rows stay.
        if (raw < 0) {
            result = 0;
            break;
        }
        pValue->SetDeviceValue(static_cast<int>(raw), 1);
    }
    // Reported whether the table succeeded or failed.
    Progress(6, reinterpret_cast<void*>(1));
    return result;
}

CFramedCommandItem* CFramedDataListDataHandler::ResetCommand() {
    const CModelParameter* pModel = CModelParameter::GetSessionModel();
    const auto* pList = pModel ? dynamic_cast<const CFramedHistoryList*>(pModel->GetHistoryList()) : nullptr;
    CFramedClearCommandList* pCommands = pList ? pList->GetClearCommandList() : nullptr;
    // Index 1 is the second command; a list with fewer than two commands gives null.
    return pCommands ? pCommands->GetCommand(1) : nullptr;
}

int CFramedDataListDataHandler::ResetECM() {
    CSessionState::Get().SetErrorCode(0);
    CFramedCommandItem* pReset = ResetCommand();
    if (!pReset) {
        CSessionState::Get().SetErrorCode(-1);
        return -1;
    }
    return framed::RunBusyCommand(*pReset, m_dwBusyLimitMs);
}

CKVTDataList* CFramedSimpleDiagnosisDataHandler::GetDataList() {
    return m_pModel ? m_pModel->GetSimpleDiagnosisDataList() : nullptr;
}

CKVTDataList* CFramedInitialSettingsDataHandler::GetDataList() {
    return m_pModel ? m_pModel->GetInitialSettingDataList() : nullptr;
}
