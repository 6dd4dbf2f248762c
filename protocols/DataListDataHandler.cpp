/*
 * Base data-list handler: binds to the given model or the session's, serves that model's data
 * list, and answers every ECM reset with 0 and ERROR_NO_PROTOCOL.
 */
#include "protocols/DataListDataHandler.h"

#include "model/ModelParameter.h"
#include "session/SessionState.h"

CDataListDataHandler::CDataListDataHandler(CModelParameter* pModel)
    : m_pModel(pModel ? pModel : CModelParameter::GetSessionModel()) {}

CKVTDataList* CDataListDataHandler::GetDataList() { return m_pModel ? m_pModel->GetDataList() : nullptr; }

int CDataListDataHandler::ResetECM() {
    CSessionState::Get().SetErrorCode(CSessionState::ERROR_NO_PROTOCOL);
    return 0;
}
