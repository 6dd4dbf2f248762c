/*
 * Holds the single device manager, created lazily under g_instanceMutex, and the device of the
 * current protocol. InitialDevice installs the default serial device. UpdateProtocol then reopens
 * that device at a new rate, replaces it with a framed device, or hands the open port to a device
 * built by the registered CAN factory; every outgoing device is stopped before it is deleted.
 * ReadData runs exchanges under the exchange lock with one reconnect-and-retry. The static cancel
 * event and the active-screen text are shared with other threads.
 */
#include "comm/DeviceManager.h"

#include <filesystem>

#include "comm/FramedCommDevice.h"
#include "comm/SerialCommDevice.h"
#include "env/PathInfo.h"
#include "platform/Bool.h"
#include "platform/SerialPort.h"
#include "platform/Time.h"
#include "session/SessionState.h"

namespace {

constexpr DWORD kDefaultRate = 38400;
constexpr DWORD kSerialLineRate = 9600;
constexpr DWORD kFramedRate = 19200;
constexpr int kClearBlock = 50;

// Both are constant-initialised, so a device registering its factory from a static
// initialiser of another file finds them ready whatever the order of initialisation.
std::mutex g_instanceMutex;
CDeviceManager::CommDeviceFactory g_pfnCANDeviceFactory = nullptr;

// Narrow text for the log: Latin-1 stays, anything beyond becomes '?'.
std::string Narrow(const CString& text) {
    std::string out;
    out.reserve(static_cast<size_t>(text.GetLength()));
    // Example: the character 0x00E9 becomes the byte 0xE9, while 0x0100 and above become '?'.
    for (char16_t c : text.view()) out += c < 0x100 ? static_cast<char>(c) : '?';
    return out;
}

}  // namespace

CDeviceManager* CDeviceManager::m_pInstance = nullptr;
CEvent CDeviceManager::m_evtCancelCommunication(FALSE, FALSE);

CDeviceManager* CDeviceManager::GetInstance() {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (!m_pInstance) m_pInstance = new CDeviceManager();
    return m_pInstance;
}

CDeviceManager* CDeviceManager::GetExistingInstance() {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    return m_pInstance;
}

CDeviceManager::CDeviceManager() {
    m_strActiveScreen = u"None";
    const CString base = CPathInfo::GetInstance()->GetBaseFolder();
    if (!base.IsEmpty()) {
        const std::filesystem::path file = std::filesystem::path(base.ToUtf8()) / "DeviceDebug.log";
        m_logger.Open(file.string().c_str());
    }
}

CDeviceManager::~CDeviceManager() {
    // Stopped while still the manager's device: its threads may reach it as they end.
    if (m_pDevice) m_pDevice->Stop();
    // DeleteDevice stops it again and then destroys it, and the base destructor closes any port it
    // still holds.
    DeleteDevice(std::move(m_pDevice));
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (m_pInstance == this) m_pInstance = nullptr;
}

CDeviceManager::CommDeviceFactory CDeviceManager::SetCANCommDeviceFactory(CommDeviceFactory pfnFactory) {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    const CommDeviceFactory previous = g_pfnCANDeviceFactory;
    g_pfnCANDeviceFactory = pfnFactory;
    return previous;
}

void CDeviceManager::DeleteDevice(std::unique_ptr<CCommunicationDevice> pDevice) {
    // The device is destroyed when pDevice goes out of scope at the end of this call, after Stop.
    if (pDevice) pDevice->Stop();
}

void CDeviceManager::InitialDevice() {
    DeInitializeDevice();
    m_pDevice = std::make_unique<CSerialCommDevice>();
    m_pDevice->SetLogger(&m_logger);
    if (m_strPortName.IsEmpty()) m_strPortName = u"COM1";
    m_pDevice->SetPortBaudRate(kDefaultRate);
    // The result is not checked, so a port that fails to open leaves a device with no port.
    m_pDevice->Open();
}

void CDeviceManager::DeInitializeDevice() {
    if (!m_pDevice) return;
    m_pDevice->Stop();
    m_pDevice->Close();
    DeleteDevice(std::move(m_pDevice));
}

void CDeviceManager::UpdateProtocol(int nProtocol) {
    switch (nProtocol) {
    case KVT_PROTOCOL_SERIAL:
        if (!m_pDevice) return;
        // The same device object stays: it is stopped and closed, given 100 ms, then reopened at
        // 9600 baud. Without a device nothing happens.
        m_pDevice->Stop();
        m_pDevice->Close();
        Sleep(100);
        m_pDevice->SetPortBaudRate(kSerialLineRate);
        m_pDevice->Open();
        return;
    case KVT_PROTOCOL_FRAMED: {
        // Built before the old device is removed. The old one is stopped, closed and deleted, and
        // 500 ms pass before the new one opens at 19200 baud.
        std::unique_ptr<CCommunicationDevice> pDevice = std::make_unique<CFramedCommDevice>();
        pDevice->SetLogger(&m_logger);
        if (m_pDevice) {
            m_pDevice->Stop();
            m_pDevice->Close();
            DeleteDevice(std::move(m_pDevice));
        }
        Sleep(500);
        m_pDevice = std::move(pDevice);
        m_pDevice->SetPortBaudRate(kFramedRate);
        m_pDevice->Open();
        return;
    }
    case KVT_PROTOCOL_CAN: {
        CommDeviceFactory factory;
        {
            std::lock_guard<std::mutex> lock(g_instanceMutex);
            factory = g_pfnCANDeviceFactory;
        }
        // The factory is copied under the mutex but called outside it.
        std::unique_ptr<CCommunicationDevice> pDevice(factory ? factory() : nullptr);
        if (!pDevice) return;   // no CAN transport in this build: keep the current device
        pDevice->SetLogger(&m_logger);
        if (m_pDevice) {
            // The old device lets go of the port before anyone else uses it; it keeps its
            // line settings and time-outs.
            m_pDevice->Stop();
            // The port is moved, not reopened, so the CAN device keeps the previous line settings
            // and time-outs; with no old device it starts without a port.
            pDevice->SetHandle(m_pDevice->TakeHandle());
            DeleteDevice(std::move(m_pDevice));
        }
        m_pDevice = std::move(pDevice);
        return;
    }
    default:
        return;
    }
}

void CDeviceManager::SetPortNo(CString strPort) { m_strPortName = std::move(strPort); }

void CDeviceManager::GetPortNo(CString& strPort) const { strPort = m_strPortName; }

void CDeviceManager::SendCommand(CByteArray& command) {
    if (m_pDevice) m_pDevice->SendData(command.GetSize(), command.GetData());
}

int CDeviceManager::ReadData(CByteArray& command, unsigned char* pResponse, int nResponseSize) {
    Lock();
    const int saved = nResponseSize;
    for (int attempt = 0; attempt < 2; ++attempt) {
        int result = -1;
        if (m_pDevice && m_pDevice->IsOpen()) {
            // The device gets its own copy of the pointer, so pResponse is unchanged by whatever
            // the device does with it.
            unsigned char* pBuffer = pResponse;
            result = m_pDevice->ReadData(nResponseSize, pBuffer, command.GetSize(), command.GetData());
        }
        nResponseSize = result;
        // Example: the first attempt returns -1 and a callback is set. The callback reports 1, the
        // size is restored and the second result is returned as it is. A callback returning 0 ends
        // the exchange with the failed result. m_bReconnecting keeps a ReadData made inside the
        // callback from starting a second reconnect.
        if (result > 0 || attempt == 1 || m_bReconnecting || !m_pfnReestablishConnection) break;

        m_bReconnecting = 1;
        const int reconnected = m_pfnReestablishConnection();
        m_bReconnecting = 0;
        if (reconnected == 0) break;
        nResponseSize = saved;
    }
    Unlock();
    return nResponseSize;
}

int CDeviceManager::IsCommunicationCanceled(unsigned long dwTimeout) {
    // Any value at or above INFINITE_WAIT waits forever, so a wide unsigned long is never cut to a
    // short time-out.
    const DWORD timeout = dwTimeout >= INFINITE_WAIT ? INFINITE_WAIT : static_cast<DWORD>(dwTimeout);
    return m_evtCancelCommunication.Wait(timeout) ? TRUE : FALSE;
}

int CDeviceManager::CancelCommunication() { return m_evtCancelCommunication.SetEvent(); }

void CDeviceManager::InitializeDataBuffer() {
    const CSessionState* session = CSessionState::GetExisting();
    // Does nothing without a session state or when the target protocol is not CAN.
    if (m_pDevice && session && session->GetTargetProtocol() == KVT_PROTOCOL_CAN) m_pDevice->InitializeDataBuffer();
}

void CDeviceManager::EnableReadThread(int bEnable) {
    const CSessionState* session = CSessionState::GetExisting();
    if (m_pDevice && session && session->GetTargetProtocol() == KVT_PROTOCOL_CAN) m_pDevice->EnableReadThread(bEnable);
}

void CDeviceManager::ClearReadBuffer() {
    if (!m_pDevice) return;
    unsigned char buffer[kClearBlock];
    for (;;) {
        int nLength = kClearBlock;
        // Each ReadPort with time-out 0 makes one non-waiting first read and then its follow-up
        // attempts; the loop stops at the first call that reads nothing.
        if (m_pDevice->ReadPort(buffer, &nLength, 0) <= 0) break;
    }
}

void CDeviceManager::Lock() {
    // The time-out is kept for callers that pass one; a critical section waits anyway.
    m_lock.Lock();
}

void CDeviceManager::Unlock() { m_lock.Unlock(); }

void CDeviceManager::SetActivScreen(const char16_t* pszName) {
    std::lock_guard<std::mutex> lock(m_screenMutex);
    m_strActiveScreen = CString(pszName);
}

const char16_t* CDeviceManager::GetActivScreen() const {
    std::lock_guard<std::mutex> lock(m_screenMutex);
    return m_strActiveScreen.GetString();
}

CString CDeviceManager::GetActivScreenText() const {
    std::lock_guard<std::mutex> lock(m_screenMutex);
    return m_strActiveScreen;
}

std::string CDeviceManager::GetScreenForLog() {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    // Reads m_pInstance directly while holding the mutex, since GetExistingInstance would lock the
    // same non-recursive std::mutex again.
    return m_pInstance ? Narrow(m_pInstance->GetActivScreenText()) : std::string("None");
}
