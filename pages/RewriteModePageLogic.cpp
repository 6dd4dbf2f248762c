#include "pages/RewriteModePageLogic.h"

#include <memory>

#include "env/PathInfo.h"
#include "files/LogFileName.h"
#include "model/ModelParameter.h"
#include "model/RewriteParameterList.h"
#include "pages/CommunicationBusyScope.h"
#include "pages/PageProgress.h"
#include "pages/UpdateCB.h"
#include "protocols/ProtocolFamily.h"
#include "protocols/RewriteModeDataHandler.h"
#include "session/SessionState.h"
#include "utillib/ClassRef.h"

namespace {

// The host's texts that name and describe the two dealer entries.
constexpr int kDealerNameText = 4;
constexpr int kDealerNameDescription = 5;
constexpr int kDealerNumberText = 6;
constexpr int kDealerNumberDescription = 7;

CPageProgress Progress(const SUpdateCB* pUpdate) {
    return pUpdate ? CPageProgress(pUpdate->m_pfnCallback, pUpdate->m_pContext) : CPageProgress(nullptr, nullptr);
}

}  // namespace

CRewritePageBase::~CRewritePageBase() = default;

CRewriteModeDataHandler* CRewritePageBase::CreateDataHandler() const {
    return CProtocolFamilyTable::CreateRewriteModeDataHandler(CSessionState::Get().GetTargetProtocol());
}

void CRewritePageBase::GetLogFileName(CString& strFileName) const {
    const CString& folder = CPathInfo::GetInstance()->GetDeviceConfigurationLogFolder();
    strFileName = folder.IsEmpty() ? CString() : BuildLogFileName(folder, u"REWRITE_MODE");
}

int CRewritePageBase::Read(CRewriteTable* pTable, const SUpdateCB* pUpdate) {
    CCommunicationBusyScope busy;
    CSessionState::Get().SetErrorCode(0);
    const CPageProgress progress = Progress(pUpdate);
    const std::unique_ptr<CRewriteModeDataHandler> handler(CreateDataHandler());
    if (!handler) {
        CSessionState::Get().SetErrorCode(CSessionState::ERROR_NO_PROTOCOL);
        progress.SendCount(CRewriteModeDataHandler::PROGRESS_READ_END, 0);
        return 0;
    }
    handler->SetProgressCallback(progress.GetCallback(), progress.GetContext());
    return handler->ReadTable(pTable);
}

int CRewritePageBase::Write(CRewriteTable* pTable, const SUpdateCB* pUpdate) {
    CCommunicationBusyScope busy;
    CSessionState::Get().SetErrorCode(0);
    m_strRejection.Empty();
    const CPageProgress progress = Progress(pUpdate);
    const std::unique_ptr<CRewriteModeDataHandler> handler(CreateDataHandler());
    if (!handler) {
        CSessionState::Get().SetErrorCode(CSessionState::ERROR_NO_PROTOCOL);
        m_strRejection = u"this protocol offers no rewriting";
        progress.SendCount(CRewriteModeDataHandler::PROGRESS_WRITE_END, CRewriteModeDataHandler::RESULT_NOT_CONFIRMED);
        return CRewriteModeDataHandler::RESULT_NOT_CONFIRMED;
    }
    handler->SetProgressCallback(progress.GetCallback(), progress.GetContext());
    handler->SetCancelFlag(&m_bCancel);
    const int result = handler->WriteTable(pTable);
    m_strRejection = handler->GetRejection();
    return result;
}

template <typename Value>
void CRewritePageBase::AddSection(CRewriteTable& table, CRewriteParameterList* pSection) {
    if (!pSection) return;
    for (int i = 0; i < pSection->GetParameterCount(); ++i) table.m_arrValues.Add(new Value(pSection->GetParameter(i)));
}

template <typename Value, typename Create>
void CRewritePageBase::AddDealerEntries(CPtrArray& arrValues, Create create) {
    const CSessionState& session = CSessionState::Get();
    const struct {
        int nText, nDescription;
        const char16_t* pszValueName;
    } entries[] = {
        {kDealerNameText, kDealerNameDescription, CRewriteParameterItemValue::DEALER_NAME_VALUE},
        {kDealerNumberText, kDealerNumberDescription, CRewriteParameterItemValue::DEALER_NUMBER_VALUE},
    };
    for (const auto& entry : entries) {
        // The value holds the entry's only reference once it is made.
        CClassRef<CRewriteParameter> parameter(create(session.GetHostText(entry.nText),
                                                      session.GetHostText(entry.nDescription), HKEY_LOCAL_MACHINE,
                                                      CString(PRODUCT_REGISTRY_KEY), CString(entry.pszValueName)));
        arrValues.Add(new Value(parameter.Get()));
    }
}

void CRewriteModePageLogic::GetRewriteTable(CRewriteTable** ppTable) {
    if (!ppTable) return;
    auto* pTable = new CRewriteTable;
    GetAppRewriteParameters(pTable->m_arrValues);
    const CModelParameter* pModel = CModelParameter::GetSessionModel();
    AddSection<CRewriteParameterItemValue>(*pTable, pModel ? pModel->GetRewriteModeList() : nullptr);
    *ppTable = pTable;
}

void CRewriteModePageLogic::GetAppRewriteParameters(CPtrArray& arrValues) {
    AddDealerEntries<CRewriteParameterItemValue>(arrValues, [this](auto... args) {
        return CreateAppRewriteParameter(args...);
    });
}

CAppRewriteParameter* CRewriteModePageLogic::CreateAppRewriteParameter(CString strName, CString strDescription,
                                                                       HKEY hRoot, CString strSubKey,
                                                                       CString strValueName) {
    return new CAppRewriteParameter(strName, strDescription, hRoot, strSubKey, strValueName);
}

void CMaintenanceScheduleModePageLogic::GetMaintenanceScheduleTable(CMaintenanceScheduleTable** ppTable) {
    if (!ppTable) return;
    auto* pTable = new CMaintenanceScheduleTable;
    const CModelParameter* pModel = CModelParameter::GetSessionModel();
    AddSection<CMaintenanceScheduleParameterItemvalue>(*pTable, pModel ? pModel->GetMaintenanceScheduleList() : nullptr);
    *ppTable = pTable;
}

void CMaintenanceScheduleModePageLogic::GetAppMaintenanceScheduleParameters(CPtrArray& arrValues) {
    AddDealerEntries<CMaintenanceScheduleParameterItemvalue>(arrValues, [this](auto... args) {
        return CreateAppMaintenanceScheduleParameter(args...);
    });
}

CAppMaintenanceScheduleParameter* CMaintenanceScheduleModePageLogic::CreateAppMaintenanceScheduleParameter(
    CString strName, CString strDescription, HKEY hRoot, CString strSubKey, CString strValueName) {
    return new CAppMaintenanceScheduleParameter(strName, strDescription, hRoot, strSubKey, strValueName);
}
