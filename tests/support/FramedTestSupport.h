// A length-framed connection against the simulator on a pseudo-terminal, as the start-up
// builds it: the default device on the port, then protocol 2's device at 19200 baud. The
// simulator serves the sample LF400 scenario unless a test gives its own; the device
// debug log goes to a throw-away installation folder.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/AnswerWindows.h"
#include "support/CommTestSupport.h"
#include "support/FramedModel.h"
#include "support/SimFaults.h"
#include "comm/DeviceManager.h"
#include "core/LogicalManager.h"
#include "sim/LengthFramedEcu.h"
#include "sim/Scenario.h"
#include "sim/Simulator.h"

namespace framedtest {

using Bytes = std::vector<uint8_t>;

inline const std::string kSampleScenario = std::string(KVTLL_SAMPLE_DIR) + "/sim/lf400.scenario";

inline ecusim::Scenario SampleScenario() { return ecusim::LoadScenario(kSampleScenario); }

inline ecusim::Fault FaultOn(ecusim::FaultKind kind, const char* pattern, int count = 1) {
    ecusim::Fault fault;
    fault.kind = kind;
    fault.match = ecusim::BytePattern(pattern);
    fault.count = count;
    return fault;
}

class FramedLinkTest : public ::testing::Test {
protected:
    void SetUp() override { Connect(SampleScenario()); }

    void Connect(const ecusim::Scenario& scenario) {
        CLogicalManager::GetInstance()->SetErrorCode(0);
        if (testsupport::LeavesRequestsUnanswered(scenario))
            KeepLibraryWindows();
        else
            m_windows.emplace();
        m_sim = std::make_unique<ecusim::Simulator>(scenario);
        m_sim->Start();
        m_manager = CDeviceManager::GetInstance();
        m_manager->SetReestablishConnectionCB(nullptr);
        m_manager->SetPortNo(CString::FromUtf8(m_sim->DevicePath()));
        m_manager->InitialDevice();
        ASSERT_TRUE(m_manager->GetCommunicationDevice()->IsOpen()) << m_sim->DevicePath();
        m_manager->UpdateProtocol(CDeviceManager::KVT_PROTOCOL_FRAMED);
        ASSERT_TRUE(m_manager->GetCommunicationDevice()->IsOpen());
    }

    void TearDown() override {
        delete CDeviceManager::GetExistingInstance();
        m_sim.reset();
    }

    // For an ECU that stays silent: each unanswered attempt lasts a whole answer window, so
    // the library's short ones are kept. Connect decides for the scenario's own faults.
    void KeepLibraryWindows() { m_windows.reset(); }

    // One exchange through the device manager; the answer is cut to the result.
    int Exchange(const Bytes& request, Bytes& answer, int size = 40) {
        CByteArray command;
        for (uint8_t b : request) command.Add(b);
        answer.assign(static_cast<size_t>(std::max(size, 1)), 0);
        const int result = m_manager->ReadData(command, answer.data(), size);
        answer.resize(result > 0 ? static_cast<size_t>(result) : 0);
        return result;
    }

    ecusim::LengthFramedEcu& Ecu() { return dynamic_cast<ecusim::LengthFramedEcu&>(m_sim->GetEcu()); }
    // The requests the ECU got (the protocol inquiry has none here).
    std::vector<Bytes> Requests() const { return m_sim->Requests(); }
    std::vector<std::string> LogEntries() const { return commtest::LogEntries(m_folder.LogFile()); }

    commtest::TempBaseFolder m_folder;
    commtest::PinnedTime m_time;
    std::optional<testsupport::AnswerWindows> m_windows;
    std::unique_ptr<ecusim::Simulator> m_sim;
    CDeviceManager* m_manager = nullptr;
};

// A connection with a model loaded into the manager (the sample LF400 model unless a test
// reads its own): what the handlers read their requests from.
class FramedHandlerTest : public FramedLinkTest {
protected:
    void SetUp() override {
        FramedLinkTest::SetUp();
        UseModel(kSampleModel);
    }
    void UseModel(const std::string& path) {
        m_model = std::make_unique<FramedModel>(path);
        CLogicalManager::GetInstance()->SetModelParameter(m_model->get());
    }
    // Serves another scenario on a new line.
    void Reconnect(const ecusim::Scenario& scenario) {
        delete CDeviceManager::GetExistingInstance();
        m_sim.reset();
        Connect(scenario);
    }
    int ErrorCode() const { return CLogicalManager::GetInstance()->GetErrorCode(); }

    std::unique_ptr<FramedModel> m_model;
};

// Progress reports of a handler: (code, data) pairs.
struct ProgressLog {
    std::vector<std::pair<int, intptr_t>> calls;
    static void Callback(int nCode, void* pData, void* pContext) {
        static_cast<ProgressLog*>(pContext)->calls.push_back({nCode, reinterpret_cast<intptr_t>(pData)});
    }
};

}  // namespace framedtest
