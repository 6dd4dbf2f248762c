/*
 * Implements the singleton manager. Construction builds the user history, an online model and the
 * internal-mode level. InitialUpdate creates the page logics and reads the catalogue and the
 * product folders. DestroyLogicalObjects tears down, in order, the page logics, the product
 * records, the device manager, the data handler and the paths. A namespace-scope initializer hands
 * the session-state, model and connected-device accessors to the lower layers during static
 * initialization, so they reach the instance through those accessors. Report file names and the
 * internal-mode level are also derived here.
 */
#include "core/LogicalManager.h"

#include "comm/DeviceManager.h"
#include "core/InternalModeSetting.h"
#include "env/Utility.h"
#include "pages/AllHistoryPageLogic.h"
#include "pages/DTCPageLogic.h"
#include "pages/DriveRecorderPageLogic.h"
#include "pages/FunctionTestPageLogic.h"
#include "pages/InitialSettingsPageLogic.h"
#include "pages/RewriteModePageLogic.h"
#include "pages/SimpleDiagnosisPageLogic.h"
#include "platform/FileSystem.h"
#include "platform/HostProfile.h"
#include "platform/Time.h"
#include "utillib/XmlReader.h"

// Aliases of CModelParameter's pointers, so both classes use one spelling of each element name.
const char16_t* const CLogicalManager::DTC_LIST_NODE_NAME = CModelParameter::DTC_LIST_NODE_NAME;
const char16_t* const CLogicalManager::HISTORY_LIST_NODE_NAME = CModelParameter::HISTORY_LIST_NODE_NAME;
const char16_t* const CLogicalManager::DATALIST_NODE_NAME = CModelParameter::DATALIST_NODE_NAME;
const char16_t* const CLogicalManager::GENERAL_NODE_NAME = CModelParameter::GENERAL_NODE_NAME;
const char16_t* const CLogicalManager::TYPE_PERSISTENT = CModelParameter::TYPE_PERSISTENT;
const char16_t* const CLogicalManager::PARAMETER_LIST_NODE_NAME = CModelParameter::PARAMETER_LIST_NODE_NAME;
const char16_t* const CLogicalManager::SIMPLEDIAGNOSIS_NODE_NAME = CModelParameter::SIMPLEDIAGNOSIS_NODE_NAME;
const char16_t* const CLogicalManager::INITIALSETTINGS_NODE_NAME = CModelParameter::INITIALSETTINGS_NODE_NAME;
const char16_t* const CLogicalManager::FUNCTIONALTEST_NODE_NAME = CModelParameter::FUNCTIONALTEST_NODE_NAME;
const char16_t* const CLogicalManager::TABLELIST_NODE_NAME = CModelParameter::TABLELIST_NODE_NAME;
const char16_t* const CLogicalManager::DATATESTTABLELIST_NODE_NAME = CModelParameter::DATATESTTABLELIST_NODE_NAME;
const char16_t* const CLogicalManager::COMBO_NODE_NAME = CModelParameter::COMBO_NODE_NAME;
const char16_t* const CLogicalManager::TYPE_LIST_NODE_NAME = CModelParameter::TYPE_LIST_NODE_NAME;
const char16_t* const CLogicalManager::DEV_INFO_REG_NAME = u"DeviceInfo";
const char16_t* const CLogicalManager::DEV_PROTOCOL_KEY_NAME = u"ProtocolCode";
const char16_t* const CLogicalManager::DEV_MODEL_VERSION = CModelParameter::DEV_MODEL_VERSION;
const char16_t* const CLogicalManager::PRODUCT_REG_KEY = PRODUCT_REGISTRY_KEY;

// GetInstance sets this on first use; the destructor of that same instance resets it to null.
CLogicalManager* CLogicalManager::ms_pInstance = nullptr;

namespace {

// The layers below reach the session state, the model and the connected ECU's record through
// these; asking creates the
// manager, as asking the manager itself would.
CSessionState& SessionOfInstance() { return CLogicalManager::GetInstance()->GetSessionState(); }
// Unlike SessionOfInstance, it gives null instead of creating a manager, for shutdown paths.
CSessionState* SessionOfExistingInstance() {
    CLogicalManager* pManager = CLogicalManager::GetExistingInstance();
    return pManager ? &pManager->GetSessionState() : nullptr;
}
CModelParameter* ModelOfInstance() { return CLogicalManager::GetInstance()->GetModelParameter(); }
CDeviceInfo* DeviceOfInstance() { return CLogicalManager::GetInstance()->GetDeviceInfo(); }
// The comma expression runs the three installs while this file's statics are initialized; the bool
// exists only to carry it.
const bool g_bSessionOwnerInstalled =
    (CSessionState::InstallOwner(&SessionOfInstance, &SessionOfExistingInstance),
     CModelParameter::InstallSessionModel(&ModelOfInstance), CDeviceInfo::InstallConnected(&DeviceOfInstance), true);

}  // namespace

CLogicalManager::CLogicalManager() {
    m_pUserHistoryManager.Reset(new CUserHistoryManager(CUserHistoryManager::FILE_NAME));
    m_pModelParameter.Reset(new CModelParameter);
    // A fresh model starts online.
    m_pModelParameter->SetIsOffline(0);
    // The level is decided once, here; without a valid setting the session's level stays as it
    // was.
    SetInternalMode();
}

CLogicalManager::~CLogicalManager() {
    DestroyLogicalObjects();
    m_pModelParameter.Reset(nullptr);
    // Only the registered instance clears the pointer, so a later GetInstance builds a new
    // manager.
    if (ms_pInstance == this) ms_pInstance = nullptr;
}

CLogicalManager* CLogicalManager::GetInstance() {
    if (!ms_pInstance) ms_pInstance = new CLogicalManager();
    return ms_pInstance;
}

void CLogicalManager::CreateLogicalObjects() {
    // Each page logic is created only when absent, so a second InitialUpdate keeps the existing
    // ones.
    if (!m_pDTCPageLogic) m_pDTCPageLogic = new CDTCPageLogic;
    if (!m_pAllHistoryPageLogic) m_pAllHistoryPageLogic = new CAllHistoryPageLogic;
    if (!m_pDriveRecorderPageLogic) m_pDriveRecorderPageLogic = new CDriveRecorderPageLogic;
    if (!m_pDataListPageLogic) m_pDataListPageLogic = new CDataListPageLogic;
    if (!m_pSimpleDiagnosisPageLogic) m_pSimpleDiagnosisPageLogic = new CSimpleDiagnosisPageLogic;
    if (!m_pInitialSettingsPageLogic) m_pInitialSettingsPageLogic = new CInitialSettingsPageLogic;
    if (!m_pFunctionTestPageLogic) m_pFunctionTestPageLogic = new CFunctionTestPageLogic;
    if (!m_pRewriteModePageLogic) m_pRewriteModePageLogic = new CRewriteModePageLogic;
    if (!m_pMaintenanceScheduleModePageLogic) m_pMaintenanceScheduleModePageLogic = new CMaintenanceScheduleModePageLogic;
}

void CLogicalManager::DestroyLogicalObjects() {
    // std::exchange nulls each pointer before it is deleted, so a repeated call deletes nothing
    // and the getters return null.
    delete std::exchange(m_pDTCPageLogic, nullptr);
    delete std::exchange(m_pAllHistoryPageLogic, nullptr);
    delete std::exchange(m_pDriveRecorderPageLogic, nullptr);
    delete std::exchange(m_pDataListPageLogic, nullptr);
    delete std::exchange(m_pSimpleDiagnosisPageLogic, nullptr);
    delete std::exchange(m_pInitialSettingsPageLogic, nullptr);
    delete std::exchange(m_pFunctionTestPageLogic, nullptr);
    delete std::exchange(m_pRewriteModePageLogic, nullptr);
    delete std::exchange(m_pMaintenanceScheduleModePageLogic, nullptr);
    ClearInstalledProductInfo();
    // Only a device manager that exists: making one now would truncate the debug log.
    if (CDeviceManager* devices = CDeviceManager::GetExistingInstance()) {
        // The read thread is disabled while the device manager is still whole.
        devices->EnableReadThread(0);
        delete devices;
    }
    // After the device: its read thread hands frames to the data handler.
    DeleteDataHandler();
    CPathInfo::DestroyInstance();
}

int CLogicalManager::InitialUpdate() {
    CreateLogicalObjects();
    m_deviceInfoList.ReadDevices();
    // The product names are read here only to be counted; UpdateProductList fills the stored list.
    CStringArray products;
    ReadInstalledProducts(products);
    // Both must be non-empty, e.g. two product folders with an empty catalogue give 0.
    return !products.IsEmpty() && m_deviceInfoList.GetChildCount() > 0 ? 1 : 0;
}

void CLogicalManager::ReadInstalledProducts(CStringArray& arrProducts) {
    // A folder that cannot be listed gives an empty listing, hence no products.
    for (const DirEntry& entry : ListDirectory(CPathInfo::GetInstance()->GetConfigurationFolder())) {
        // Plain files, the two dot entries and "Others" in any letter case are skipped.
        if (!entry.isFolder || entry.name == u"." || entry.name == u".." || entry.name.CompareNoCase(u"Others") == 0)
            continue;
        arrProducts.Add(entry.name);
    }
}

void CLogicalManager::ReadProductCodeInfo(CString& strProduct, CDeviceInfo& info) {
    // The catalogue names the product's model file (the folder may carry any one of the
    // names it is sold under); a folder the catalogue does not know keeps its codes in the
    // file named after the folder.
    const CDeviceInfo* catalogued = m_deviceInfoList.FindByAnyName(strProduct);
    // A catalogued product with an empty model file name also falls back, e.g. an unknown folder
    // "ABC" reads "ABC.xml".
    const CString file = catalogued && !catalogued->GetModelFileName().IsEmpty() ? catalogued->GetModelFileName()
                                                                                 : strProduct + u".xml";
    const CString path = CPathInfo::GetInstance()->GetOperationFilePath(strProduct, file);
    if (!CPathInfo::FileExists(path)) return;
    CXmlReader reader;
    // Each SetFirstChild descends one level, so the attributes come from the root's first child;
    // any failed step leaves info unchanged.
    if (!reader.Open(path) || !reader.SetFirstChild() || !reader.SetFirstChild()) return;
    info.ReadAttributes(&reader);
}

void CLogicalManager::UpdateProductList() {
    // Old records are released first, so a product removed from disk drops out of the list.
    ClearInstalledProductInfo();
    CStringArray products;
    ReadInstalledProducts(products);
    for (CString& product : products) {
        CDeviceInfo* info = new CDeviceInfo();
        // The list holds one reference per record; a product whose file is missing still gets a
        // default record.
        info->AddRef();
        ReadProductCodeInfo(product, *info);
        m_arrInstalledProducts.Add(info);
    }
}

void CLogicalManager::ClearInstalledProductInfo() {
    // Each Release matches the AddRef taken in UpdateProductList.
    for (CDeviceInfo* info : m_arrInstalledProducts) info->Release(0);
    m_arrInstalledProducts.RemoveAll();
}

const char16_t* CLogicalManager::GetDeviceImage() const {
    return CPathInfo::GetInstance()->GetDeviceImage();
}

int CLogicalManager::IsConnectedToDevice() const {
    // Connected means the stored record has a name, which Identify's SetDeviceInfo supplies on
    // success.
    return m_deviceInfo.GetName().IsEmpty() ? 0 : 1;
}

void CLogicalManager::GetReportFilename(CPathInfo::PATH_TYPE eType, const char16_t* pszKind, const char16_t* pszName,
                                        CString& strFile) {
    // A missing frame entry gives the text "NULL", so the name ends in "NULLNULL" when neither is
    // set.
    IHostProfile* profile = GetHostProfile();
    // Frame numbers are typed in by the user: each stays one file-name component.
    const CString frame = SafeFileNameComponent(profile->GetProfileString(u"InputInfo", u"Frame Number1", u"NULL")) +
                          SafeFileNameComponent(profile->GetProfileString(u"InputInfo", u"Frame Number2", u"NULL"));

    CString folder;
    CPathInfo::GetInstance()->GetPath(eType, folder);
    // No folder (paths not set up yet, or an unknown type): a bare name would land in the
    // host's current directory.
    if (folder.IsEmpty()) {
        strFile.Empty();
        return;
    }

    SYSTEMTIME now;
    GetLocalTime(&now);
    CString year;
    year.Format(u"%d", now.wYear);
    // Keeps the last two digits of the four-digit year.
    year = year.Right(2);

    // The method is static, so it reaches the record through GetInstance, which creates the
    // manager if there is none.
    const CDeviceInfo& device = GetInstance()->m_deviceInfo;
    CString name;
    // The category code is printed zero-padded to two digits, e.g. 7 as "07".
    name.Format(u"%2s%02d%02d_%02d%02d%02d_%s_%s_%02d_%s_%s.jpg", year, now.wMonth, now.wDay, now.wHour, now.wMinute,
                now.wSecond, SafeFileNameComponent(CString(pszKind)), SafeFileNameComponent(CString(pszName)),
                device.GetCategoryCode(), SafeFileNameComponent(device.GetName()), frame);
    strFile = JoinPath(folder, name);
}

CString CLogicalManager::DecryptText(const CString& strIn, BYTE key) {
    CString out(strIn);
    // XOR with the same key twice restores each character, so this one call both scrambles and
    // unscrambles.
    for (char16_t& ch : out.str()) ch = static_cast<char16_t>(ch ^ key);
    return out;
}

void CLogicalManager::SetInternalMode() {
    const CInternalModeSetting setting =
        CInternalModeSetting::Read(CPathInfo::GetInstance()->GetEnvironmentalSettingsFile());
    if (!setting.IsValid()) return;  // no setting: standard mode only
    // The key is kept even when the registry holds no code.
    m_byScrambleKey = setting.GetScrambleKey();

    // Only the machine part: a user cannot grant themselves a level.
    CString stored;
    if (!CUtility::ReadRegText(HKEY_LOCAL_MACHINE, PRODUCT_REG_KEY, u"Internal Mode", stored)) return;
    // The stored text is unscrambled with the file's key before LevelForCode reads its positions.
    m_session.SetInternalMode(setting.LevelForCode(DecryptText(stored, m_byScrambleKey)));
}
