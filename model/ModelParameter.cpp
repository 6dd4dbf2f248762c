#include "model/ModelParameter.h"

#include "model/XmlChildElements.h"

#include <algorithm>
#include <utility>

#include "core/LogicalManager.h"
#include "model/DTCList.h"
#include "model/FeatureList.h"
#include "model/HistoryList.h"
#include "model/KVTDataList.h"
#include "model/KVTDataTestList.h"
#include "model/KVTDataTypeList.h"
#include "model/LanguageTables.h"
#include "model/ParameterList.h"
#include "model/RewriteParameterList.h"
#include "model/SerialHistoryList.h"
#include "model/SerialParameterItem.h"
#include "model/TKVTDataTestGroup_Item.h"
#include "platform/FileSystem.h"
#include "protocols/can/CANDTCList.h"
#include "protocols/can/CANDataList.h"
#include "protocols/can/CANHistoryList.h"
#include "protocols/can/CANParameterItem.h"
#include "protocols/lengthframed/FramedSections.h"
#include "protocols/serialline/SerialDTCList.h"
#include "utillib/XmlReader.h"

const char16_t* const CModelParameter::DTC_LIST_NODE_NAME = u"DTCList";
const char16_t* const CModelParameter::HISTORY_LIST_NODE_NAME = u"HistoryList";
const char16_t* const CModelParameter::DATALIST_NODE_NAME = u"DataList";
const char16_t* const CModelParameter::GENERAL_NODE_NAME = u"General";
const char16_t* const CModelParameter::TYPE_PERSISTENT = u"Persistent";
const char16_t* const CModelParameter::PARAMETER_LIST_NODE_NAME = u"ParameterList";
const char16_t* const CModelParameter::SIMPLEDIAGNOSIS_NODE_NAME = u"SimpleDiagnosis";
const char16_t* const CModelParameter::INITIALSETTINGS_NODE_NAME = u"InitialSettings";
const char16_t* const CModelParameter::FUNCTIONALTEST_NODE_NAME = u"FunctionTest";
const char16_t* const CModelParameter::DRIVE_RECORDER_NODE_NAME = u"DriveRecorder";
const char16_t* const CModelParameter::REWRITE_MODE_NODE_NAME = u"RewriteMode";
const char16_t* const CModelParameter::CAN_FUNCTIONALTEST_NODE_NAME = u"CANFunctionTest";
const char16_t* const CModelParameter::TABLELIST_NODE_NAME = u"TableList";
const char16_t* const CModelParameter::DATATESTTABLELIST_NODE_NAME = u"DataTestTableList";
const char16_t* const CModelParameter::COMBO_NODE_NAME = u"Combo";
const char16_t* const CModelParameter::TYPE_LIST_NODE_NAME = u"DataTypeList";
const char16_t* const CModelParameter::FEATURE_LIST_NODE_NAME = u"FeatureList";
const char16_t* const CModelParameter::DTC_LIST_GROUP_NODE_NAME = u"DTCList_Group";
const char16_t* const CModelParameter::HISTORY_PARAMETER_LIST_NODE_NAME = u"HistoryList_ParameterList";
const char16_t* const CModelParameter::GENERAL_PARAMETER_LIST_NODE_NAME = u"General_ParameterList";
const char16_t* const CModelParameter::DRIVER_RECORDER_PARAM_LIST_NODE_NAME = u"DriveRecorder_ParameterList";
const char16_t* const CModelParameter::REWRITE_MODE_PARAM_LIST_NODE_NAME = u"RewriteMode_ParameterList";
const char16_t* const CModelParameter::DATA_TYPE_LIST_NODE_NAME = u"DataTypeList_DisplayValue";
const char16_t* const CModelParameter::DEV_MODEL_VERSION = u"Model";
const char16_t* const CModelParameter::XML_FORMAT_VERSION = u"Format";
const char16_t* const CModelParameter::MAINTENANCESCHEDULE_NODE_NAME = u"MaintananceScheduleList";
const char16_t* const CModelParameter::MAINTENANCESCHEDULE_MODE_PARAM_LIST_NODE_NAME =
    u"MaintananceScheduleList_ParameterList";
const char16_t* const CModelParameter::PRODUCT_INFO_NODE_NAME = u"ProductInfo";

int CModelParameter::m_bFeatureList = 0;

namespace {

const CString kDefaultModelVersion(u"0.1");
constexpr int kProtocolSerialLine = 1;
constexpr int kProtocolCAN = 3;
constexpr int kProtocolLengthFramed = 2;

// Read-type bits of each section.
constexpr int kDTCListBits =
    CModelParameter::READ_DTC | CModelParameter::READ_ALL_HISTORY | CModelParameter::READ_DRIVE_RECORDER;
constexpr int kHistoryListBits = CModelParameter::READ_DTC | CModelParameter::READ_ALL_HISTORY;
constexpr int kGeneralBits = CModelParameter::READ_DTC | CModelParameter::READ_ALL_HISTORY |
                             CModelParameter::READ_DATA_LIST | CModelParameter::READ_SIMPLE_DIAGNOSIS;

// Drops the reference a section pointer holds and clears it.
template <typename T>
void ReleaseSection(T*& pSection) {
    if (pSection) std::exchange(pSection, nullptr)->Release(0);
}

// Takes the section's reference on a new node at once, so that nothing done while it
// reads itself can drop it.
template <typename T>
T* Adopt(T* pNode) {
    if (pNode) pNode->AddRef();
    return pNode;
}

// Stores a freshly read section (with its reference), releasing one that an earlier
// element of the same name left there.
template <typename T>
void StoreSection(T*& pSection, T* pNew) {
    ReleaseSection(pSection);
    pSection = pNew;
}

}  // namespace

CModelParameter::CModelParameter() : m_strModelVersion(kDefaultModelVersion) {}

CModelParameter::~CModelParameter() { ResetParameter(); }

int CModelParameter::IsOldKey() const { return m_strModelVersion.EqualsNoCase(m_strKeyVersion) ? 0 : 1; }

namespace {

// Callers may pass any number cast to the enums.
bool InFeatureTable(int nParam, int nFeature) {
    return nParam >= 0 && nParam < CModelParameter::PAGE_COUNT && nFeature >= 0 &&
           nFeature < CModelParameter::FEATURE_COUNT;
}

}  // namespace

void CModelParameter::SetFeatureFlag(PARAM_TYPE eParam, FEATURE_TYPE eFeature, int nValue) {
    if (InFeatureTable(eParam, eFeature)) m_arrFeature[eParam][eFeature] = nValue;
}

int CModelParameter::GetFeatureFlag(PARAM_TYPE eParam, FEATURE_TYPE eFeature) const {
    return InFeatureTable(eParam, eFeature) ? m_arrFeature[eParam][eFeature] : 0;
}

int CModelParameter::GetPageActive(int nPage) const {
    return nPage >= 0 && nPage < PAGE_COUNT ? m_arrPageActive[nPage] : 0;
}

void CModelParameter::ResetParameter() {
    ReleaseSection(m_pHistoryList);
    ReleaseSection(m_pDataList);
    ReleaseSection(m_pSimpleDiagnosisList);
    ReleaseSection(m_pInitialSettingDataList);
    ReleaseSection(m_pInitialSettingDataTestList);
    ReleaseSection(m_pFunctionTestDataTestList);
    ReleaseSection(m_pParameterList);
    ReleaseSection(m_pDriveRecorderList);
    ReleaseSection(m_pRewriteModeList);
    ReleaseSection(m_pMaintenanceScheduleList);
    ReleaseSection(m_pDataTypeList);
    for (void* pList : m_arrDTCList) {
        auto* pDTCList = static_cast<CDTCList*>(pList);
        pDTCList->RemoveAllChild();
        pDTCList->Release(0);
    }
    m_arrDTCList.RemoveAll();
}

int CModelParameter::ReadParameter(const CString& strPath) {
    CXmlReader reader;
    if (!reader.Open(strPath)) return 0;
    ReadParameter(reader);
    reader.Close();
    TranslateText(strPath);
    return 1;
}

int CModelParameter::ReadParameter(CXmlReader& reader) {
    // A reading starts from an empty model: sections and page flags of an earlier reading
    // would otherwise pile up (DTC lists) or outlive a file that no longer has them.
    ResetParameter();
    for (int& bActive : m_arrPageActive) bActive = 0;
    m_nDeviceType = DEVICE_TYPE_STANDARD;
    m_strFormatVersion.Empty();
    m_strModelVersion = kDefaultModelVersion;

    if (reader.SetFirstChild() && reader.SetFirstChild()) {
        CString strName;
        do {
            reader.GetNodeName(strName);
            ReadSection(strName, reader);
        } while (reader.Next());
    }
    return 1;
}

void CModelParameter::ReadSection(const CString& strName, CXmlReader& reader) {
    if (strName == DEV_MODEL_VERSION) {
        m_strModelVersion = reader.GetAttribute(u"Version");
        if (m_strModelVersion.IsEmpty()) m_strModelVersion = kDefaultModelVersion;
    } else if (strName == XML_FORMAT_VERSION) {
        m_strFormatVersion = reader.GetAttribute(u"Version");
        if (m_strFormatVersion.IsEmpty()) m_strFormatVersion.Format(u"%d.0", m_nTargetProtocol);
    } else if (strName == FEATURE_LIST_NODE_NAME) {
        if (!m_bFeatureList) ReadFeatureList(reader);
    } else if (strName == PRODUCT_INFO_NODE_NAME) {
        m_nDeviceType = reader.GetAttribute(u"DeviceType") == u"GEN" ? DEVICE_TYPE_GENERATOR : DEVICE_TYPE_STANDARD;
    } else if (strName == DTC_LIST_NODE_NAME) {
        if (!Allows(kDTCListBits)) return;
        CDTCList* pList = Adopt(CreateDTCList(reader.GetAttribute(u"Type")));
        if (!pList) return;
        pList->ReadXml(&reader);
        m_arrDTCList.Add(pList);
        m_arrPageActive[PARAM_DTC] = 1;
    } else if (strName == HISTORY_LIST_NODE_NAME) {
        if (!Allows(kHistoryListBits)) return;
        if (CHistoryList* pList = Adopt(CreateHistoryList())) {
            pList->ReadXml(&reader);
            StoreSection(m_pHistoryList, pList);
            m_arrPageActive[PARAM_ALL_HISTORY] = 1;
        }
    } else if (strName == GENERAL_NODE_NAME) {
        if (!Allows(kGeneralBits)) return;
        ForEachChildElement(reader, [&](const CString& strChild) {
            if (strChild != PARAMETER_LIST_NODE_NAME) return;
            if (CParameterList* pList = Adopt(CreateParameterList())) {
                pList->ReadXml(&reader);
                StoreSection(m_pParameterList, pList);
            }
        });
    } else if (strName == TYPE_LIST_NODE_NAME) {
        if (m_nReadType == 0) return;
        CKVTDataTypeList* pList = Adopt(CreateTypeList());
        pList->ReadXml(&reader);
        StoreSection(m_pDataTypeList, pList);
    } else if (strName == DATALIST_NODE_NAME) {
        if (!Allows(READ_DATA_LIST)) return;
        if (CKVTDataList* pList = Adopt(CreateKVTDataList(1))) {
            pList->SetParameterList(m_pParameterList);
            pList->ReadXml(&reader);
            StoreSection(m_pDataList, pList);
            m_arrPageActive[PARAM_DATA_LIST] = 1;
        }
    } else if (strName == SIMPLEDIAGNOSIS_NODE_NAME) {
        if (!Allows(READ_SIMPLE_DIAGNOSIS)) return;
        if (CKVTDataList* pList = Adopt(CreateSimpleDiagnosis())) {
            pList->SetParameterList(m_pParameterList);
            pList->ReadXml(&reader);
            StoreSection(m_pSimpleDiagnosisList, pList);
            m_arrPageActive[PARAM_SIMPLE_DIAGNOSIS] = 1;
        }
    } else if (strName == INITIALSETTINGS_NODE_NAME) {
        if (Allows(READ_INITIAL_SETTINGS)) ReadInitialSettings(reader);
    } else if (strName == FUNCTIONALTEST_NODE_NAME ||
               (m_nTargetProtocol == kProtocolCAN && strName == CAN_FUNCTIONALTEST_NODE_NAME)) {
        if (Allows(READ_FUNCTION_TEST)) ReadFunctionTest(reader);
    } else if (strName.EqualsNoCase(DRIVE_RECORDER_NODE_NAME)) {
        if (!Allows(READ_DRIVE_RECORDER)) return;
        if (CHistoryList* pList = Adopt(CreateDriverRecorderList())) {
            pList->ReadXml(&reader);
            StoreSection(m_pDriveRecorderList, pList);
            m_arrPageActive[PARAM_DRIVE_RECORDER] = 1;
        }
    } else if (strName == REWRITE_MODE_NODE_NAME) {
        if (!Allows(READ_REWRITE_MODE)) return;
        ForEachChildElement(reader, [&](const CString& strChild) {
            if (strChild != PARAMETER_LIST_NODE_NAME) return;
            if (CRewriteParameterList* pList = Adopt(CreateRewriteModeList())) {
                pList->ReadXml(&reader);
                StoreSection(m_pRewriteModeList, pList);
                m_arrPageActive[PARAM_REWRITE_MODE] = 1;
            }
        });
    } else if (strName == MAINTENANCESCHEDULE_NODE_NAME) {
        if (!Allows(READ_MAINTENANCE_SCHEDULE)) return;
        ForEachChildElement(reader, [&](const CString& strChild) {
            if (strChild != PARAMETER_LIST_NODE_NAME) return;
            if (CMaintenanceScheduleParameterList* pList = Adopt(CreateMaintenanceScheduleModeList())) {
                pList->ReadXml(&reader);
                StoreSection(m_pMaintenanceScheduleList, pList);
                m_arrPageActive[PARAM_MAINTENANCE_SCHEDULE] = 1;
            }
        });
    }
}

void CModelParameter::ReadFeatureList(CXmlReader& reader) {
    // The flags belong to the model the host asks (HasFeature goes to the manager's).
    auto* pFeatures = new CFeatureList(CLogicalManager::GetInstance()->GetModelParameter());
    pFeatures->AddRef();
    pFeatures->ReadXml(&reader);
    m_bFeatureList = 1;
    pFeatures->Release(0);
}

void CModelParameter::ReadInitialSettings(CXmlReader& reader) {
    ForEachChildElement(reader, [&](const CString& strChild) {
        if (strChild == TABLELIST_NODE_NAME) {
            if (CKVTDataList* pList = Adopt(CreateInitialSettingDataList())) {
                pList->SetParameterList(m_pParameterList);
                pList->ReadXml(&reader);
                StoreSection(m_pInitialSettingDataList, pList);
            }
        } else if (strChild == DATATESTTABLELIST_NODE_NAME) {
            if (CKVTDataTestList* pList = Adopt(CreateInitialSettingDataTestList())) {
                pList->ReadXml(&reader);
                StoreSection(m_pInitialSettingDataTestList, pList);
            }
        }
    });
    // The page shows the data tables; tests alone do not make it.
    m_arrPageActive[PARAM_INITIAL_SETTINGS] =
        m_pInitialSettingDataList && m_pInitialSettingDataList->GetChildCount() > 0 ? 1 : 0;
}

void CModelParameter::ReadFunctionTest(CXmlReader& reader) {
    // Generator controllers have no function test, whatever the file holds.
    if (m_nDeviceType == DEVICE_TYPE_GENERATOR) {
        m_arrPageActive[PARAM_FUNCTION_TEST] = 0;
        return;
    }
    ForEachChildElement(reader, [&](const CString& strChild) {
        if (strChild != DATATESTTABLELIST_NODE_NAME) return;
        if (CKVTDataTestList* pList = Adopt(CreateFunctionalDataTestList())) {
            pList->ReadXml(&reader);
            StoreSection(m_pFunctionTestDataTestList, pList);
        }
    });
    m_arrPageActive[PARAM_FUNCTION_TEST] =
        m_pFunctionTestDataTestList && m_pFunctionTestDataTestList->GetChildCount() > 0 ? 1 : 0;
}

// Section factories. Until the protocol families bring their own node classes, protocols
// 1, 2 and 3 read their sections with the common classes (the serial line protocol has its
// DTC, parameter and history lists already, CAN its DTC, history, parameter and data lists,
// the length-framed protocol all of its sections through framed::New...); other protocols
// get no list.

CDTCList* CModelParameter::CreateDTCList(const char16_t* pszType) const {
    if (!IsKnownProtocol()) return nullptr;
    const CString strType(pszType);
    CDTCList* pList = m_nTargetProtocol == kProtocolLengthFramed ? framed::NewDTCList(strType)
                      : m_nTargetProtocol == kProtocolCAN        ? new CCANDTCList(strType)
                      : m_nTargetProtocol == kProtocolSerialLine ? new CSerialDTCList(strType)
                                                                 : new CDTCList(strType);
    if (!pList) return nullptr;   // a kind of list the protocol does not know
    pList->SetModelParameter(const_cast<CModelParameter*>(this));
    return pList;
}

CHistoryList* CModelParameter::CreateHistoryList() const {
    if (!IsKnownProtocol()) return nullptr;
    CHistoryList* pList = m_nTargetProtocol == kProtocolSerialLine    ? new CSerialHistoryList
                          : m_nTargetProtocol == kProtocolCAN         ? new CCANHistoryList
                          : m_nTargetProtocol == kProtocolLengthFramed ? framed::NewHistoryList()
                                                                      : new CHistoryList;
    pList->SetModelParameter(const_cast<CModelParameter*>(this));
    return pList;
}

CParameterList* CModelParameter::CreateParameterList() const {
    if (!IsKnownProtocol()) return nullptr;
    CParameterList* pList = m_nTargetProtocol == kProtocolSerialLine    ? new CSerialParameterList
                            : m_nTargetProtocol == kProtocolCAN         ? new CCANParameterList
                            : m_nTargetProtocol == kProtocolLengthFramed ? framed::NewParameterList()
                                                                        : new CParameterList;
    pList->SetModelParameter(const_cast<CModelParameter*>(this));
    return pList;
}

CKVTDataTypeList* CModelParameter::CreateTypeList() const { return new CKVTDataTypeList; }

CKVTDataList* CModelParameter::CreateKVTDataList(int nBroadcast) const {
    if (!IsKnownProtocol()) return nullptr;
    // CAN lists know whether the ECU broadcasts their values or is asked for them.
    CKVTDataList* pList = m_nTargetProtocol == kProtocolCAN           ? new CCANDataList(nBroadcast)
                          : m_nTargetProtocol == kProtocolLengthFramed ? framed::NewDataList()
                                                                      : new CKVTDataList;
    pList->SetModelParameter(const_cast<CModelParameter*>(this));
    return pList;
}

CKVTDataList* CModelParameter::CreateSimpleDiagnosis() const {
    // Its nodes consult the model like every other list's, so it gets the pointer too.
    return CreateKVTDataList(1);
}

CKVTDataList* CModelParameter::CreateInitialSettingDataList() const { return CreateKVTDataList(0); }

CKVTDataTestList* CModelParameter::CreateInitialSettingDataTestList() const {
    if (!IsKnownProtocol()) return nullptr;
    CKVTDataTestList* pList =
        m_nTargetProtocol == kProtocolLengthFramed ? framed::NewDataTestList() : new CKVTDataTestList;
    pList->SetModelParameter(const_cast<CModelParameter*>(this));
    return pList;
}

CKVTDataTestList* CModelParameter::CreateFunctionalDataTestList() const { return CreateInitialSettingDataTestList(); }

CRewriteParameterList* CModelParameter::CreateRewriteModeList() const {
    if (m_nTargetProtocol != kProtocolLengthFramed) return nullptr;
    auto* pList = new CRewriteParameterList;
    pList->SetModelParameter(const_cast<CModelParameter*>(this));
    return pList;
}

CMaintenanceScheduleParameterList* CModelParameter::CreateMaintenanceScheduleModeList() const {
    if (m_nTargetProtocol != kProtocolLengthFramed) return nullptr;
    auto* pList = new CMaintenanceScheduleParameterList;
    pList->SetModelParameter(const_cast<CModelParameter*>(this));
    return pList;
}

CHistoryList* CModelParameter::CreateDriverRecorderList() const {
    if (m_nTargetProtocol != kProtocolLengthFramed) return nullptr;
    CHistoryList* pList = framed::NewHistoryList();
    pList->SetModelParameter(const_cast<CModelParameter*>(this));
    return pList;
}

// Language file.

void CModelParameter::GetLangModelExt(CString& strExt) {
    const WORD wLang = GetUserDefaultLangID();
    switch (wLang) {
    case 0x409: strExt = u"USE"; break;
    case 0x809: strExt = u"ENG"; break;
    case 0x40C: strExt = u"FRA"; break;
    case 0x407: strExt = u"DEU"; break;
    case 0x410: strExt = u"ITA"; break;
    case 0x411: strExt = u"JPN"; break;
    case 0x40A: strExt = u"ESP"; break;
    default: break;   // other locales keep what the caller had
    }
}

CString CModelParameter::GetLanguageFilePath(const CString& strModelPath) {
    // Only the final extension of the file name counts: a folder with a dot in its name,
    // or the same text earlier in the path, is left alone.
    const int nNameStart = std::max(strModelPath.ReverseFind(u'/'), strModelPath.ReverseFind(u'\\')) + 1;
    const int nDot = strModelPath.ReverseFind(u'.');
    const int nExtStart = nDot >= nNameStart ? nDot : strModelPath.GetLength();
    CString strCode;
    GetLangModelExt(strCode);
    return strModelPath.Left(nExtStart) + u"." + strCode + strModelPath.Mid(nExtStart);
}

int CModelParameter::TranslateText(const CString& strPath) {
    CXmlReader reader;
    if (!reader.Open(GetLanguageFilePath(strPath))) return 0;
    return TranslateText(reader);
}

int CModelParameter::TranslateText(CXmlReader& reader) {
    if (reader.SetFirstChild() && reader.SetFirstChild()) {
        CString strName;
        do {
            reader.GetNodeName(strName);
            ApplyLanguageSection(strName, reader);
        } while (reader.Next());
    }
    return 1;
}

void CModelParameter::ApplyLanguageSection(const CString& strName, CXmlReader& reader) {
    auto translateParameters = [&](CParameterList* pList) {
        if (!pList) return;
        CTParameterList table;
        table.Read(reader);
        pList->TranslateText(table);
    };
    auto translateTables = [&](CKVTDataList* pList) {
        if (!pList) return;
        CTTextMap table(u"Table", u"Name");
        table.Read(reader);
        pList->TranslateText(table);
    };

    if (strName.EqualsNoCase(DTC_LIST_GROUP_NODE_NAME)) {
        if (m_arrDTCList.IsEmpty()) return;
        CTDTCList table;
        table.Read(reader);
        for (void* pList : m_arrDTCList) static_cast<CDTCList*>(pList)->TranslateText(table);
    } else if (strName.EqualsNoCase(HISTORY_PARAMETER_LIST_NODE_NAME)) {
        translateParameters(m_pHistoryList ? m_pHistoryList->GetParameterList() : nullptr);
    } else if (strName.EqualsNoCase(DATA_TYPE_LIST_NODE_NAME)) {
        if (!m_pDataTypeList) return;
        CTTextMap table(u"DisplayValue", u"Value");
        table.Read(reader);
        m_pDataTypeList->TranslateText(table);
    } else if (strName.EqualsNoCase(GENERAL_PARAMETER_LIST_NODE_NAME)) {
        translateParameters(m_pParameterList);
    } else if (strName.EqualsNoCase(DATALIST_NODE_NAME)) {
        translateTables(m_pDataList);
    } else if (strName.EqualsNoCase(SIMPLEDIAGNOSIS_NODE_NAME)) {
        translateTables(m_pSimpleDiagnosisList);
    } else if (strName.EqualsNoCase(INITIALSETTINGS_NODE_NAME)) {
        translateTables(m_pInitialSettingDataList);
    } else if (strName.EqualsNoCase(DRIVER_RECORDER_PARAM_LIST_NODE_NAME)) {
        translateParameters(m_pDriveRecorderList ? m_pDriveRecorderList->GetParameterList() : nullptr);
    } else if (strName.EqualsNoCase(FUNCTIONALTEST_NODE_NAME)) {
        if (!m_pFunctionTestDataTestList) return;
        ForEachChildElement(reader, [&](const CString& strChild) {
            if (strChild != DATATESTTABLELIST_NODE_NAME) return;
            CTKVTDataTestGroup_Item table;
            table.Read(reader);
            m_pFunctionTestDataTestList->TranslateText(table);
        });
    }
}
