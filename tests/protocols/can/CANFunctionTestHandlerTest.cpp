// Function tests of CAN ECUs end to end: the test item's request on 0x7C0, its answer on
// the identifier its test group registered, the answers that fail it, and the
// communication lock every request batch holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>

#include "model/KVTDataTestItem.h"
#include "model/KVTDataTestList.h"
#include "platform/TimedCriticalSection.h"
#include "protocols/can/CANFunctionalTestDataHandler.h"
#include "support/CANHandlerSupport.h"
#include "support/TempFolder.h"

namespace cantest {
namespace {

// The sample's starter relay ON and its echo on 0x7B2.
const Bytes kStarterOn = ecusim::ParseHex("01 07 C0 40 10 01 00 00 00 00 01 97 04");
const Bytes kStarterOnAnswer = ecusim::ParseHex("01 07 B2 40 10 01 00 00 00 00 01 E5 04");

ecusim::Scenario TestScenario(const char* recId) {
    ecusim::Scenario scenario = SampleScenario();
    scenario.tests = {Item("Test", {{"d0", "40"}, {"recId", recId}})};
    return scenario;
}

class CANFunctionTest : public CANHandlerTest {
protected:
    void SetUp() override {}

    // The sample model, with its test group answering on groupRecId, against an ECU that
    // answers function tests on ecuRecId.
    void ConnectWith(const char* groupRecId, const char* ecuRecId, std::vector<ecusim::ScriptedAnswer> answers = {}) {
        std::ostringstream text;
        text << std::ifstream(kSampleCANModel).rdbuf();
        std::string model = text.str();
        const size_t at = model.find(R"(<Group D0="40" Rec_ID="7B2">)");
        ASSERT_NE(at, std::string::npos);
        model.replace(at, 28, std::string(R"(<Group D0="40" Rec_ID=")") + groupRecId + "\">");
        const std::string path = m_folder.File("CN600.xml");
        TempFolder::Write(path, model);
        ecusim::Scenario scenario = TestScenario(ecuRecId);
        scenario.answers.insert(scenario.answers.end(), answers.begin(), answers.end());
        Connect(scenario, path);
    }
    CKVTDataTestItem* Starter(int nMethod) const {
        CKVTDataTestList* pList = m_model->get()->GetFunctionalTestDataTestList();
        auto* pItem = static_cast<CKVTDataTestItem*>(pList->GetChildAt(0)->GetChildAt(0));
        pItem->SetCurrentMethod(nMethod);
        return pItem;
    }
    int SendStarterOn() {
        CCANFunctionalTestDataHandler handler;
        CPtrArray commands;
        commands.Add(Starter(0));
        return handler.SendDataTestValue(commands);
    }
    static int ErrorCode() { return CLogicalManager::GetInstance()->GetErrorCode(); }

    TempFolder m_folder;
};

TEST_F(CANFunctionTest, TheEchoOnTheGroupsIdentifierConfirms) {
    ASSERT_NO_FATAL_FAILURE(ConnectWith("7B2", "7B2", {{ecusim::BytePattern(ecusim::ToHex(kStarterOn)), kStarterOnAnswer}}));
    EXPECT_EQ(SendStarterOn(), 1);
    EXPECT_EQ(ErrorCode(), 0);
    EXPECT_TRUE(SimulatorGot(kStarterOn));
}

// A group may name another answer identifier than 0x7B2: its answers count, and answers
// on 0x7B2 do not.
TEST_F(CANFunctionTest, TheAnswerIsTakenOnlyOnTheGroupsIdentifier) {
    ASSERT_NO_FATAL_FAILURE(ConnectWith("7B4", "7B4"));
    EXPECT_EQ(SendStarterOn(), 1);
    EXPECT_EQ(ErrorCode(), 0);
    TearDown();

    ASSERT_NO_FATAL_FAILURE(ConnectWith("7B4", "7B2"));
    ShortResponseTimeout();
    EXPECT_EQ(SendStarterOn(), 0);
    EXPECT_EQ(ErrorCode(), -1);
    EXPECT_TRUE(SimulatorGot(kStarterOn));
}

TEST_F(CANFunctionTest, AnAnswerThatDoesNotRepeatTheRequestFails) {
    // D7 0 instead of 1.
    ASSERT_NO_FATAL_FAILURE(ConnectWith("7B2", "7B2", {{ecusim::BytePattern(ecusim::ToHex(kStarterOn)),
                                                        ecusim::ParseHex("01 07 B2 40 10 01 00 00 00 00 00 E4 04")}}));
    EXPECT_EQ(SendStarterOn(), 0);
    EXPECT_EQ(ErrorCode(), 8);
}

// The answer's D7 changed on its way (01 read as 00: "not confirmed"), which only its
// checksum E5 tells: it is not taken, and the batch's next pass asks again within the
// batch's passes.
TEST_F(CANFunctionTest, AnAnswerChangedOnItsWayIsAskedForAgain) {
    ASSERT_NO_FATAL_FAILURE(ConnectWith("7B2", "7B2"));
    ecusim::Fault changed;
    changed.kind = ecusim::FaultKind::Corrupt;
    changed.match = ecusim::BytePattern(ecusim::ToHex(kStarterOn));
    changed.corruptAt = 10;
    changed.mask = 0x01;
    m_sim->AddFault(changed);
    EXPECT_EQ(SendStarterOn(), 1);
    EXPECT_EQ(ErrorCode(), 0);
    const auto requests = m_sim->Requests();
    // A pass may go out before the answer of the one before it is in.
    EXPECT_GE(std::count(requests.begin(), requests.end(), kStarterOn), 2);
}

// The ECU's refusal of the test (0x7B0, payload 7F and the request's command) is its
// answer: the test fails as refused.
TEST_F(CANFunctionTest, ARefusedTestFailsAsRefused) {
    ASSERT_NO_FATAL_FAILURE(ConnectWith("7B2", "7B2", {{ecusim::BytePattern(ecusim::ToHex(kStarterOn)),
                                                        ecusim::ParseHex("01 07 B0 7F 40 00 00 00 00 00 00 88 04")}}));
    EXPECT_EQ(SendStarterOn(), 0);
    EXPECT_EQ(ErrorCode(), 7);
}

TEST_F(CANFunctionTest, TestModeSendsNothing) {
    ASSERT_NO_FATAL_FAILURE(ConnectWith("7B2", "7B2"));
    m_sim->ClearRequests();
    CCANFunctionalTestDataHandler handler;
    EXPECT_EQ(handler.StartTestMode(), 1);
    EXPECT_EQ(handler.EndTestMode(), 1);
    CPtrArray none;
    EXPECT_EQ(handler.SendDataTestValue(none), 1);
    EXPECT_TRUE(m_sim->Requests().empty());
}

// The batch waits its turn behind another holder of the communication lock, for a
// bounded time: then it fails without sending.
TEST_F(CANFunctionTest, TheBatchHoldsTheCommunicationLock) {
    ASSERT_NO_FATAL_FAILURE(ConnectWith("7B2", "7B2"));
    std::promise<void> held;
    std::promise<void> release;
    std::thread holder([&] {
        CTimedCriticalSection& lock = CLogicalManager::GetInstance()->GetCommunicationLock();
        lock.Lock();
        held.set_value();
        release.get_future().wait();
        lock.Unlock();
    });
    held.get_future().wait();
    m_sim->ClearRequests();
    EXPECT_EQ(SendStarterOn(), 0);
    EXPECT_EQ(ErrorCode(), -1);
    release.set_value();
    holder.join();
    EXPECT_FALSE(SimulatorGot(kStarterOn));
}

}  // namespace
}  // namespace cantest
