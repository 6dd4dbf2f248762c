// CPathInfo: every folder and file path of the installation, computed once under the
// folder of the host executable (the base folder):
//
//   base/ProductList.xml, base/EnvironmentalSettings.ini, base/Images/<category>.png
//   base/CONF/<device>/Operation/<model file>        model definition
//   base/CONF/<device>/Log/<function>                 logs of each diagnostic function
//   base/CONF/<device>/Setting/{Profile,DRProfile}.xml
//   base/CONF/<device>/Rewrite/eQV, base/CONF/Others/
//
// Device and model file names come from installation files and from the host, so each is
// reduced to a single file-name component before it becomes part of a path.
#pragma once

#include "platform/Export.h"
#include "platform/String.h"

class KVTLL_EXPORT CPathInfo {
public:
    // The report folders that GetPath hands out.
    enum PATH_TYPE {
        PATH_DTC = 1,
        PATH_ALL_DTC_HISTORY = 2,
        PATH_DATA_LIST = 3,
        PATH_SIMPLE_DIAGNOSIS = 4,
        PATH_INITIAL_SETTING = 5,
        PATH_ONBOARD_SNAPSHOT = 6,
        PATH_DEVICE_CONFIGURATION = 7,
        PATH_MAINTENANCE_NOTIFICATION = 8,
    };

    CPathInfo();
    CPathInfo(const CPathInfo&) = default;
    CPathInfo& operator=(const CPathInfo&) = default;
    virtual ~CPathInfo();

    // The installation's instance, created on first use.
    static CPathInfo* GetInstance();
    // Deletes the instance (at shutdown); a later GetInstance makes a fresh one.
    static void DestroyInstance();

    // Sets the model-dependent paths. strCategory is the ECU's category code in decimal.
    void Initialize(CString strDevice, CString strModelFile, CString strCategory);
    // 1 when the model folder and the model definition file exist; otherwise 0 with the
    // session's error code set to 4 (no folder) or 5 (no file).
    int CheckFoldersAndFiles();
    // The folder of a report type; any other value leaves strPath as it was.
    void GetPath(PATH_TYPE eType, CString& strPath) const;

    static int FolderExists(const char16_t* pszPath);
    static int FileExists(const char16_t* pszPath);

    // base/CONF/<device>/Operation/<file>, each name reduced to one path component.
    CString GetOperationFilePath(const CString& strDevice, const CString& strFile) const;

    const CString& GetDeviceImage() const { return m_strDeviceImage; }
    const CString& GetAllDTCHistoryLogFolder() const { return m_strAllDTCHistoryLogFolder; }
    const CString& GetDataListLogFolder() const { return m_strDataListLogFolder; }
    const CString& GetDTCLogFolder() const { return m_strDTCLogFolder; }
    const CString& GetFunctionTestLogFolder() const { return m_strFunctionTestLogFolder; }
    const CString& GetEQVSettingLogFolder() const { return m_strEQVSettingLogFolder; }
    const CString& GetInitialSettingLogFolder() const { return m_strInitialSettingLogFolder; }
    const CString& GetOnboardSnapshotLogFolder() const { return m_strOnboardSnapshotLogFolder; }
    const CString& GetDeviceConfigurationLogFolder() const { return m_strDeviceConfigurationLogFolder; }
    const CString& GetMaintenanceNotificationLogFolder() const { return m_strMaintenanceNotificationLogFolder; }
    const CString& GetModelFile() const { return m_strModelFile; }
    const CString& GetOperationLogFolder() const { return m_strOperationLogFolder; }
    const CString& GetSimpleDiagnosisLogFolder() const { return m_strSimpleDiagnosisLogFolder; }
    const CString& GetModelFolder() const { return m_strModelFolder; }
    const CString& GetProductListFile() const { return m_strProductListFile; }
    const CString& GetEnvironmentalSettingsFile() const { return m_strEnvironmentalSettingsFile; }
    const CString& GetBaseFolder() const { return m_strBaseFolder; }
    const CString& GetEQVFolder() const { return m_strEQVFolder; }
    const CString& GetSettingFolder() const { return m_strSettingFolder; }
    const CString& GetProfileFile() const { return m_strProfileFile; }
    const CString& GetDRProfileFile() const { return m_strDRProfileFile; }
    // Both folders end with a '/'.
    const CString& GetConfigurationFolder() const { return m_strConfigurationFolder; }
    const CString& GetOthersFolder() const { return m_strOthersFolder; }
    // Where operation files lie, as "base/CONF/<device>/Operation/<file>" for people to
    // read; build real paths with GetOperationFilePath.
    const CString& GetOperationFileTemplate() const { return m_strOperationFileTemplate; }

private:
    CString m_strDeviceImage;
    CString m_strAllDTCHistoryLogFolder;
    CString m_strDataListLogFolder;
    CString m_strDTCLogFolder;
    CString m_strFunctionTestLogFolder;
    CString m_strEQVSettingLogFolder;
    CString m_strInitialSettingLogFolder;
    CString m_strOnboardSnapshotLogFolder;
    CString m_strDeviceConfigurationLogFolder;
    CString m_strMaintenanceNotificationLogFolder;
    CString m_strModelFile;
    CString m_strOperationLogFolder;
    CString m_strSimpleDiagnosisLogFolder;
    CString m_strModelFolder;
    CString m_strProductListFile;
    CString m_strEnvironmentalSettingsFile;
    CString m_strBaseFolder;
    CString m_strEQVFolder;
    CString m_strSettingFolder;
    CString m_strProfileFile;
    CString m_strDRProfileFile;
    CString m_strConfigurationFolder;
    CString m_strOthersFolder;
    CString m_strOperationFileTemplate;

    static CPathInfo* ms_pInstance;
};
