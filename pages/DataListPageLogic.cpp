/*
 * Implements the live side of the data-list page: creating and keeping the protocol's data-list
 * handler, building tables from the model's list, reading them and resetting the ECM.
 * GetDataListHandler creates the handler on first use and keeps it until ClearDataListCache or
 * destruction. Every use of it happens under m_cacheLock. ReadTables and ECMReset set the
 * session's busy flag and clear the error code before taking the lock, and clear the busy flag
 * after releasing it. BeginRefresh opens the set of groups read in one refresh, and ReadTables
 * uses that set to decide when the handler must start a refresh of its own.
 */
#include "pages/DataListPageLogic.h"

#include "comm/DeviceManager.h"
#include "files/CSVWriter.h"
#include "model/KVTDataGroup.h"
#include "model/KVTDataItem.h"
#include "model/KVTDataList.h"
#include "model/ModelParameter.h"
#include "protocols/DataListDataHandler.h"
#include "protocols/ProtocolFamily.h"
#include "session/SessionState.h"

const char16_t* const CDataListPageLogic::DATALIST_TAB_NAME = u"DATA LIST";
const char16_t* const CDataListPageLogic::SIMPLEDIAGNOSIS_TAB_NAME = u"SIMPLE DIAGNOSIS";
const char16_t* const CDataListPageLogic::INITIALSETTING_TAB_NAME = u"INITIAL SETTING";

CDataListPageLogic::CDLParameterItemValue::CDLParameterItemValue(const CDLParameterItemValue& other)
    : CParameterItemValue(other), m_pDataItem(other.m_pDataItem) {}

CDataListPageLogic::CDLParameterItemValue& CDataListPageLogic::CDLParameterItemValue::operator=(
    const CDLParameterItemValue& other) {
    CParameterItemValue::operator=(other);
    // After the assignment both values hold a reference on the same data-list row.
    m_pDataItem = other.m_pDataItem;
    return *this;
}

// Out of line: the holder of the data item needs the complete class.
CDataListPageLogic::CDLParameterItemValue::CDLParameterItemValue() = default;
CDataListPageLogic::CDLParameterItemValue::~CDLParameterItemValue() = default;

void CDataListPageLogic::CDLParameterItemValue::SetDataItem(CKVTDataItem* pItem) {
    m_pDataItem.Reset(pItem);
}

// The values are deleted through the base pointer, which also covers COfflineValue entries because
// the destructor is virtual.
CDataListPageLogic::STable::~STable() {
    for (void* pValue : m_arrValues) delete static_cast<CParameterItemValue*>(pValue);
}

void CDataListPageLogic::STable::SetTable(CKVTDataGroup* pGroup) {
    m_table.Reset(pGroup);
}

// Out of line: the members' holders need the complete classes.
CDataListPageLogic::CDataListPageLogic() = default;

// The log is closed first, then the handler is deleted under the lock, so a read in progress on
// another thread finishes before either goes away.
CDataListPageLogic::~CDataListPageLogic() {
    EndLog();
    ClearDataListCache();
}

int CDataListPageLogic::GetKind() const {
    return CDataListDataHandler::KIND_DATA_LIST;
}

CDataListDataHandler* CDataListPageLogic::CreateDataHandler() const {
    return CreateHandlerOfKind(u"Data List");
}

// The device manager is told the screen name before the handler is made. A set model supplies the
// protocol, otherwise the session's target protocol does. GetKind is virtual, so a derived page
// gets a handler for its own list.
CDataListDataHandler* CDataListPageLogic::CreateHandlerOfKind(const char16_t* pszScreen) const {
    CDeviceManager::GetInstance()->SetActivScreen(pszScreen);
    CModelParameter* pModel = m_pModelParameter.Get();
    const int nProtocol = pModel ? pModel->GetTargetProtocol() : CSessionState::Get().GetTargetProtocol();
    return CProtocolFamilyTable::CreateDataListDataHandler(nProtocol, GetKind(), pModel);
}

CDataListDataHandler* CDataListPageLogic::GetDataListHandler() {
    CScopedLock lock(m_cacheLock);
    if (!m_pDataHandler) m_pDataHandler.reset(CreateDataHandler());
    return m_pDataHandler.get();
}

void CDataListPageLogic::ClearDataListCache() {
    CScopedLock lock(m_cacheLock);
    m_pDataHandler.reset();
}

CModelParameter* CDataListPageLogic::GetModel() const {
    // Without a model of its own, the page uses the session's model.
    return m_pModelParameter.Get() ? m_pModelParameter.Get() : CModelParameter::GetSessionModel();
}

CKVTDataList* CDataListPageLogic::GetPageDataList(CModelParameter* pModel) const {
    if (!pModel) return nullptr;
    switch (GetKind()) {
    case CDataListDataHandler::KIND_SIMPLE_DIAGNOSIS: return pModel->GetSimpleDiagnosisDataList();
    case CDataListDataHandler::KIND_INITIAL_SETTINGS: return pModel->GetInitialSettingDataList();
    default: return pModel->GetDataList();
    }
}

int CDataListPageLogic::GetTableList(CPtrArray& tables, int bOffline, int bCreateValues) {
    const CKVTDataList* pList = GetPageDataList(GetModel());
    if (!pList) return 0;
    int nTables = 0;
    // Children that are not groups are skipped and not counted; for example, a list of three
    // children with one non-group yields 2 tables.
    for (int g = 0; g < pList->GetChildCount(); ++g) {
        auto* pGroup = dynamic_cast<CKVTDataGroup*>(pList->GetChildAt(g));
        if (!pGroup) continue;
        auto* pTable = new STable;
        pTable->SetTable(pGroup);
        for (int i = 0; bCreateValues && i < pGroup->GetChildCount(); ++i) {
            auto* pItem = dynamic_cast<CKVTDataItem*>(pGroup->GetChildAt(i));
            if (!pItem) continue;
            // Every created row is marked for reading, so a ReadTables with non-zero nArg asks for
            // all of them until the host clears some flags.
            pItem->SetReadFlag(1);
            CDLParameterItemValue* pValue = bOffline ? new COfflineValue : new CDLParameterItemValue;
            pValue->SetParameterItem(pItem->GetParameterItem());
            pValue->SetDataItem(pItem);
            pTable->m_arrValues.Add(pValue);
        }
        tables.Add(pTable);
        ++nTables;
    }
    return nTables;
}

int CDataListPageLogic::ReadTables(STable* pTable, int nArg) {
    CSessionState& session = CSessionState::Get();
    session.SetCommunicationBusy(1);
    session.SetErrorCode(0);
    int nResult = 0;
    {
        CScopedLock lock(m_cacheLock);
        CDataListDataHandler* pHandler = GetDataListHandler();
        if (!pHandler) {
            session.SetErrorCode(CSessionState::ERROR_NO_PROTOCOL);
        } else if (pTable && pTable->GetTable()) {
            // Answers kept by the handler serve only the tables of the refresh the host
            // began; a table read a second time, or without a begun refresh, asks anew.
            const void* pGroup = pTable->GetTable();
            // Trace: BeginRefresh opens an empty set. Reading group A inserts A and B inserts B,
            // with no new handler refresh. Reading A again fails the insert, so the handler starts
            // a refresh and the set becomes {A}. Without a set, every call starts one.
            if (!m_tablesOfRefresh || !m_tablesOfRefresh->insert(pGroup).second) {
                pHandler->BeginRefresh();
                if (m_tablesOfRefresh) *m_tablesOfRefresh = {pGroup};
            }
            // A row the ECU does not answer this time must not show what an earlier
            // refresh read.
            for (void* pValue : pTable->m_arrValues)
                if (IsAskedFor(pValue, nArg)) static_cast<CParameterItemValue*>(pValue)->SetUnread();
            // The time stamp goes first: a read the process does not live to finish leaves
            // it without values, which the log's reader takes as a read of nothing.
            if (m_pLogWriter) WriteRefreshStart(*pTable);
            nResult = pHandler->ReadTable(pTable->GetTable(), pTable->m_arrValues, nArg);
            // Only a missing code is replaced, so a code the handler set itself (for example -1 or
            // 7) is kept.
            if (CountUnread(*pTable, nArg) > 0 && session.GetErrorCode() == 0)
                session.SetErrorCode(CSessionState::ERROR_VALUES_UNREAD);
            if (m_pLogWriter)
                for (void* pValue : pTable->m_arrValues)
                    WriteParamValue(static_cast<CParameterItemValue*>(pValue), *m_pLogWriter);
        }
    }
    session.SetCommunicationBusy(0);
    return nResult;
}

void CDataListPageLogic::BeginRefresh() {
    CScopedLock lock(m_cacheLock);
    // Emplacing replaces any earlier set with an empty one; an existing handler also starts a new
    // refresh.
    m_tablesOfRefresh.emplace();
    if (m_pDataHandler) m_pDataHandler->BeginRefresh();
}

bool CDataListPageLogic::IsAskedFor(void* pEntry, int nArg) {
    const auto* pValue = static_cast<CDLParameterItemValue*>(pEntry);
    // A row without a parameter has nothing to ask for.
    if (!pValue || !pValue->GetParameterItem()) return false;
    // With nArg 0 every row that has a parameter is asked for; otherwise only rows whose read flag
    // is 1.
    if (!nArg) return true;
    const CKVTDataItem* pRow = pValue->GetDataItem();
    return pRow && pRow->GetReadFlag() == 1;
}

int CDataListPageLogic::CountUnread(const STable& table, int nArg) {
    int nUnread = 0;
    for (void* pValue : table.m_arrValues)
        if (IsAskedFor(pValue, nArg) && !static_cast<CParameterItemValue*>(pValue)->IsRead()) ++nUnread;
    return nUnread;
}

bool CDataListPageLogic::HasECMReset() {
    CScopedLock lock(m_cacheLock);
    // This creates the handler if none is kept yet, so asking may cost a handler creation.
    const CDataListDataHandler* pHandler = GetDataListHandler();
    return pHandler && pHandler->HasECMReset();
}

int CDataListPageLogic::ECMReset() {
    CSessionState& session = CSessionState::Get();
    session.SetCommunicationBusy(1);
    session.SetErrorCode(0);
    int nResult = 0;
    {
        CScopedLock lock(m_cacheLock);
        if (CDataListDataHandler* pHandler = GetDataListHandler())
            nResult = pHandler->ResetECM();
        else
            session.SetErrorCode(CSessionState::ERROR_NO_PROTOCOL);
    }
    session.SetCommunicationBusy(0);
    return nResult;
}
