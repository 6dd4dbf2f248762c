// CLogicalManager: its model definition and the shortcuts into it.
#include "core/LogicalManager.h"

void CLogicalManager::SetModelParameter(CModelParameter* p) {
    if (!p || !m_pModelParameter) return;
    m_pModelParameter.Reset(p);
}

CPtrArray* CLogicalManager::GetDTCList() { return m_pModelParameter->GetDTCList(); }
CHistoryList* CLogicalManager::GetHistoryList() { return m_pModelParameter->GetHistoryList(); }
CHistoryList* CLogicalManager::GetDriveRecorderList() { return m_pModelParameter->GetDriveRecorderList(); }
CKVTDataList* CLogicalManager::GetDataList() { return m_pModelParameter->GetDataList(); }
CKVTDataList* CLogicalManager::GetSimpleDiagnosisDataList() { return m_pModelParameter->GetSimpleDiagnosisDataList(); }
CKVTDataList* CLogicalManager::GetInitialSettingDataList() { return m_pModelParameter->GetInitialSettingDataList(); }
CKVTDataTypeList* CLogicalManager::GetDataTypeList() { return m_pModelParameter->GetDataTypeList(); }
CKVTDataTestList* CLogicalManager::GetInitialSettingDataTestList() {
    return m_pModelParameter->GetInitialSettingDataTestList();
}
CKVTDataTestList* CLogicalManager::GetFunctionalTestDataTestList() {
    return m_pModelParameter->GetFunctionalTestDataTestList();
}
CParameterList* CLogicalManager::GetParamList() { return m_pModelParameter->GetParamList(); }
CRewriteParameterList* CLogicalManager::GetRewriteModeList() { return m_pModelParameter->GetRewriteModeList(); }

int CLogicalManager::HasFeature(CModelParameter::PARAM_TYPE eParam, CModelParameter::FEATURE_TYPE eFeature) {
    return m_pModelParameter->GetFeatureFlag(eParam, eFeature);
}

int CLogicalManager::GetPageActive(int nPage) { return m_pModelParameter->GetPageActive(nPage); }

void CLogicalManager::SetReadType(CModelParameter::READ_TYPE eType) { m_pModelParameter->SetReadType(eType); }

void CLogicalManager::ReadParam() { ReadParameter(); }

int CLogicalManager::ReadParameter() {
    m_strParameterFileName = CPathInfo::GetInstance()->GetModelFile();
    m_pModelParameter->SetTargetProtocol(GetTargetProtocol());
    return m_pModelParameter->ReadParameter(m_strParameterFileName);
}
