// CModelParameter: the in-memory model definition of the connected ECU.
//
// ReadParameter builds one node tree per section of the model definition file (which
// classes depends on the target protocol), notes which diagnostic pages the model offers
// and then applies the language file that matches the user's locale. The manager owns one
// instance; pages and handlers reach the sections through the getters.
#pragma once

#include "platform/Collections.h"
#include "platform/Export.h"
#include "platform/String.h"
#include "utillib/ClassBase.h"
#include "utillib/ClassRef.h"

class CDTCList;
class CHistoryList;
class CKVTDataList;
class CKVTDataTestList;
class CKVTDataTypeList;
class CKVTDataNode;
class CParameterList;
class CRewriteParameterList;
class CMaintenanceScheduleParameterList;
class CXmlReader;

class KVTLL_EXPORT CModelParameter : public CClassBase {
public:
    // Which sections ReadParameter builds (a bit mask).
    enum READ_TYPE {
        READ_DTC = 0x001,
        READ_ALL_HISTORY = 0x002,
        READ_DATA_LIST = 0x004,
        READ_SIMPLE_DIAGNOSIS = 0x008,
        READ_FUNCTION_TEST = 0x010,
        READ_INITIAL_SETTINGS = 0x020,
        READ_DRIVE_RECORDER = 0x040,
        READ_REWRITE_MODE = 0x080,
        READ_MAINTENANCE_SCHEDULE = 0x100,
    };
    static constexpr int READ_ALL_SECTIONS = 0x1FF;

    // Page index of the page flags and the feature table.
    enum PARAM_TYPE {
        PARAM_DTC = 0,
        PARAM_ALL_HISTORY = 1,
        PARAM_DATA_LIST = 2,
        PARAM_SIMPLE_DIAGNOSIS = 3,
        PARAM_FUNCTION_TEST = 4,
        PARAM_INITIAL_SETTINGS = 5,
        PARAM_DRIVE_RECORDER = 6,
        PARAM_REWRITE_MODE = 7,
        PARAM_MAINTENANCE_SCHEDULE = 8,
    };
    static constexpr int PAGE_COUNT = 9;

    // Column of the feature table; column 0 exists but nothing sets it.
    enum FEATURE_TYPE {
        FEATURE_RESET = 1,
    };
    static constexpr int FEATURE_COUNT = 2;

    // Device type of the "ProductInfo" element.
    static constexpr int DEVICE_TYPE_GENERATOR = 0;   // "GEN": no function test
    static constexpr int DEVICE_TYPE_STANDARD = 2;

    // Element names of the model definition and of its language file.
    static const char16_t* const DTC_LIST_NODE_NAME;
    static const char16_t* const HISTORY_LIST_NODE_NAME;
    static const char16_t* const DATALIST_NODE_NAME;
    static const char16_t* const GENERAL_NODE_NAME;
    static const char16_t* const TYPE_PERSISTENT;
    static const char16_t* const PARAMETER_LIST_NODE_NAME;
    static const char16_t* const SIMPLEDIAGNOSIS_NODE_NAME;
    static const char16_t* const INITIALSETTINGS_NODE_NAME;
    static const char16_t* const FUNCTIONALTEST_NODE_NAME;
    static const char16_t* const DRIVE_RECORDER_NODE_NAME;
    static const char16_t* const REWRITE_MODE_NODE_NAME;
    static const char16_t* const CAN_FUNCTIONALTEST_NODE_NAME;
    static const char16_t* const TABLELIST_NODE_NAME;
    static const char16_t* const DATATESTTABLELIST_NODE_NAME;
    static const char16_t* const COMBO_NODE_NAME;
    static const char16_t* const TYPE_LIST_NODE_NAME;
    static const char16_t* const FEATURE_LIST_NODE_NAME;
    static const char16_t* const DTC_LIST_GROUP_NODE_NAME;
    static const char16_t* const HISTORY_PARAMETER_LIST_NODE_NAME;
    static const char16_t* const GENERAL_PARAMETER_LIST_NODE_NAME;
    static const char16_t* const DRIVER_RECORDER_PARAM_LIST_NODE_NAME;
    static const char16_t* const REWRITE_MODE_PARAM_LIST_NODE_NAME;
    static const char16_t* const DATA_TYPE_LIST_NODE_NAME;
    static const char16_t* const DEV_MODEL_VERSION;
    static const char16_t* const XML_FORMAT_VERSION;
    static const char16_t* const MAINTENANCESCHEDULE_NODE_NAME;
    static const char16_t* const MAINTENANCESCHEDULE_MODE_PARAM_LIST_NODE_NAME;
    static const char16_t* const PRODUCT_INFO_NODE_NAME;

    // Set once a "FeatureList" has been read; later readings in this process skip it.
    static int m_bFeatureList;

    CModelParameter();

    // The model of the running session (the manager's): the one whose feature flags the
    // host asks about and whose sections the handlers use. Asking creates the owner when
    // there is none yet; the owner installs how it is found.
    static CModelParameter* GetSessionModel();
    static void InstallSessionModel(CModelParameter* (*pfnGet)());

    // Reads the model definition file: 1 on success, 0 when it cannot be opened (the
    // model is then unchanged). A reading replaces every section read before.
    int ReadParameter(const CString& strPath);
    // The same for a document already open (standing on the document), without the
    // language file; always 1.
    int ReadParameter(CXmlReader& reader);
    // Applies the language file that belongs to the model file strPath: 1 when it was
    // read, 0 when it cannot be opened (the model keeps its own texts).
    int TranslateText(const CString& strPath);
    // Applies an open language document (standing on the document); always 1.
    int TranslateText(CXmlReader& reader);

    void SetTargetProtocol(int nProtocol) { m_nTargetProtocol = nProtocol; }
    int GetTargetProtocol() const { return m_nTargetProtocol; }
    void SetReadType(int nMask) { m_nReadType = nMask; }
    int GetReadType() const { return m_nReadType; }
    void SetIsOffline(int bOffline) { m_bOffline = bOffline; }
    int IsOffline() const { return m_bOffline; }

    // 1 when the model version and the key version differ (ignoring case).
    int IsOldKey() const;
    const CString& GetModelVersion() const { return m_strModelVersion; }
    const CString& GetKeyVersion() const { return m_strKeyVersion; }
    const CString& GetFormatVersion() const { return m_strFormatVersion; }
    int GetDeviceType() const { return m_nDeviceType; }

    // Out-of-range indices read as 0 and are ignored when set.
    void SetFeatureFlag(PARAM_TYPE eParam, FEATURE_TYPE eFeature, int nValue);
    int GetFeatureFlag(PARAM_TYPE eParam, FEATURE_TYPE eFeature) const;
    int GetPageActive(int nPage) const;

    // The language code of the user's locale ("USE", "ENG", "FRA", "DEU", "ITA", "JPN",
    // "ESP"); any other locale leaves strExt unchanged.
    static void GetLangModelExt(CString& strExt);
    // The language file of a model file: the code of the locale inserted before the final
    // extension ("Model.xml" -> "Model.USE.xml"; "Model..xml" under an unlisted locale).
    static CString GetLanguageFilePath(const CString& strModelPath);

    CPtrArray* GetDTCList() { return &m_arrDTCList; }
    CHistoryList* GetHistoryList() const;
    CKVTDataList* GetDataList() const;
    CKVTDataList* GetSimpleDiagnosisDataList() const;
    CKVTDataList* GetInitialSettingDataList() const;
    CKVTDataTestList* GetInitialSettingDataTestList() const;
    CKVTDataTestList* GetFunctionalTestDataTestList() const;
    CParameterList* GetParamList() const;
    CHistoryList* GetDriveRecorderList() const;
    CRewriteParameterList* GetRewriteModeList() const;
    CMaintenanceScheduleParameterList* GetMaintenanceScheduleList() const;
    CKVTDataTypeList* GetDataTypeList() const;

    // Where each list read from the file is kept (the DTC lists go to GetDTCList).
    enum SECTION_SLOT {
        SLOT_HISTORY_LIST,
        SLOT_DATA_LIST,
        SLOT_SIMPLE_DIAGNOSIS,
        SLOT_INITIAL_SETTING_DATA_LIST,
        SLOT_INITIAL_SETTING_TEST_LIST,
        SLOT_FUNCTION_TEST_LIST,
        SLOT_PARAMETER_LIST,
        SLOT_DRIVE_RECORDER,
        SLOT_REWRITE_MODE,
        SLOT_MAINTENANCE_SCHEDULE,
        SLOT_DATA_TYPE_LIST,
        SLOT_COUNT,
        SLOT_DTC_LISTS = SLOT_COUNT,
    };
    struct SSectionRule;

protected:
    ~CModelParameter() override;

    // Releases every section and clears its slot.
    void ResetParameter();

private:
    bool Allows(int nBits) const { return (m_nReadType & nBits) != 0; }
    template <typename T>
    T* Slot(SECTION_SLOT eSlot) const;
    void ReadSection(const CString& strName, CXmlReader& reader);
    void ReadSectionLists(const SSectionRule& rule, CXmlReader& reader);
    // The node of a list: the target protocol's family class, else the common one.
    CKVTDataNode* CreateList(const SSectionRule& rule, int nList, CXmlReader& reader) const;
    void StoreList(int nSlot, CClassRef<CKVTDataNode> list);
    void ReadFeatureList(CXmlReader& reader);
    void ApplyLanguageSection(const CString& strName, CXmlReader& reader);

    int m_nReadType = READ_ALL_SECTIONS;
    // The host reads the DTC lists as a CPtrArray, so the array holds its references by
    // hand (StoreList takes them, ResetParameter drops them).
    CPtrArray m_arrDTCList;
    CClassRef<CKVTDataNode> m_arrSection[SLOT_COUNT];
    int m_arrPageActive[PAGE_COUNT] = {};
    CString m_strModelVersion;
    CString m_strKeyVersion;
    CString m_strFormatVersion;
    int m_nDeviceType = DEVICE_TYPE_STANDARD;
    int m_bOffline = 1;
    int m_nTargetProtocol = 0;
    int m_arrFeature[PAGE_COUNT][FEATURE_COUNT] = {};
};
