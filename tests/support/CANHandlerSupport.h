// A CAN connection as the start-up builds it, against the simulator on a pseudo-terminal:
// the device on the port, the connection's CAN data handler as its frame sink, the ECU
// identified, the sample CAN model loaded live into the manager, then the link declared
// up. The simulator's CAN ECU serves a scenario laid out like the sample model.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "comm/CANCommDevice.h"
#include "comm/DeviceManager.h"
#include "catalogue/DeviceInfo.h"
#include "core/LogicalManager.h"
#include "model/ModelParameter.h"
#include "protocols/can/CANDataHandler.h"
#include "protocols/can/CANIdentificationReader.h"
#include "sim/CanEcu.h"
#include "sim/Simulator.h"
#include "support/AnswerWindows.h"
#include "support/CANModelSupport.h"
#include "support/SimulatedCANDevice.h"
#include "support/WaitUntil.h"

namespace cantest {

using Bytes = std::vector<BYTE>;

inline ecusim::ScenarioItem Item(const std::string& element, std::map<std::string, std::string> attributes,
                                 std::vector<ecusim::ScenarioItem> children = {}) {
    return ecusim::ScenarioItem{element, std::move(attributes), std::move(children)};
}

// The ECU of the sample CAN model: identification 03 60 05 01 07 (no two codes alike, so
// a mix-up of the answer's bytes shows); status frame 0x1A3
// with bits 0 and 7 of payload byte 0 (0x81), status frame 0x1A4 without DTCs; live
// values on 0x18F and 0x190; three
// history entries (1A307, one on identifier 0x2FF that no group has, 1A300); initial
// settings on pages 1 and 2 of 0x1D0.
inline ecusim::Scenario SampleScenario(unsigned broadcastPeriodMs = 40) {
    ecusim::Scenario s;
    s.protocolCode = 'C';
    s.identification = {{"category", "03"}, {"modelUpper", "60"}, {"modelLower", "05"}, {"typeUpper", "01"},
                        {"typeLower", "07"}};
    s.can = {{"broadcastPeriod", std::to_string(broadcastPeriodMs)}};
    s.dtcs = {Item("Dtc", {{"recId", "1A3"}, {"byte", "0"}, {"bit", "0"}}),
              Item("Dtc", {{"recId", "1A3"}, {"byte", "0"}, {"bit", "7"}}), Item("Dtc", {{"recId", "1A4"}})};
    s.values = {
        Item("Value", {{"recId", "18F"}, {"byte", "0"}, {"bit", "7"}, {"bits", "16"}, {"raw", "3280"}}),
        Item("Value", {{"recId", "18F"}, {"byte", "2"}, {"bit", "7"}, {"bits", "8"}, {"raw", "122"}}),
        Item("Value", {{"recId", "18F"}, {"byte", "3"}, {"bit", "3"}, {"bits", "12"}, {"raw", "-25"}}),
        Item("Value", {{"recId", "190"}, {"byte", "0"}, {"bit", "5"}, {"bits", "1"}, {"raw", "1"}}),
        Item("Value", {{"recId", "1D0"}, {"page", "1"}, {"byte", "1"}, {"bit", "7"}, {"bits", "16"}, {"raw", "800"}}),
        Item("Value", {{"recId", "1D0"}, {"page", "2"}, {"byte", "1"}, {"bit", "7"}, {"bits", "32"}, {"raw", "6001234"}}),
    };
    const auto record = [](const char* recId, const char* byte, const char* bit, int rpm, int ect, int hours) {
        return Item("Record", {{"recId", recId}, {"byte", byte}, {"bit", bit}},
                    {Item("Value", {{"page", "0"}, {"byte", "2"}, {"bit", "7"}, {"bits", "16"}, {"raw", std::to_string(rpm)}}),
                     Item("Value", {{"page", "0"}, {"byte", "4"}, {"bit", "7"}, {"bits", "8"}, {"raw", std::to_string(ect)}}),
                     Item("Value", {{"page", "1"}, {"byte", "2"}, {"bit", "7"}, {"bits", "24"}, {"raw", std::to_string(hours)}})});
    };
    s.history = {record("1A3", "0", "7", 1850, 96, 24680), record("2FF", "1", "1", 1, 2, 3),
                 record("1A3", "0", "0", 900, 70, 100)};
    return s;
}

class CANHandlerTest : public ::testing::Test {
protected:
    void SetUp() override { Connect(SampleScenario(), kSampleCANModel); }

    void Connect(const ecusim::Scenario& scenario, const std::string& modelPath) {
        // Short passes, so batches of many pages go fast (a pass repeats its requests when
        // an answer is late, which changes nothing here), and a wide wait for the answers
        // after the last pass, which a busy machine may need.
        CLogicalManager* manager = CLogicalManager::GetInstance();
        manager->SetReadTimeout(100);
        manager->SetDeviceIdentificationTimeout(100);
        manager->SetRequestTimeout(20);
        manager->SetResponseTimeout(testsupport::kWideAnswerWindowMs);
        manager->SetRetryCount(3);
        manager->SetErrorCode(0);

        m_sim = std::make_unique<ecusim::Simulator>(scenario);
        ASSERT_NO_FATAL_FAILURE(OpenSimulatedCANDevice(*m_sim, m_device));

        m_handler = std::make_unique<CCANDataHandler>();
        ms_pHandler = m_handler.get();
        m_handler->SetReestablishConnection(&Reconnect);
        CDataHandler::SetConnectionHandler(m_handler.get());
        m_device->SetFrameSink(m_handler.get());
        m_device->InitializeDataBuffer();
        m_device->EnableReadThread(1);

        CCANIdentificationReader reader;
        ASSERT_EQ(reader.ReadDeviceInfo(m_identified), 1);

        m_model = std::make_unique<SampleModel>(/*offline=*/false, modelPath);
        manager->SetModelParameter(m_model->get());
        m_handler->OnModelLoaded();
        m_device->SetConnected(1);
    }

    // For tests where the ECU leaves pages unanswered: each such batch waits the response
    // time-out out.
    static void ShortResponseTimeout() { CLogicalManager::GetInstance()->SetResponseTimeout(kSilentResponseMs); }
    static constexpr int kSilentResponseMs = 400;

    void TearDown() override {
        CDeviceManager::GetInstance()->DeInitializeDevice();
        CDataHandler::SetConnectionHandler(nullptr);
        ms_pHandler = nullptr;
        m_handler.reset();
        m_sim.reset();
    }

    // The data-list frame of an identifier once the ECU's broadcast has arrived.
    bool WaitBroadcast(WORD id, CByteArray& frame) {
        return testsupport::WaitUntil([&] { return m_handler->GetDataListFrame(id, frame) && frame[0] == 0x01; });
    }

    bool SimulatorGot(const Bytes& request) const {
        for (const auto& r : m_sim->Requests())
            if (Bytes(r.begin(), r.end()) == request) return true;
        return false;
    }

    ecusim::CanEcu& Ecu() { return dynamic_cast<ecusim::CanEcu&>(m_sim->GetEcu()); }

    // The link comes back at once when a handler asks (the start-up's re-establishment
    // is tested with the start-up).
    static int Reconnect() {
        if (ms_pHandler) ms_pHandler->SetConnected(1);
        return 1;
    }

    std::unique_ptr<ecusim::Simulator> m_sim;
    CCANCommDevice* m_device = nullptr;
    std::unique_ptr<CCANDataHandler> m_handler;
    std::unique_ptr<SampleModel> m_model;
    CDeviceInfo m_identified;
    static inline CCANDataHandler* ms_pHandler = nullptr;
};

}  // namespace cantest
