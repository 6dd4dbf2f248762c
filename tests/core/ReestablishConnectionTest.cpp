// Re-establishing a broken connection end to end: after a successful start-up the ECU
// stops answering, or another ECU takes its place, or the interface refuses it; the
// device manager's failed exchange calls back into the manager.
#include "support/StartupTestSupport.h"
#include "support/SimFaults.h"
#include "support/WaitUntil.h"

#include "comm/CANCommDevice.h"
#include "core/ProtocolDetector.h"

namespace startuptest {
namespace {

class ReestablishConnectionTest : public StartupTest {
protected:
    void SetUp() override {
        StartupTest::SetUp();
        UseCANTimeouts(kAnsweredCANTimeouts);
        PlugIn(Scenario(kCX100, 'C'));
        ASSERT_EQ(Manager()->UpdateTargetProtocol(), CLogicalManager::STARTUP_OK);
        ASSERT_EQ(StoredProtocol(), 3);
        ASSERT_NO_FATAL_FAILURE(DrainStartupAnswers());
        m_sim->ClearRequests();
    }

    // What the start-up sent reaches the simulator, and every answer the device, before a
    // test clears the requests and counts: on a busy machine either may still be on its
    // way when the start-up returns (and a late answer would pass for the answer to a
    // test's first exchange).
    void DrainStartupAnswers() {
        const size_t sent = CountSent(kInquiry) + CountSent(kDeviceCodeRequest);
        const unsigned bound = static_cast<unsigned>(testsupport::kEventBound.count());
        ASSERT_TRUE(m_sim->WaitForRequests(sent, bound));
        ASSERT_TRUE(m_sim->WaitForSent(sent, bound));
        ASSERT_NE(Device(), nullptr);
        const unsigned long frames = static_cast<unsigned long>(CountSent(kDeviceCodeRequest));
        ASSERT_TRUE(testsupport::WaitUntil([&] { return Device()->GetFramesRouted() >= frames; }));
    }

    CCANCommDevice* Device() {
        return dynamic_cast<CCANCommDevice*>(CDeviceManager::GetInstance()->GetCommunicationDevice());
    }

    // One exchange through the device manager, as the data handlers make them.
    int Exchange(const Bytes& request, Bytes& answer) {
        CByteArray command;
        for (BYTE b : request) command.Add(b);
        answer.assign(13, 0);
        const int result = CDeviceManager::GetInstance()->ReadData(command, answer.data(), 13);
        answer.resize(result > 0 ? static_cast<size_t>(result) : 0);
        return result;
    }

    // The ECU leaves the probe requests unanswered for one whole exchange.
    void BreakForOneExchange() {
        m_sim->AddFault(testsupport::SilentOn(kProbeRequest, CCANCommDevice::READ_DATA_ATTEMPTS));
    }

    void ExpectBackAndConnected() {
        ASSERT_NE(Device(), nullptr);
        EXPECT_TRUE(Device()->IsOpen());
        EXPECT_EQ(Device()->IsConnected(), 1);
        EXPECT_EQ(Device()->IsReadThreadRunning(), 1);
    }
};

TEST_F(ReestablishConnectionTest, SameEcuAnsweringAgainIsReestablished) {
    EXPECT_EQ(Manager()->ReestablishConnection(), 1);

    EXPECT_EQ(Manager()->GetDeviceChanged(), 0);
    // The inquiry, then the identification (sent again by its batch only when the machine
    // stalls the process for longer than the request time-out).
    const std::vector<Bytes> requests = m_sim->Requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests.front(), kInquiry);
    EXPECT_EQ(std::vector<Bytes>(requests.begin() + 1, requests.end()),
              std::vector<Bytes>(requests.size() - 1, kDeviceCodeRequest));
    ExpectBackAndConnected();
    // The inquiry on the fresh port is logged under the screen of the re-establishment
    // (the log's screen column keeps 21 characters of a longer name).
    EXPECT_EQ(CountLogEntries("|Reestablish Connectio 0x1 0x50 0x54 0x4"), 1u);
}

TEST_F(ReestablishConnectionTest, FailedExchangeIsRepeatedOnceTheSameEcuIsBack) {
    BreakForOneExchange();
    Bytes answer;

    EXPECT_EQ(Exchange(kProbeRequest, answer), 13);

    EXPECT_EQ(answer, kProbeAnswer);
    EXPECT_EQ(Manager()->GetDeviceChanged(), 0);
    EXPECT_EQ(CountRequests(kInquiry), 1u);
    // One identification (two only when a stall of the process outlasts the request
    // time-out).
    EXPECT_GE(CountRequests(kDeviceCodeRequest), 1u);
    EXPECT_EQ(CountRequests(kProbeRequest), static_cast<size_t>(CCANCommDevice::READ_DATA_ATTEMPTS) + 1);
    ExpectBackAndConnected();
}

TEST_F(ReestablishConnectionTest, SilentInterfaceFallsBackToTheStoredProtocol) {
    m_sim->AddFault(testsupport::SilentInquiry());
    KeepLibraryWindows();
    const size_t before = CountSent(kInquiry);

    EXPECT_EQ(Manager()->ReestablishConnection(), 1);
    // Counted in the log: the simulator drops the last inquiry when it had not taken it in
    // before the inquiring port closed.
    EXPECT_EQ(CountSent(kInquiry) - before, 5u);
    ExpectBackAndConnected();
}

TEST_F(ReestablishConnectionTest, SilentInterfaceWithoutStoredProtocolGivesErrorOne) {
    m_sim->AddFault(testsupport::SilentInquiry());
    KeepLibraryWindows();
    StoreProtocol(0);

    EXPECT_EQ(Manager()->ReestablishConnection(), 0);
    EXPECT_EQ(Manager()->GetErrorCode(), 1);
    EXPECT_EQ(Manager()->GetDeviceChanged(), 0);
}

TEST_F(ReestablishConnectionTest, InterfaceAnsweringEGivesErrorNine) {
    m_sim->SetProtocolCode('E');
    BreakForOneExchange();
    Bytes answer;

    EXPECT_LE(Exchange(kProbeRequest, answer), 0);

    EXPECT_EQ(Manager()->GetErrorCode(), 9);
    EXPECT_EQ(Manager()->GetDeviceChanged(), 0);
    EXPECT_EQ(CountRequests(kDeviceCodeRequest), 0u);
    EXPECT_EQ(Manager()->ReestablishConnection(), 0);
    EXPECT_EQ(Manager()->GetErrorCode(), 9);
}

// Another ECU behind the interface after the break: its identification codes differ,
// or it speaks another protocol. The exchange fails, and the host sees the change once.
struct OtherEcuCase {
    const char* name;
    const Codes* codes;
    char protocolCode;
};

class OtherEcuTest : public ReestablishConnectionTest, public ::testing::WithParamInterface<OtherEcuCase> {};

TEST_P(OtherEcuTest, RaisesTheDeviceChangedFlagOnce) {
    ecusim::Scenario other = Scenario(*GetParam().codes, GetParam().protocolCode);
    // The new ECU knows nothing of the old one's requests.
    other.faults.push_back(testsupport::SilentOn(kProbeRequest));
    PlugIn(other);
    Bytes answer;

    EXPECT_LE(Exchange(kProbeRequest, answer), 0);

    EXPECT_EQ(Manager()->GetDeviceChanged(), 1);
    EXPECT_EQ(Manager()->GetDeviceChanged(), 0);
    EXPECT_EQ(CountRequests(kInquiry), 1u);
}

const OtherEcuCase kOtherEcus[] = {
    {"OtherCodes", &kUnknownEcu, 'C'},
    {"OtherProtocol", &kCX100, 'K'},
};

INSTANTIATE_TEST_SUITE_P(Ecus, OtherEcuTest, ::testing::ValuesIn(kOtherEcus),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(ReestablishConnectionTest, OtherProtocolLeavesTheDeviceClosed) {
    m_sim->SetProtocolCode('K');

    EXPECT_EQ(Manager()->ReestablishConnection(), 0);

    EXPECT_EQ(Manager()->GetDeviceChanged(), 1);
    ASSERT_NE(Device(), nullptr);
    EXPECT_FALSE(Device()->IsOpen());
    EXPECT_EQ(Device()->IsReadThreadRunning(), 0);
    EXPECT_EQ(CountRequests(kDeviceCodeRequest), 0u);
}

}  // namespace
}  // namespace startuptest
