/*
 * Loads a model definition into section lists, then applies the language file beside it.
 * ReadParameter clears the model and walks the root's children: version, format, feature and
 * product elements are read inline, and other names are looked up in the section rule table. A
 * matching rule whose read bits are allowed creates each list through CModelNodeTable or its
 * common class, reads it, and stores it in a slot or, for DTC lists, in an array. Document order
 * matters: the device type and the General parameter list affect only sections read after them.
 * Each known language section is read into a table, applied and dropped at once.
 */
#include "model/ModelParameter.h"

#include "model/XmlChildElements.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "model/DTCList.h"
#include "model/FeatureList.h"
#include "model/HistoryList.h"
#include "model/KVTDataList.h"
#include "model/KVTDataTestList.h"
#include "model/KVTDataTypeList.h"
#include "model/LanguageTables.h"
#include "model/ParameterList.h"
#include "model/ModelNodeTable.h"
#include "model/RewriteParameterList.h"
#include "model/TKVTDataTestGroup_Item.h"
#include "platform/FileSystem.h"
#include "session/Protocol.h"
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

// Static: once any model has read a feature list, no later model in the process reads one.
int CModelParameter::m_bFeatureList = 0;

namespace {

// Used when the file has no "Model" element or its version is empty.
const CString kDefaultModelVersion(u"0.1");

// Read-type bits of each section.
constexpr int kDTCListBits =
    CModelParameter::READ_DTC | CModelParameter::READ_ALL_HISTORY | CModelParameter::READ_DRIVE_RECORDER;
constexpr int kHistoryListBits = CModelParameter::READ_DTC | CModelParameter::READ_ALL_HISTORY;
// General is also read for data list and simple diagnosis reads, whose lists resolve their items
// in its parameter list; the DTC lists are also read for drive recorder reads.
constexpr int kGeneralBits = CModelParameter::READ_DTC | CModelParameter::READ_ALL_HISTORY |
                             CModelParameter::READ_DATA_LIST | CModelParameter::READ_SIMPLE_DIAGNOSIS;
// The type list is read whenever any section is asked for.
constexpr int kAnyReadBits = ~0;

// Set through InstallSessionModel. The release store and acquire load make a getter installed on
// one thread usable from another, and null means no session model.
std::atomic<CModelParameter* (*)()> g_pfnSessionModel{nullptr};

// The common classes, for the families that have no class of their own.
template <typename T>
CKVTDataNode* CreateCommon(CXmlReader&) {
    // One instance per class gives a plain function that fits the Factory signature.
    return new T;
}
// The DTC list class takes the section's "Type" attribute.
CKVTDataNode* CreateCommonDTCList(CXmlReader& reader) { return new CDTCList(reader.GetAttribute(u"Type")); }

}  // namespace

// How a section element of the model definition is read: which read types ask for it, the
// lists read from it (the element itself, or named children of it), the common class of
// each list, and the diagnostic page it turns on.
struct CModelParameter::SSectionRule {
    enum PAGE_RULE {
        PAGE_NONE,
        PAGE_WHEN_READ,     // each list read turns the page on
        PAGE_WHEN_FILLED,   // after the section: on when the first list's slot has children
    };
    struct SList {
        const char16_t* pszChild;            // null: the section element is the list
        const char16_t* pszKey;              // the list's key in CModelNodeTable
        int nSlot;                           // SECTION_SLOT
        CModelNodeTable::Factory pfnCommon;  // null: only a family's class
        bool bUsesParameterList;             // a data list that resolves its items there
    };

    const char16_t* pszElement;
    bool bIgnoreCase;
    int nOnlyProtocol;     // KVT_PROTOCOL_NONE: every protocol
    int nReadBits;
    bool bEveryProtocol;   // the common class also serves protocols without a family
    bool bKnowsModel;      // its nodes get the model
    bool bNoGenerator;     // generator controllers have none, whatever the file holds
    PAGE_RULE ePage;
    int nPage;
    // Sections with one list leave the second entry zero-filled; its null child name keeps it out
    // of the child search.
    SList lists[2];
};

namespace {

using SRule = CModelParameter::SSectionRule;
using M = CModelParameter;

// Sections of the model definition in the order they are looked for.
const SRule kSectionRules[] = {
    {M::DTC_LIST_NODE_NAME, false, KVT_PROTOCOL_NONE, kDTCListBits, false, true, false, SRule::PAGE_WHEN_READ,
     M::PARAM_DTC, {{nullptr, u"DTCList", M::SLOT_DTC_LISTS, &CreateCommonDTCList, false}}},
    {M::HISTORY_LIST_NODE_NAME, false, KVT_PROTOCOL_NONE, kHistoryListBits, false, true, false, SRule::PAGE_WHEN_READ,
     M::PARAM_ALL_HISTORY, {{nullptr, u"HistoryList", M::SLOT_HISTORY_LIST, &CreateCommon<CHistoryList>, false}}},
    {M::GENERAL_NODE_NAME, false, KVT_PROTOCOL_NONE, kGeneralBits, false, true, false, SRule::PAGE_NONE, 0,
     {{M::PARAMETER_LIST_NODE_NAME, u"General/ParameterList", M::SLOT_PARAMETER_LIST, &CreateCommon<CParameterList>,
       false}}},
    {M::TYPE_LIST_NODE_NAME, false, KVT_PROTOCOL_NONE, kAnyReadBits, true, false, false, SRule::PAGE_NONE, 0,
     {{nullptr, u"DataTypeList", M::SLOT_DATA_TYPE_LIST, &CreateCommon<CKVTDataTypeList>, false}}},
    {M::DATALIST_NODE_NAME, false, KVT_PROTOCOL_NONE, M::READ_DATA_LIST, false, true, false, SRule::PAGE_WHEN_READ,
     M::PARAM_DATA_LIST, {{nullptr, u"DataList", M::SLOT_DATA_LIST, &CreateCommon<CKVTDataList>, true}}},
    {M::SIMPLEDIAGNOSIS_NODE_NAME, false, KVT_PROTOCOL_NONE, M::READ_SIMPLE_DIAGNOSIS, false, true, false,
     SRule::PAGE_WHEN_READ, M::PARAM_SIMPLE_DIAGNOSIS,
     {{nullptr, u"SimpleDiagnosis", M::SLOT_SIMPLE_DIAGNOSIS, &CreateCommon<CKVTDataList>, true}}},
    {M::INITIALSETTINGS_NODE_NAME, false, KVT_PROTOCOL_NONE, M::READ_INITIAL_SETTINGS, false, true, false,
     SRule::PAGE_WHEN_FILLED, M::PARAM_INITIAL_SETTINGS,
     {{M::TABLELIST_NODE_NAME, u"InitialSettings/TableList", M::SLOT_INITIAL_SETTING_DATA_LIST,
       &CreateCommon<CKVTDataList>, true},
      {M::DATATESTTABLELIST_NODE_NAME, u"InitialSettings/DataTestTableList", M::SLOT_INITIAL_SETTING_TEST_LIST,
       &CreateCommon<CKVTDataTestList>, false}}},
    {M::FUNCTIONALTEST_NODE_NAME, false, KVT_PROTOCOL_NONE, M::READ_FUNCTION_TEST, false, true, true,
     SRule::PAGE_WHEN_FILLED, M::PARAM_FUNCTION_TEST,
     {{M::DATATESTTABLELIST_NODE_NAME, u"FunctionTest/DataTestTableList", M::SLOT_FUNCTION_TEST_LIST,
       &CreateCommon<CKVTDataTestList>, false}}},
    {M::CAN_FUNCTIONALTEST_NODE_NAME, false, KVT_PROTOCOL_CAN, M::READ_FUNCTION_TEST, false, true, true,
     SRule::PAGE_WHEN_FILLED, M::PARAM_FUNCTION_TEST,
     {{M::DATATESTTABLELIST_NODE_NAME, u"FunctionTest/DataTestTableList", M::SLOT_FUNCTION_TEST_LIST,
       &CreateCommon<CKVTDataTestList>, false}}},
    {M::DRIVE_RECORDER_NODE_NAME, true, KVT_PROTOCOL_NONE, M::READ_DRIVE_RECORDER, false, true, false,
     SRule::PAGE_WHEN_READ, M::PARAM_DRIVE_RECORDER, {{nullptr, u"DriveRecorder", M::SLOT_DRIVE_RECORDER, nullptr, false}}},
    {M::REWRITE_MODE_NODE_NAME, false, KVT_PROTOCOL_NONE, M::READ_REWRITE_MODE, false, true, false,
     SRule::PAGE_WHEN_READ, M::PARAM_REWRITE_MODE,
     {{M::PARAMETER_LIST_NODE_NAME, u"RewriteMode/ParameterList", M::SLOT_REWRITE_MODE, nullptr, false}}},
    {M::MAINTENANCESCHEDULE_NODE_NAME, false, KVT_PROTOCOL_NONE, M::READ_MAINTENANCE_SCHEDULE, false, true, false,
     SRule::PAGE_WHEN_READ, M::PARAM_MAINTENANCE_SCHEDULE,
     {{M::PARAMETER_LIST_NODE_NAME, u"MaintananceScheduleList/ParameterList", M::SLOT_MAINTENANCE_SCHEDULE, nullptr,
       false}}},
};

bool Matches(const SRule& rule, const CString& strName, int nProtocol) {
    // A protocol-bound rule never matches another protocol: "CANFunctionTest" is a section only
    // when the target is KVT_PROTOCOL_CAN.
    if (rule.nOnlyProtocol != KVT_PROTOCOL_NONE && rule.nOnlyProtocol != nProtocol) return false;
    // Only the drive recorder rule compares ignoring case; all the others need the exact name.
    return rule.bIgnoreCase ? strName.EqualsNoCase(rule.pszElement) : strName == rule.pszElement;
}

}  // namespace

CModelParameter* CModelParameter::GetSessionModel() {
    CModelParameter* (*pfn)() = g_pfnSessionModel.load(std::memory_order_acquire);
    // Null until a getter is installed.
    return pfn ? pfn() : nullptr;
}

void CModelParameter::InstallSessionModel(CModelParameter* (*pfnGet)()) {
    g_pfnSessionModel.store(pfnGet, std::memory_order_release);
}

template <typename T>
T* CModelParameter::Slot(SECTION_SLOT eSlot) const {
    // Unchecked cast: the slot's type rests on the factories registered for that slot's keys.
    return static_cast<T*>(m_arrSection[eSlot].Get());
}

CHistoryList* CModelParameter::GetHistoryList() const { return Slot<CHistoryList>(SLOT_HISTORY_LIST); }
CKVTDataList* CModelParameter::GetDataList() const { return Slot<CKVTDataList>(SLOT_DATA_LIST); }
CKVTDataList* CModelParameter::GetSimpleDiagnosisDataList() const { return Slot<CKVTDataList>(SLOT_SIMPLE_DIAGNOSIS); }
CKVTDataList* CModelParameter::GetInitialSettingDataList() const {
    return Slot<CKVTDataList>(SLOT_INITIAL_SETTING_DATA_LIST);
}
CKVTDataTestList* CModelParameter::GetInitialSettingDataTestList() const {
    return Slot<CKVTDataTestList>(SLOT_INITIAL_SETTING_TEST_LIST);
}
CKVTDataTestList* CModelParameter::GetFunctionalTestDataTestList() const {
    return Slot<CKVTDataTestList>(SLOT_FUNCTION_TEST_LIST);
}
CParameterList* CModelParameter::GetParamList() const { return Slot<CParameterList>(SLOT_PARAMETER_LIST); }
// The drive recorder is read as a history list, and only a family class reads it, since its rule
// has no common class.
CHistoryList* CModelParameter::GetDriveRecorderList() const { return Slot<CHistoryList>(SLOT_DRIVE_RECORDER); }
CRewriteParameterList* CModelParameter::GetRewriteModeList() const {
    return Slot<CRewriteParameterList>(SLOT_REWRITE_MODE);
}
CMaintenanceScheduleParameterList* CModelParameter::GetMaintenanceScheduleList() const {
    return Slot<CMaintenanceScheduleParameterList>(SLOT_MAINTENANCE_SCHEDULE);
}
CKVTDataTypeList* CModelParameter::GetDataTypeList() const { return Slot<CKVTDataTypeList>(SLOT_DATA_TYPE_LIST); }

CModelParameter::CModelParameter() : m_strModelVersion(kDefaultModelVersion) {}

CModelParameter::~CModelParameter() { ResetParameter(); }

// Compares ignoring case, so "1.0A" and "1.0a" count as the same key and give 0; any other
// difference gives 1.
int CModelParameter::IsOldKey() const { return m_strModelVersion.EqualsNoCase(m_strKeyVersion) ? 0 : 1; }

namespace {

// Callers may pass any number cast to the enums.
bool InFeatureTable(int nParam, int nFeature) {
    return nParam >= 0 && nParam < CModelParameter::PAGE_COUNT && nFeature >= 0 &&
           nFeature < CModelParameter::FEATURE_COUNT;
}

}  // namespace

void CModelParameter::SetFeatureFlag(PARAM_TYPE eParam, FEATURE_TYPE eFeature, int nValue) {
    // An index outside the table is dropped without effect, and GetFeatureFlag then answers 0.
    if (InFeatureTable(eParam, eFeature)) m_arrFeature[eParam][eFeature] = nValue;
}

int CModelParameter::GetFeatureFlag(PARAM_TYPE eParam, FEATURE_TYPE eFeature) const {
    return InFeatureTable(eParam, eFeature) ? m_arrFeature[eParam][eFeature] : 0;
}

int CModelParameter::GetPageActive(int nPage) const {
    // A page outside the table reads as 0.
    return nPage >= 0 && nPage < PAGE_COUNT ? m_arrPageActive[nPage] : 0;
}

void CModelParameter::ResetParameter() {
    // Each slot drops its reference. The DTC lists are emptied of their children before the
    // array's reference goes, so nothing stays reachable through a list that another holder keeps.
    for (CClassRef<CKVTDataNode>& section : m_arrSection) section.Reset(nullptr);
    for (void* pList : m_arrDTCList) {
        auto* pDTCList = static_cast<CDTCList*>(pList);
        pDTCList->RemoveAllChild();
        pDTCList->Release(0);
    }
    m_arrDTCList.RemoveAll();
}

int CModelParameter::ReadParameter(const CString& strPath) {
    CXmlReader reader;
    // Returns 0 only when the model file cannot be opened; a missing language file does not change
    // the result.
    if (!reader.Open(strPath)) return 0;
    ReadParameter(reader);
    // Closed before TranslateText opens the language file with a reader of its own.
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

    // Descends two levels, because the sections are the children of the document's root element. A
    // document without them leaves the model empty and still returns 1.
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
    // These names match case-sensitively, as the rule table does for all sections but one.
    if (strName == DEV_MODEL_VERSION) {
        m_strModelVersion = reader.GetAttribute(u"Version");
        if (m_strModelVersion.IsEmpty()) m_strModelVersion = kDefaultModelVersion;
    } else if (strName == XML_FORMAT_VERSION) {
        m_strFormatVersion = reader.GetAttribute(u"Version");
        // A missing or empty format version falls back to the target protocol: protocol 3 gives
        // "3.0".
        if (m_strFormatVersion.IsEmpty()) m_strFormatVersion.Format(u"%d.0", m_nTargetProtocol);
    } else if (strName == FEATURE_LIST_NODE_NAME) {
        // The first model in the process to meet a feature list reads it; later ones skip it.
        if (!m_bFeatureList) ReadFeatureList(reader);
    } else if (strName == PRODUCT_INFO_NODE_NAME) {
        // Only exactly "GEN" marks a generator. The value is read in document order, so only
        // sections after this element see it.
        m_nDeviceType = reader.GetAttribute(u"DeviceType") == u"GEN" ? DEVICE_TYPE_GENERATOR : DEVICE_TYPE_STANDARD;
    } else {
        for (const SSectionRule& rule : kSectionRules) {
            // The first rule matching the name decides. When its bits are not allowed, the element
            // is skipped without trying later rules, and names that no rule matches are ignored.
            if (!Matches(rule, strName, m_nTargetProtocol)) continue;
            if (Allows(rule.nReadBits)) ReadSectionLists(rule, reader);
            return;
        }
    }
}

void CModelParameter::ReadSectionLists(const SSectionRule& rule, CXmlReader& reader) {
    // A generator controller never reads this section, and its page is set to off.
    if (rule.bNoGenerator && m_nDeviceType == DEVICE_TYPE_GENERATOR) {
        m_arrPageActive[rule.nPage] = 0;
        return;
    }
    auto readList = [&](int nList) {
        // The list's reference is taken at once, so that nothing done while it reads itself
        // can drop it.
        CClassRef<CKVTDataNode> list(CreateList(rule, nList, reader));
        if (!list) return;
        // Gets the General parameter list as it stands now: null when none has been read yet, for
        // example when the General section comes later in the document.
        if (rule.lists[nList].bUsesParameterList)
            static_cast<CKVTDataList*>(list.Get())->SetParameterList(GetParamList());
        list->ReadXml(&reader);
        StoreList(rule.lists[nList].nSlot, std::move(list));
        // Set only when a list was created, so a section with no class for its list leaves the
        // page off.
        if (rule.ePage == SSectionRule::PAGE_WHEN_READ) m_arrPageActive[rule.nPage] = 1;
    };
    if (!rule.lists[0].pszChild) {
        readList(0);
    } else {
        // Each child whose name matches a list's child name, case-sensitively, is read; a child
        // name that appears twice is read twice.
        ForEachChildElement(reader, [&](const CString& strChild) {
            for (int nList = 0; nList < 2; ++nList) {
                const char16_t* pszChild = rule.lists[nList].pszChild;
                if (pszChild && strChild == pszChild) {
                    readList(nList);
                    return;
                }
            }
        });
    }
    if (rule.ePage == SSectionRule::PAGE_WHEN_FILLED) {
        // The page shows the first list's tables; the others alone do not make it.
        const CKVTDataNode* pShown = m_arrSection[rule.lists[0].nSlot].Get();
        // For InitialSettings, a TableList with no tables leaves the page off even when the
        // DataTestTableList is filled.
        m_arrPageActive[rule.nPage] = pShown && pShown->GetChildCount() > 0 ? 1 : 0;
    }
}

CKVTDataNode* CModelParameter::CreateList(const SSectionRule& rule, int nList, CXmlReader& reader) const {
    const SSectionRule::SList& list = rule.lists[nList];
    // The family's own class comes first. Without one, the common class serves only when the rule
    // is for every protocol (the data type list) or the protocol has a family; otherwise no list
    // is read. The drive recorder, rewrite mode and maintenance schedule rules have no common
    // class, so only a family class reads them.
    CModelNodeTable::Factory pfnCreate = CModelNodeTable::Find(m_nTargetProtocol, list.pszKey);
    if (!pfnCreate && (rule.bEveryProtocol || CModelNodeTable::HasFamily(m_nTargetProtocol)))
        pfnCreate = list.pfnCommon;
    CKVTDataNode* pList = pfnCreate ? pfnCreate(reader) : nullptr;
    // The const_cast is needed because the method is const; the node gets the model that builds
    // it.
    if (pList && rule.bKnowsModel) pList->SetModelParameter(const_cast<CModelParameter*>(this));
    return pList;
}

void CModelParameter::StoreList(int nSlot, CClassRef<CKVTDataNode> list) {
    if (nSlot == SLOT_DTC_LISTS) {
        // The array keeps a reference of its own, released in ResetParameter, so every DTCList
        // element of the file adds a list instead of replacing one.
        list->AddRef();
        m_arrDTCList.Add(list.Get());
        return;
    }
    // A list an earlier element of the same name left there is released.
    m_arrSection[nSlot] = std::move(list);
}

void CModelParameter::ReadFeatureList(CXmlReader& reader) {
    // The flags belong to the model the host asks (HasFeature goes to the manager's).
    CClassRef<CFeatureList> features(new CFeatureList(GetSessionModel()));
    features->ReadXml(&reader);
    m_bFeatureList = 1;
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
    // A path "C:\a.b\model.xml" with code "JPN" gives "C:\a.b\model.JPN.xml"; "data/model", with
    // no dot in the file name, gives "data/model.JPN".
    const int nExtStart = nDot >= nNameStart ? nDot : strModelPath.GetLength();
    CString strCode;
    // strCode starts empty, so a locale with no code turns "model.xml" into "model..xml".
    GetLangModelExt(strCode);
    return strModelPath.Left(nExtStart) + u"." + strCode + strModelPath.Mid(nExtStart);
}

int CModelParameter::TranslateText(const CString& strPath) {
    CXmlReader reader;
    // Returns 0 when no language file sits beside the model; the model then keeps the texts it
    // read.
    if (!reader.Open(GetLanguageFilePath(strPath))) return 0;
    return TranslateText(reader);
}

int CModelParameter::TranslateText(CXmlReader& reader) {
    // Uses the same two-level descent as the model file and always returns 1, even when no section
    // is recognised.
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
    // Each helper reads its table only when the target list exists, then applies and drops it
    // before the reader moves on, since the table's texts point into the reader's document.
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
    auto translateRewrite = [&](CRewriteParameterList* pList) {
        if (!pList) return;
        CTRewriteParameterList table;
        table.Read(reader);
        pList->TranslateText(table);
    };

    // Language sections match ignoring case, unlike model sections.
    if (strName.EqualsNoCase(DTC_LIST_GROUP_NODE_NAME)) {
        if (m_arrDTCList.IsEmpty()) return;
        CTDTCList table;
        table.Read(reader);
        // One table serves every DTC list that was read.
        for (void* pList : m_arrDTCList) static_cast<CDTCList*>(pList)->TranslateText(table);
    } else if (strName.EqualsNoCase(HISTORY_PARAMETER_LIST_NODE_NAME)) {
        // The history and drive recorder tables translate the parameter lists held inside those
        // lists; a null list leaves the section unread.
        translateParameters(GetHistoryList() ? GetHistoryList()->GetParameterList() : nullptr);
    } else if (strName.EqualsNoCase(DATA_TYPE_LIST_NODE_NAME)) {
        if (!GetDataTypeList()) return;
        CTTextMap table(u"DisplayValue", u"Value");
        table.Read(reader);
        GetDataTypeList()->TranslateText(table);
    } else if (strName.EqualsNoCase(GENERAL_PARAMETER_LIST_NODE_NAME)) {
        translateParameters(GetParamList());
    } else if (strName.EqualsNoCase(DATALIST_NODE_NAME)) {
        translateTables(GetDataList());
    } else if (strName.EqualsNoCase(SIMPLEDIAGNOSIS_NODE_NAME)) {
        translateTables(GetSimpleDiagnosisDataList());
    } else if (strName.EqualsNoCase(INITIALSETTINGS_NODE_NAME)) {
        // Only the InitialSettings table list is translated; its DataTestTableList gets no text
        // here.
        translateTables(GetInitialSettingDataList());
    } else if (strName.EqualsNoCase(DRIVER_RECORDER_PARAM_LIST_NODE_NAME)) {
        translateParameters(GetDriveRecorderList() ? GetDriveRecorderList()->GetParameterList() : nullptr);
    } else if (strName.EqualsNoCase(REWRITE_MODE_PARAM_LIST_NODE_NAME)) {
        translateRewrite(GetRewriteModeList());
    } else if (strName.EqualsNoCase(MAINTENANCESCHEDULE_MODE_PARAM_LIST_NODE_NAME)) {
        translateRewrite(GetMaintenanceScheduleList());
    } else if (strName.EqualsNoCase(FUNCTIONALTEST_NODE_NAME)) {
        if (!GetFunctionalTestDataTestList()) return;
        // Each "DataTestTableList" child, matched by exact name, is read into its own table and
        // applied to the one function-test list.
        ForEachChildElement(reader, [&](const CString& strChild) {
            if (strChild != DATATESTTABLELIST_NODE_NAME) return;
            CTKVTDataTestGroup_Item table;
            table.Read(reader);
            GetFunctionalTestDataTestList()->TranslateText(table);
        });
    }
}
