// A serial-line connection as the start-up builds it, against the simulator on a
// pseudo-terminal: the serial device on the port at 9600 baud, target protocol 1 and the
// sample's SL200 model (or a test's own) loaded live into the manager. The simulator
// serves the sample's SL200 scenario, which a test may change before connecting.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/AnswerWindows.h"
#include "support/CommTestSupport.h"
#include "support/SimFaults.h"
#include "comm/DeviceManager.h"
#include "comm/SerialCommDevice.h"
#include "core/LogicalManager.h"
#include "model/ModelParameter.h"
#include "sim/Scenario.h"
#include "sim/SerialLineEcu.h"
#include "sim/Simulator.h"

namespace serialtest {

using Bytes = std::vector<uint8_t>;

inline const std::string kSampleModel = std::string(KVTLL_SAMPLE_DIR) + "/CONF/SL200/Operation/SL200.xml";
inline const std::string kSampleScenario = std::string(KVTLL_SAMPLE_DIR) + "/sim/sl200.scenario";

// A request as the line carries it: SOH, the text (command to checksum), EOT.
inline Bytes Frame(const std::string& text) {
    Bytes bytes(text.begin(), text.end());
    bytes.insert(bytes.begin(), 0x01);
    bytes.push_back(0x04);
    return bytes;
}

inline ecusim::ScenarioItem Item(const std::string& element, std::map<std::string, std::string> attributes,
                                 std::vector<ecusim::ScenarioItem> children = {}) {
    return ecusim::ScenarioItem{element, std::move(attributes), std::move(children)};
}

// A fault on every request that starts like pattern (count 0: every one).
inline ecusim::Fault FaultOn(ecusim::FaultKind kind, const Bytes& pattern, int count = 0) {
    ecusim::Fault fault;
    fault.kind = kind;
    fault.match = ecusim::BytePattern(ecusim::ToHex(pattern));
    fault.count = count;
    return fault;
}

// Progress reports (code, data) a handler made.
using Progress = std::vector<std::pair<int, intptr_t>>;
inline void RecordProgress(int code, void* data, void* context) {
    static_cast<Progress*>(context)->push_back({code, reinterpret_cast<intptr_t>(data)});
}

class SerialHandlerTest : public ::testing::Test {
protected:
    void SetUp() override { m_scenario = ecusim::LoadScenario(kSampleScenario); }

    // Starts the simulator on the scenario and connects with the model (read for
    // protocol 1, standard internal mode).
    void Connect(const std::string& modelPath = kSampleModel) {
        CLogicalManager* manager = CLogicalManager::GetInstance();
        manager->SetErrorCode(0);
        manager->SetTargetProtocol(CDeviceManager::KVT_PROTOCOL_SERIAL);
        // Wide answer windows, unless the ECU stays silent somewhere: then every unanswered
        // attempt would last a whole window.
        if (testsupport::LeavesRequestsUnanswered(m_scenario))
            m_windows.reset();
        else
            m_windows.emplace();

        m_sim = std::make_unique<ecusim::Simulator>(m_scenario);
        m_sim->Start();
        CDeviceManager* devices = CDeviceManager::GetInstance();
        devices->SetPortNo(CString::FromUtf8(m_sim->DevicePath()));
        devices->InitialDevice();
        ASSERT_TRUE(devices->GetCommunicationDevice()->IsOpen()) << m_sim->DevicePath();
        devices->UpdateProtocol(CDeviceManager::KVT_PROTOCOL_SERIAL);
        ASSERT_NE(dynamic_cast<CSerialCommDevice*>(devices->GetCommunicationDevice()), nullptr);

        m_pModel = new CModelParameter;
        m_pModel->AddRef();
        m_pModel->SetTargetProtocol(CDeviceManager::KVT_PROTOCOL_SERIAL);
        m_pModel->SetIsOffline(0);
        ASSERT_EQ(m_pModel->ReadParameter(CString::FromUtf8(modelPath)), 1) << modelPath;
        manager->SetModelParameter(m_pModel);
        m_sim->ClearRequests();
    }

    void TearDown() override {
        CDeviceManager::GetInstance()->DeInitializeDevice();
        m_sim.reset();
        if (m_pModel) m_pModel->Release(0);
    }

    // A model file of the test's own in the base folder; its path.
    std::string WriteModel(const std::string& name, const std::string& text) const {
        const std::filesystem::path path = m_base.Path() / name;
        std::ofstream(path) << text;
        return path.string();
    }
    // The sample model with one piece of its text replaced; its path.
    std::string SampleModelWith(const std::string& from, const std::string& to) const {
        std::string text = commtest::ReadFile(kSampleModel);
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
        return WriteModel("SL200-changed.xml", text);
    }

    // The ECU requests the simulator got since the connection, in order. A request sent
    // again right after itself counts once: on a loaded machine an answer can miss its read
    // window, and the repeat is the protocol's rule, not what a test is about.
    std::vector<Bytes> Requests() const {
        std::vector<Bytes> requests;
        for (const auto& request : m_sim->Requests())
            if (requests.empty() || requests.back() != request) requests.push_back(request);
        return requests;
    }
    // How often the request went out, as the debug log tells: the simulator may not have
    // taken in the last, unanswered one yet when the handler returns.
    size_t Sent(const Bytes& request) const {
        return commtest::CountSent(commtest::LogEntries(m_base.LogFile()), request);
    }
    ecusim::SerialLineEcu& Ecu() { return dynamic_cast<ecusim::SerialLineEcu&>(m_sim->GetEcu()); }
    static int ErrorCode() { return CLogicalManager::GetInstance()->GetErrorCode(); }

    commtest::TempBaseFolder m_base;   // the debug log goes there
    ecusim::Scenario m_scenario;
    std::optional<testsupport::AnswerWindows> m_windows;
    std::unique_ptr<ecusim::Simulator> m_sim;
    CModelParameter* m_pModel = nullptr;
};

}  // namespace serialtest
