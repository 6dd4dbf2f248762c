#include "env/PathInfo.h"

#include "platform/FileSystem.h"
#include "session/SessionState.h"

CPathInfo* CPathInfo::ms_pInstance = nullptr;

CPathInfo::CPathInfo() {
    m_strBaseFolder = GetModuleFolder();
    m_strProductListFile = JoinPath(m_strBaseFolder, u"ProductList.xml");
    m_strEnvironmentalSettingsFile = JoinPath(m_strBaseFolder, u"EnvironmentalSettings.ini");
    const CString conf = JoinPath(m_strBaseFolder, u"CONF");
    m_strConfigurationFolder = conf + u'/';
    m_strOthersFolder = JoinPath(conf, u"Others") + u'/';
    m_strOperationFileTemplate = conf + u"/<device>/Operation/<file>";
}

CPathInfo::~CPathInfo() {
    if (ms_pInstance == this) ms_pInstance = nullptr;
}

CPathInfo* CPathInfo::GetInstance() {
    if (!ms_pInstance) ms_pInstance = new CPathInfo();
    return ms_pInstance;
}

void CPathInfo::DestroyInstance() {
    delete ms_pInstance;  // the destructor clears ms_pInstance
}

void CPathInfo::Initialize(CString strDevice, CString strModelFile, CString strCategory) {
    const CString device = SafeFileNameComponent(strDevice);
    m_strModelFolder = JoinPath(JoinPath(m_strBaseFolder, u"CONF"), device);

    // Only the categories that have a picture of their own; anything else, whatever the
    // text, shows the generic one.
    const bool ownImage = strCategory == u"7" || strCategory == u"3" || strCategory == u"1" || strCategory == u"2";
    m_strDeviceImage = JoinPath(JoinPath(m_strBaseFolder, u"Images"), ownImage ? strCategory + u".png" : CString(u"Other.png"));

    const CString log = JoinPath(m_strModelFolder, u"Log");
    m_strAllDTCHistoryLogFolder = JoinPath(log, u"All DTC History");
    m_strDataListLogFolder = JoinPath(log, u"Data List");
    m_strDTCLogFolder = JoinPath(log, u"DTC");
    m_strFunctionTestLogFolder = JoinPath(log, u"Function Test");
    m_strEQVSettingLogFolder = JoinPath(log, u"eQV Setting");
    m_strInitialSettingLogFolder = JoinPath(log, u"Initial Setting");
    m_strOnboardSnapshotLogFolder = JoinPath(log, u"Onboard Snapshot");
    m_strDeviceConfigurationLogFolder = JoinPath(log, u"Device Configuration");
    m_strMaintenanceNotificationLogFolder = JoinPath(log, u"Maintenance Notification Setting");
    m_strSimpleDiagnosisLogFolder = JoinPath(log, u"Simple Diagnosis");
    m_strModelFile = GetOperationFilePath(strDevice, strModelFile);
    m_strOperationLogFolder = JoinPath(m_strModelFolder, u"Operation Log");
    m_strEQVFolder = JoinPath(JoinPath(m_strModelFolder, u"Rewrite"), u"eQV");
    m_strSettingFolder = JoinPath(m_strModelFolder, u"Setting");
    m_strProfileFile = JoinPath(m_strSettingFolder, u"Profile.xml");
    m_strDRProfileFile = JoinPath(m_strSettingFolder, u"DRProfile.xml");
}

int CPathInfo::CheckFoldersAndFiles() {
    CSessionState& session = CSessionState::Get();
    if (!FolderExists(m_strModelFolder)) {
        session.SetErrorCode(4);
        return 0;
    }
    if (!FileExists(m_strModelFile)) {
        session.SetErrorCode(5);
        return 0;
    }
    session.SetErrorCode(0);
    return 1;
}

void CPathInfo::GetPath(PATH_TYPE eType, CString& strPath) const {
    switch (eType) {
    case PATH_DTC: strPath = m_strDTCLogFolder; break;
    case PATH_ALL_DTC_HISTORY: strPath = m_strAllDTCHistoryLogFolder; break;
    case PATH_DATA_LIST: strPath = m_strDataListLogFolder; break;
    case PATH_SIMPLE_DIAGNOSIS: strPath = m_strSimpleDiagnosisLogFolder; break;
    case PATH_INITIAL_SETTING: strPath = m_strInitialSettingLogFolder; break;
    case PATH_ONBOARD_SNAPSHOT: strPath = m_strOnboardSnapshotLogFolder; break;
    case PATH_DEVICE_CONFIGURATION: strPath = m_strDeviceConfigurationLogFolder; break;
    case PATH_MAINTENANCE_NOTIFICATION: strPath = m_strMaintenanceNotificationLogFolder; break;
    }
}

int CPathInfo::FolderExists(const char16_t* pszPath) {
    // A status query: the process's current directory is never touched.
    return pszPath && ::FolderExists(CString(pszPath)) ? 1 : 0;
}

int CPathInfo::FileExists(const char16_t* pszPath) {
    return pszPath && ::FileExists(CString(pszPath)) ? 1 : 0;
}

CString CPathInfo::GetOperationFilePath(const CString& strDevice, const CString& strFile) const {
    const CString device = JoinPath(JoinPath(m_strBaseFolder, u"CONF"), SafeFileNameComponent(strDevice));
    return JoinPath(JoinPath(device, u"Operation"), SafeFileNameComponent(strFile));
}
