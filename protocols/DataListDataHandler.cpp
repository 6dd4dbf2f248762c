#include "protocols/DataListDataHandler.h"

#include "core/LogicalManager.h"
#include "model/ModelParameter.h"

CDataListDataHandler::CDataListDataHandler(CModelParameter* pModel)
    : m_pModel(pModel ? pModel : CLogicalManager::GetInstance()->GetModelParameter()) {}

CKVTDataList* CDataListDataHandler::GetDataList() { return m_pModel ? m_pModel->GetDataList() : nullptr; }
