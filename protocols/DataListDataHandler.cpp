#include "protocols/DataListDataHandler.h"

#include "model/ModelParameter.h"

CDataListDataHandler::CDataListDataHandler(CModelParameter* pModel)
    : m_pModel(pModel ? pModel : CModelParameter::GetSessionModel()) {}

CKVTDataList* CDataListDataHandler::GetDataList() { return m_pModel ? m_pModel->GetDataList() : nullptr; }
