// CLogicalManager: the start-up of a diagnosis (protocol inquiry, device, data handler,
// identification, paths, model) and the re-establishment of a broken connection.
#include <memory>
#include <utility>

#include "comm/CANCommDevice.h"
#include "comm/DeviceManager.h"
#include "comm/SerialCommDevice.h"
#include "core/DeviceIdentifier.h"
#include "protocols/IdentificationReader.h"
#include "core/LogicalManager.h"
#include "core/ProtocolDetector.h"
#include "platform/HostProfile.h"
#include "platform/Time.h"
#include "protocols/DataHandler.h"
#include "protocols/ProtocolFamily.h"

const char16_t* const CLogicalManager::INPUT_INFO_SECTION = u"InputInfo";
const char16_t* const CLogicalManager::MODEL_NAME_ENTRY = u"Model Name";

namespace {

constexpr int IDENTIFICATION_ATTEMPTS = 5;
// The interface's own rate, at which it answers the protocol inquiry.
constexpr DWORD INQUIRY_RATE = 38400;
// Time the interface needs after the inquiry before the protocol's device may open.
constexpr DWORD REOPEN_PAUSE_MS = 500;

// Models that can be chosen by name without asking the interface.
struct NamedModel {
    const char16_t* name;
    int protocol;
    const char16_t* modelFile;
    DWORD category;
};
constexpr NamedModel NAMED_MODELS[] = {
    {u"QR310", CDeviceManager::KVT_PROTOCOL_FRAMED, u"Model.xml", 1},
    {u"TWX2280e", CDeviceManager::KVT_PROTOCOL_SERIAL, u"Model.xml", 7},
    {u"PZ400", CDeviceManager::KVT_PROTOCOL_CAN, u"Model.xml", 6},
};

void LogDeviceText(const char* pszText) {
    if (CCommunicationDevice* device = CDeviceManager::GetInstance()->GetCommunicationDevice())
        device->LogText(pszText);
}

// The device manager calls this when an exchange failed.
int ReestablishConnectionCallback() { return CLogicalManager::GetInstance()->ReestablishConnection(); }

CString CategoryText(DWORD dwCategory) {
    CString text;
    text.Format(u"%d", dwCategory);
    return text;
}

}  // namespace

int CLogicalManager::UpdateTargetProtocol() {
    CDeviceManager* devices = CDeviceManager::GetInstance();
    SetErrorCode(0);
    // Until this start-up has identified an ECU, none counts as connected.
    m_session.SetDeviceName(CString());
    m_deviceInfo.SetName(CString());
    devices->InitialDevice();
    devices->SetActivScreen(u"Initial Comm");

    CProtocolDetector detector;
    SetTargetProtocol(detector.DetectProtocol());
    m_inquiryAnswer = detector.GetAnswerCode();
    if (GetTargetProtocol() == CProtocolDetector::NO_ANSWER || GetTargetProtocol() == -1) {
        const int nStored = GetLastDeviceProtocol();
        if (nStored == 0) {
            SetErrorCode(GetTargetProtocol() == CProtocolDetector::NO_ANSWER ? ERROR_NO_PROTOCOL : -1);
            return STARTUP_FAILED;
        }
        SetTargetProtocol(nStored);
    }

    devices->UpdateProtocol(GetTargetProtocol());
    InitializeCommDataHandler();
    devices->InitializeDataBuffer();
    devices->EnableReadThread(1);

    bool bIdentified = false;
    for (int attempt = 0; attempt < IDENTIFICATION_ATTEMPTS && !bIdentified; ++attempt) {
        if (attempt > 0) LogDeviceText("Device identification trying again");
        bIdentified = ReadTargetDeviceName() != 0;
        if (!bIdentified) LogDeviceText("Device identification failed");
    }
    if (!bIdentified) {
        devices->EnableReadThread(0);
        return STARTUP_FAILED;   // the error code is the last attempt's
    }
    LogDeviceText("Device identification success");

    if (m_session.GetDeviceName().Find(u',') >= 0) {
        const CString strModel = PickModelName();
        if (strModel.IsEmpty()) return STARTUP_MODEL_NAME_UNKNOWN;
        m_session.SetDeviceName(strModel);
        m_deviceInfo.SetName(strModel);
    }
    return InitializeDeviceSettings(m_session.GetDeviceName());
}

CString CLogicalManager::PickModelName() const {
    CString strStored = GetHostProfile()->GetProfileString(INPUT_INFO_SECTION, MODEL_NAME_ENTRY, CString());
    strStored.Trim();
    if (strStored.IsEmpty()) return CString();
    // Whole names only: a part of a name, or of the list, names no folder of its own.
    for (CString name : m_deviceInfo.GetNameList()) {
        if (name.Trim() == strStored) return strStored;
    }
    return CString();
}

CStringArray CLogicalManager::GetModelsChosenByName() {
    CStringArray names;
    for (const NamedModel& model : NAMED_MODELS) names.Add(model.name);
    return names;
}

int CLogicalManager::UpdateTargetProtocol(CString strModel) {
    CDeviceManager::GetInstance()->InitialDevice();
    strModel.Trim();
    for (const NamedModel& model : NAMED_MODELS) {
        if (strModel != model.name) continue;
        SetTargetProtocol(model.protocol);
        m_deviceInfo.SetModelFileName(model.modelFile);
        m_deviceInfo.SetCategoryCode(model.category);
        SetCategoryCode(model.category);
    }
    return StartChosenModel(strModel);
}

int CLogicalManager::UpdateTargetProduct(const CDeviceInfo& product, CString strName) {
    CDeviceManager::GetInstance()->InitialDevice();
    strName.Trim();
    SetTargetProtocol(product.GetProtocol());
    m_deviceInfo = product;
    SetCategoryCode(product.GetCategoryCode());
    return StartChosenModel(strName);
}

int CLogicalManager::StartChosenModel(const CString& strModel) {
    CDeviceManager* devices = CDeviceManager::GetInstance();
    devices->UpdateProtocol(GetTargetProtocol());
    InitializeCommDataHandler();
    m_session.SetDeviceName(strModel);

    CPathInfo* paths = CPathInfo::GetInstance();
    paths->Initialize(strModel, m_deviceInfo.GetModelFileName(), CategoryText(m_deviceInfo.GetCategoryCode()));
    m_bHasEQVFolder = CPathInfo::FolderExists(paths->GetEQVFolder());
    m_deviceInfo.SetName(strModel);

    ReadParameter();
    if (m_pDataHandler) m_pDataHandler->OnModelLoaded();
    devices->InitializeDataBuffer();
    devices->EnableReadThread(1);
    return 1;
}

int CLogicalManager::InitializeDeviceSettings(CString strDeviceName) {
    CDeviceManager* devices = CDeviceManager::GetInstance();
    m_session.SetDeviceName(strDeviceName);
    m_deviceInfo.SetName(strDeviceName);

    CPathInfo* paths = CPathInfo::GetInstance();
    paths->Initialize(strDeviceName, m_deviceInfo.GetModelFileName(), CategoryText(m_deviceInfo.GetCategoryCode()));
    if (!paths->CheckFoldersAndFiles()) {
        devices->EnableReadThread(0);
        return 1;   // error code 4 or 5 from the check
    }

    devices->SetReestablishConnectionCB(&ReestablishConnectionCallback);
    m_bHasEQVFolder = CPathInfo::FolderExists(paths->GetEQVFolder());
    ReadParameter();
    if (m_pDataHandler) m_pDataHandler->OnModelLoaded();
    if (CCommunicationDevice* device = devices->GetCommunicationDevice()) device->SetConnected(1);
    SaveLastDeviceProtocol(GetTargetProtocol());
    return 0;
}

int CLogicalManager::ReadTargetDeviceName() {
    CDeviceIdentifier identifier(&m_deviceInfoList);
    CString strName = m_session.GetDeviceName();
    const int bIdentified = identifier.Identify(GetTargetProtocol(), strName);
    m_session.SetDeviceName(strName);
    return bIdentified;
}

int CLogicalManager::ReestablishConnection() {
    // Also when a data handler calls it directly: nothing else may use the port
    // meanwhile. A nested call (an exchange of the identification failing) gives up.
    CDeviceManager::CExchangeLock lock(CDeviceManager::GetInstance());
    if (m_bReestablishing) return 0;
    m_bReestablishing = 1;
    const int nResult = ReestablishConnectionLocked();
    m_bReestablishing = 0;
    return nResult;
}

int CLogicalManager::ReestablishConnectionLocked() {
    CDeviceManager* devices = CDeviceManager::GetInstance();
    devices->SetActivScreen(u"Reestablish Connection");
    devices->EnableReadThread(0);
    CCommunicationDevice* device = devices->GetCommunicationDevice();
    if (!device) return 0;
    device->Close();

    int nProtocol;
    {
        // A plain device at the interface's own rate asks which protocol answers now.
        CSerialCommDevice probe;
        probe.SetLogger(devices->GetLogger());
        probe.SetPortBaudRate(INQUIRY_RATE);
        if (probe.Open() != 0) return 0;
        nProtocol = CProtocolDetector(&probe).DetectProtocol();
        if (nProtocol == CProtocolDetector::UNSERVED_ECU) {
            SetErrorCode(ERROR_UNSERVED_ECU);
            return 0;
        }
        if (nProtocol == CProtocolDetector::NO_ANSWER || nProtocol == -1) {
            const int nStored = GetLastDeviceProtocol();
            if (nStored == 0) {
                SetErrorCode(nProtocol == CProtocolDetector::NO_ANSWER ? ERROR_NO_PROTOCOL : -1);
                return 0;
            }
            nProtocol = nStored;
        }
        probe.Close();
    }
    if (nProtocol != GetTargetProtocol()) {
        SetDeviceChanged(1);
        return 0;   // the device stays closed: another ECU needs a new start-up
    }

    Sleep(REOPEN_PAUSE_MS);
    device->Open();
    devices->EnableReadThread(1);

    std::unique_ptr<CIdentificationReader> reader(CreateIdentificationReader(GetTargetProtocol()));
    if (!reader) {
        SetErrorCode(ERROR_NO_PROTOCOL);
        return 0;
    }
    CDeviceInfo info;
    const int bRead = reader->ReadDeviceInfo(info);
    reader.reset();
    if (!bRead) return 0;
    if (!info.IsSameDevice(m_deviceInfo)) {
        SetDeviceChanged(1);
        return 0;
    }
    device->SetConnected(1);
    return 1;
}

int CLogicalManager::GetLastDeviceProtocol() {
    return GetHostProfile()->GetProfileInt(DEV_INFO_REG_NAME, DEV_PROTOCOL_KEY_NAME, 0);
}

void CLogicalManager::SaveLastDeviceProtocol(int nProtocol) {
    GetHostProfile()->WriteProfileInt(DEV_INFO_REG_NAME, DEV_PROTOCOL_KEY_NAME, nProtocol);
}

CDataHandler* CLogicalManager::CreateDataHandler() {
    const SProtocolFamily* pFamily = CProtocolFamilyTable::Find(GetTargetProtocol());
    return pFamily && pFamily->pfnCreateDataHandler ? pFamily->pfnCreateDataHandler() : nullptr;
}

void CLogicalManager::InitializeCommDataHandler() {
    DeleteDataHandler();
    m_pDataHandler = CreateDataHandler();
    // The model's nodes find the handler of the connection here while the model loads.
    CDataHandler::SetConnectionHandler(m_pDataHandler);
    const SProtocolFamily* pFamily = CProtocolFamilyTable::Find(GetTargetProtocol());
    if (m_pDataHandler && pFamily && pFamily->pfnSetReestablishConnection)
        pFamily->pfnSetReestablishConnection(*m_pDataHandler, &ReestablishConnectionCallback);
    // The CAN read thread hands the broadcasts it does not serve itself to the handler.
    auto* canDevice = dynamic_cast<CCANCommDevice*>(CDeviceManager::GetInstance()->GetCommunicationDevice());
    auto* sink = dynamic_cast<ICANFrameSink*>(m_pDataHandler);
    if (canDevice && sink) canDevice->SetFrameSink(sink);
}

void CLogicalManager::DeleteDataHandler() {
    if (!m_pDataHandler) return;
    if (CDeviceManager* devices = CDeviceManager::GetExistingInstance()) {
        auto* canDevice = dynamic_cast<CCANCommDevice*>(devices->GetCommunicationDevice());
        auto* sink = dynamic_cast<ICANFrameSink*>(m_pDataHandler);
        if (canDevice && sink && canDevice->GetFrameSink() == sink) {
            canDevice->EnableReadThread(0);
            canDevice->SetFrameSink(nullptr);
        }
    }
    if (CDataHandler::GetConnectionHandler() == m_pDataHandler) CDataHandler::SetConnectionHandler(nullptr);
    delete std::exchange(m_pDataHandler, nullptr);
}
