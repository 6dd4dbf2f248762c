/*
 * Specializes the data-list page for the initial-settings kind. Each time the handler is fetched,
 * it re-applies the host's update callback. It runs a page read under the communication-busy flag,
 * and holds m_cacheLock around each access to the handler.
 */
#include "pages/InitialSettingsPageLogic.h"

#include "protocols/DataListDataHandler.h"
#include "session/SessionState.h"

int CInitialSettingsPageLogic::GetKind() const {
    return CDataListDataHandler::KIND_INITIAL_SETTINGS;
}

CDataListDataHandler* CInitialSettingsPageLogic::CreateDataHandler() const {
    return CreateHandlerOfKind(u"Initial Settings");
}

CDataListDataHandler* CInitialSettingsPageLogic::GetDataListHandler() {
    CScopedLock lock(m_cacheLock);
    CDataListDataHandler* pHandler = CDataListPageLogic::GetDataListHandler();
    // The callback is applied on every fetch, so a handler returned by a later call also receives
    // it.
    if (pHandler) pHandler->SetUpdateCB(m_updateCB.m_pfnCallback, m_updateCB.m_pContext);
    return pHandler;
}

void CInitialSettingsPageLogic::SetUpdateCB(SUpdateCB* pCallback) {
    CScopedLock lock(m_cacheLock);
    // A null pointer resets the callback to an empty SUpdateCB, and the fetch that follows pushes
    // the new callback to the handler at once.
    m_updateCB = pCallback ? *pCallback : SUpdateCB();
    GetDataListHandler();
}

void CInitialSettingsPageLogic::BeginInitSettingRead() {
    CSessionState& session = CSessionState::Get();
    session.SetCommunicationBusy(1);
    session.SetErrorCode(0);
    {
        CScopedLock lock(m_cacheLock);
        if (CDataListDataHandler* pHandler = GetDataListHandler())
            pHandler->ReadPages();
        else
            session.SetErrorCode(CSessionState::ERROR_NO_PROTOCOL);
    }
    session.SetCommunicationBusy(0);
}

int CInitialSettingsPageLogic::GetProgressRange() {
    CScopedLock lock(m_cacheLock);
    CDataListDataHandler* pHandler = GetDataListHandler();
    return pHandler ? pHandler->GetProgressRange() : 0;
}
