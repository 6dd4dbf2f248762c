// Shared pieces of the start-up and re-connection tests: a throw-away installation with
// a small catalogue, a host profile in memory, and the in-process simulator on a
// pseudo-terminal that stays the same while the ECU behind it is swapped (a technician
// plugging another ECU into the interface).
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "comm/DeviceManager.h"
#include "core/LogicalManager.h"
#include "platform/HostProfile.h"
#include "sim/Simulator.h"
#include "support/AnswerWindows.h"
#include "support/TempInstallation.h"
#include "support/CommTestSupport.h"

namespace startuptest {

using ecusim::Bytes;
using Codes = std::map<std::string, std::string>;

// The inquiry and the interface's answers as they pass the wire.
inline const Bytes kInquiry{0x01, 0x50, 0x54, 0x04};
// The CAN device-code request (identification).
inline const Bytes kDeviceCodeRequest{0x01, 0x07, 0xC0, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC6, 0x04};
// A request of no diagnostic function, answered on 0x3C1 by the test ECUs' table.
inline const Bytes kProbeRequest{0x01, 0x07, 0xC0, 0x05, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC3, 0x04};
inline const Bytes kProbeAnswer{0x01, 0x03, 0xC1, 0x05, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0xC6, 0x04};

// ECUs of the tests: one CX100, one sold as CX300 or CX310, and one no product matches.
inline const Codes kCX100{{"category", "21"}, {"modelUpper", "03"}, {"modelLower", "4A"}, {"typeUpper", "00"},
                          {"typeLower", "07"}};
inline const Codes kCX300{{"category", "22"}, {"modelUpper", "31"}, {"modelLower", "10"}, {"typeUpper", "02"},
                          {"typeLower", "01"}};
inline const Codes kUnknownEcu{{"category", "21"}, {"modelUpper", "03"}, {"modelLower", "4B"}, {"typeUpper", "00"},
                               {"typeLower", "07"}};

// The catalogue's CAN timing (ms). The response time-out is wide: it is waited out only
// when the ECU stays silent, and a busy machine can delay an answer by hundreds of ms.
// The request time-out paces every batch, so it stays short for the page tests' batches of
// several requests; a pass then sends its requests again when an answer comes later than
// that (harmless there). Tests that count what the ECU got take kAnsweredCANTimeouts.
struct CANTimeouts {
    int request = 200;
    int response = 1000;
    int read = 100;
    int identification = 150;
    int retries = 3;
};

// For tests that count requests: no pass is repeated while an answer is on its way. A
// single request's wait (the read time-out) stays short, since tests break the ECU for
// whole exchanges of five such waits.
inline constexpr CANTimeouts kAnsweredCANTimeouts{testsupport::kWideAnswerWindowMs, testsupport::kWideAnswerWindowMs,
                                                  100, 150, 3};
// For tests that wait out a silent ECU.
inline constexpr CANTimeouts kSilentCANTimeouts{200, 300, 100, 150, 3};

inline std::string ProductList(const CANTimeouts& t = {}) {
    return R"(<?xml version="1.0" encoding="utf-8"?>
<ProductList>
  <ProductInfo Name="CX100" CategoryCode="21" ModelCodeUpper="03" ModelCodeLower="4A"
               TypeCodeUpper="00" TypeCodeLower="07" ModelXmlName="CX100.xml" Protocol="3"/>
  <ProductInfo Name="CX300,CX310" CategoryCode="22" ModelCodeUpper="31" ModelCodeLower="10"
               TypeCodeUpper="02" TypeCodeLower="01" ModelXmlName="Model.xml" Protocol="3"/>
  <CANTimeout RequestTimeout=")" +
           std::to_string(t.request) + R"(" ResponseTimeout=")" + std::to_string(t.response) + R"(" ReadTimeout=")" +
           std::to_string(t.read) + R"(" DeviceIdentificationTimeout=")" + std::to_string(t.identification) +
           R"(" RetryCount=")" + std::to_string(t.retries) + R"("/>
</ProductList>
)";
}

inline const std::string kProductList = ProductList();

// A model definition whose version tells the tests which file was read.
inline std::string ModelFile(const std::string& version) {
    return R"(<?xml version="1.0" encoding="utf-8"?>
<ModelDefinition>
  <Model Version=")" + version + R"("/>
  <DTCList Type="CAN"/>
</ModelDefinition>
)";
}

inline ecusim::Scenario Scenario(const Codes& codes, char protocolCode = 'C') {
    ecusim::Scenario scenario;
    scenario.protocolCode = protocolCode;
    scenario.identification = codes;
    scenario.answers.push_back({ecusim::BytePattern(ecusim::ToHex(kProbeRequest)), kProbeAnswer});
    return scenario;
}

inline std::string Utf8(const CString& text) { return text.ToUtf8(); }

// The fixture's pseudo-terminal, lent to one simulator after another.
class SharedLink : public ecusim::Link {
public:
    explicit SharedLink(ecusim::Link& link) : m_link(link) {}
    const std::string& ClientPath() const override { return m_link.ClientPath(); }
    int Fd() const override { return m_link.Fd(); }
    bool ClientPresent() override { return m_link.ClientPresent(); }
    void DropStale() override { m_link.DropStale(); }
    void HangUp() override { m_link.HangUp(); }

private:
    ecusim::Link& m_link;
};

// Connection states the host's callback heard.
class ConnectionEvents {
public:
    static void Callback(int nState, void* pContext) {
        auto* self = static_cast<ConnectionEvents*>(pContext);
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->m_states.push_back(nState);
    }
    std::vector<int> States() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_states;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<int> m_states;
};

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_install = std::make_unique<TempInstallation>();
        UseCANTimeouts(CANTimeouts{});
        m_install->WriteFile("CONF/CX100/Operation/CX100.xml", ModelFile("1.1"));
        m_install->WriteFile("CONF/CX310/Operation/Model.xml", ModelFile("3.1"));
        SetHostProfile(&m_profile);
        m_windows.emplace();
    }

    void TearDown() override {
        m_windows.reset();
        // The manager stops the read thread before the simulator goes away.
        delete CLogicalManager::GetExistingInstance();
        m_sim.reset();
        SetHostProfile(nullptr);
        m_install.reset();
    }

    // Puts an ECU behind the interface, in place of the one there before; the port
    // stays the same.
    void PlugIn(const ecusim::Scenario& scenario) {
        m_sim.reset();
        m_sim = std::make_unique<ecusim::Simulator>(scenario, std::make_unique<SharedLink>(m_pty));
        m_sim->Start();
        CDeviceManager::GetInstance()->SetPortNo(CString::FromUtf8(m_pty.ClientPath()));
    }

    // Rewrites the catalogue with this CAN timing; before the manager reads it.
    void UseCANTimeouts(const CANTimeouts& timeouts) { m_install->WriteFile("ProductList.xml", ProductList(timeouts)); }

    // For tests where the interface or the ECU stays silent: each unanswered attempt lasts
    // a whole answer window, so these keep the library's short ones.
    void KeepLibraryWindows() { m_windows.reset(); }
    // The environment that gives a kvtdiag run the same windows as this process.
    std::string KvtdiagEnvironment() const { return m_windows ? testsupport::KvtdiagAnswerWindows() : std::string(); }

    // The manager after the host's first call.
    CLogicalManager* Manager() {
        CLogicalManager* manager = CLogicalManager::GetInstance();
        if (!m_bUpdated) {
            manager->InitialUpdate();
            m_bUpdated = true;
        }
        return manager;
    }

    void StoreProtocol(int nProtocol) {
        m_profile.WriteProfileInt(u"DeviceInfo", u"ProtocolCode", nProtocol);
    }
    void StoreModelName(const char* pszName) {
        m_profile.WriteProfileString(u"InputInfo", u"Model Name", CString::FromUtf8(pszName));
    }
    int StoredProtocol() { return m_profile.GetProfileInt(u"DeviceInfo", u"ProtocolCode", 0); }

    // Requests the ECU side received that equal the bytes.
    size_t CountRequests(const Bytes& bytes) const {
        const std::vector<Bytes> all = m_sim->Requests();
        return static_cast<size_t>(std::count(all.begin(), all.end(), bytes));
    }

    std::vector<std::string> LogEntries() const { return commtest::LogEntries(m_install->Base() / "DeviceDebug.log"); }
    // Requests the library sent that equal the bytes, as its log tells.
    size_t CountSent(const Bytes& bytes) const { return commtest::CountSent(LogEntries(), bytes); }
    size_t CountLogEntries(const std::string& text) const {
        size_t count = 0;
        for (const std::string& line : LogEntries()) count += line.find(text) != std::string::npos ? 1 : 0;
        return count;
    }

    std::string BaseText() const { return m_install->BaseText(); }

    CMemoryHostProfile m_profile;
    std::unique_ptr<TempInstallation> m_install;
    std::optional<testsupport::AnswerWindows> m_windows;
    ecusim::PtyLink m_pty;
    std::unique_ptr<ecusim::Simulator> m_sim;
    bool m_bUpdated = false;
};

}  // namespace startuptest
