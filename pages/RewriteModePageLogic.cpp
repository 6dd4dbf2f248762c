/*
 * Implements the reading, writing and table building that the rewrite-mode and
 * maintenance-schedule pages share. Read and Write each make a fresh handler for the session's
 * target protocol, hold the communication-busy scope and clear the error code first. Read notes
 * every entry's text in m_pReadTexts, which becomes the "Before" of the next write's log. Write
 * opens the log before it asks for a handler and passes the handler's progress through
 * SWriteWatch, so each entry is logged before the host hears of it. It then closes the log with a
 * reason for the entries it did not reach.
 */
#include "pages/RewriteModePageLogic.h"

#include <memory>

#include "env/PathInfo.h"
#include "files/LogFileName.h"
#include "model/ModelParameter.h"
#include "model/RewriteParameterList.h"
#include "pages/CommunicationBusyScope.h"
#include "pages/PageProgress.h"
#include "pages/RewriteModeLog.h"
#include "pages/UpdateCB.h"
#include "platform/FileSystem.h"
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

// A null pUpdate gives a progress object without a callback, whose sends do nothing.
CPageProgress Progress(const SUpdateCB* pUpdate) {
    return pUpdate ? CPageProgress(pUpdate->m_pfnCallback, pUpdate->m_pContext) : CPageProgress(nullptr, nullptr);
}

// Between the handler and the host while a table is written: each entry's row is logged
// as soon as the handler reports its result, then the host hears of it.
struct SWriteWatch {
    CPageProgress host;
    const CRewriteModeDataHandler* pHandler;
    CRewriteModeLog* pLog;
    CRewriteReadTexts* pReadTexts;

    // On an item result the newest outcome, the last one in the handler's list, is logged. Every
    // code, that one included, is then passed on to the host unchanged.
    static void Callback(int nCode, void* pData, void* pContext) {
        auto* self = static_cast<SWriteWatch*>(pContext);
        if (nCode == CRewriteModeDataHandler::PROGRESS_ITEM_RESULT && self->pLog &&
            !self->pHandler->GetOutcomes().empty())
            self->pLog->WriteEntry(self->pHandler->GetOutcomes().back(), *self->pReadTexts);
        self->host.Send(nCode, pData);
    }
};

// The Result text of the entries a write did not reach.
CString NotWritten(int nCombined, const CString& strRejection) {
    // A rejection text takes precedence, then the cancelled bit of the combined result; for
    // example, a result with RESULT_CANCELLED set and no rejection gives "not written
    // (cancelled)".
    if (!strRejection.IsEmpty()) return u"not written: " + strRejection;
    if (nCombined & CRewriteModeDataHandler::RESULT_CANCELLED) return u"not written (cancelled)";
    return u"not written (no answer from the ECU)";
}

}  // namespace

// The read texts live as long as the page, so one read serves as "Before" for later writes.
CRewritePageBase::CRewritePageBase() : m_pReadTexts(std::make_unique<CRewriteReadTexts>()) {}

CRewritePageBase::~CRewritePageBase() = default;

CRewriteModeDataHandler* CRewritePageBase::CreateDataHandler() const {
    return CProtocolFamilyTable::CreateRewriteModeDataHandler(CSessionState::Get().GetTargetProtocol());
}

void CRewritePageBase::GetLogFileName(CString& strFileName) const {
    const CString& folder = CPathInfo::GetInstance()->GetDeviceConfigurationLogFolder();
    // An empty folder gives an empty name rather than a path without a folder.
    strFileName = folder.IsEmpty() ? CString() : BuildLogFileName(folder, u"REWRITE_MODE");
}

int CRewritePageBase::Read(CRewriteTable* pTable, const SUpdateCB* pUpdate) {
    CCommunicationBusyScope busy;
    CSessionState::Get().SetErrorCode(0);
    const CPageProgress progress = Progress(pUpdate);
    const std::unique_ptr<CRewriteModeDataHandler> handler(CreateDataHandler());
    if (!handler) {
        CSessionState::Get().SetErrorCode(CSessionState::ERROR_NO_PROTOCOL);
        // The end code is still sent, with 0, so a host waiting for it is not left waiting.
        progress.SendCount(CRewriteModeDataHandler::PROGRESS_READ_END, 0);
        return 0;
    }
    // A read is not logged, so the host's callback goes straight to the handler.
    handler->SetProgressCallback(progress.GetCallback(), progress.GetContext());
    const int nRead = handler->ReadTable(pTable);
    // The texts are noted even when the read stopped early.
    if (pTable) m_pReadTexts->NoteTable(*pTable);
    return nRead;
}

std::unique_ptr<CRewriteModeLog> CRewritePageBase::StartLog(CRewriteTable* pTable) {
    // Clearing these makes the getters describe only this write, even when it logs nothing.
    m_strLastLogFile.Empty();
    m_bLogFailed = 0;
    if (!pTable || pTable->GetSize() == 0) return nullptr;   // nothing to write, nothing to log
    // The log is built before anything is written, so its "Before" and "Requested" texts show the
    // state ahead of the write.
    auto log = std::make_unique<CRewriteModeLog>(*pTable, *m_pReadTexts);
    const CString& folder = CPathInfo::GetInstance()->GetDeviceConfigurationLogFolder();
    if (!folder.IsEmpty()) CreateFolder(folder);
    const auto makeName = [this] {
        CString name;
        GetLogFileName(name);
        return name;
    };
    // Names come from GetLogFileName, and each is tried with log->Create. If no log can be made,
    // the failure is recorded and the write still goes ahead without a log.
    if (!CreateUnusedLog(m_strLastLogFile, makeName, [&](const CString& name) { return log->Create(name); })) {
        m_bLogFailed = 1;
        return nullptr;
    }
    return log;
}

int CRewritePageBase::Write(CRewriteTable* pTable, const SUpdateCB* pUpdate) {
    CCommunicationBusyScope busy;
    CSessionState::Get().SetErrorCode(0);
    m_strRejection.Empty();
    m_lastOutcomes.clear();
    const CPageProgress progress = Progress(pUpdate);
    // Starting the log first means that even a missing handler leaves a log listing every entry as
    // not written.
    const std::unique_ptr<CRewriteModeLog> log = StartLog(pTable);
    const std::unique_ptr<CRewriteModeDataHandler> handler(CreateDataHandler());
    if (!handler) {
        CSessionState::Get().SetErrorCode(CSessionState::ERROR_NO_PROTOCOL);
        m_strRejection = u"this protocol offers no rewriting";
        // With the rejection set, every entry's Result reads "not written: this protocol offers no
        // rewriting".
        if (log) log->Finish(NotWritten(CRewriteModeDataHandler::RESULT_NOT_CONFIRMED, m_strRejection));
        progress.SendCount(CRewriteModeDataHandler::PROGRESS_WRITE_END, CRewriteModeDataHandler::RESULT_NOT_CONFIRMED);
        return CRewriteModeDataHandler::RESULT_NOT_CONFIRMED;
    }
    // The watch lives on this stack frame, for the duration of WriteTable.
    SWriteWatch watch{progress, handler.get(), log.get(), m_pReadTexts.get()};
    handler->SetProgressCallback(&SWriteWatch::Callback, &watch);
    // The handler reads the page's atomic flag, so another thread can cancel through
    // SetCancelWriteOperationFlag.
    handler->SetCancelFlag(&m_bCancel);
    const int result = handler->WriteTable(pTable);
    // The rejection and outcomes are copied here because the handler is destroyed when Write
    // returns.
    m_strRejection = handler->GetRejection();
    m_lastOutcomes = handler->GetOutcomes();
    if (log) log->Finish(NotWritten(result, m_strRejection));
    return result;
}

template <typename Value>
void CRewritePageBase::AddSection(CRewriteTable& table, CRewriteParameterList* pSection) {
    if (!pSection) return;
    // A null section appends nothing; otherwise there is one value per parameter, in section
    // order.
    for (int i = 0; i < pSection->GetParameterCount(); ++i) table.m_arrValues.Add(new Value(pSection->GetParameter(i)));
}

template <typename Value, typename Create>
void CRewritePageBase::AddDealerEntries(CPtrArray& arrValues, Create create) {
    const CSessionState& session = CSessionState::Get();
    // The name entry comes before the number entry, and both share the product's registry key
    // under HKEY_LOCAL_MACHINE.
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

// A null ppTable allocates nothing; without a session model the table holds only the two dealer
// entries.
void CRewriteModePageLogic::GetRewriteTable(CRewriteTable** ppTable) {
    if (!ppTable) return;
    auto* pTable = new CRewriteTable;
    GetAppRewriteParameters(pTable->m_arrValues);
    const CModelParameter* pModel = CModelParameter::GetSessionModel();
    AddSection<CRewriteParameterItemValue>(*pTable, pModel ? pModel->GetRewriteModeList() : nullptr);
    *ppTable = pTable;
}

void CRewriteModePageLogic::GetAppRewriteParameters(CPtrArray& arrValues) {
    // The generic lambda passes the five arguments on to the page's own factory.
    AddDealerEntries<CRewriteParameterItemValue>(arrValues, [this](auto... args) {
        return CreateAppRewriteParameter(args...);
    });
}

CAppRewriteParameter* CRewriteModePageLogic::CreateAppRewriteParameter(CString strName, CString strDescription,
                                                                       HKEY hRoot, CString strSubKey,
                                                                       CString strValueName) {
    return new CAppRewriteParameter(strName, strDescription, hRoot, strSubKey, strValueName);
}

// Without a session model the table is empty; no dealer entries are added here.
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
