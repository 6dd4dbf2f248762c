// Function tests of length-framed ECUs end to end: the request of a test item, the status
// answer (1 done, 2 still running: asked once more) and the answers that fail it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/KVTDataTestItem.h"
#include "model/KVTDataTestList.h"
#include "protocols/lengthframed/FramedFunctionalTestDataHandler.h"
#include "support/FramedTestSupport.h"

namespace framedtest {
namespace {

using ecusim::FaultKind;

const Bytes kInjectorCylinder1 = ecusim::ParseHex("70 06 30 01 01 58");
const Bytes kCoolingFanOn = ecusim::ParseHex("70 06 30 02 01 57");

class FramedFunctionTest : public FramedHandlerTest {
protected:
    // The sample's test item (0 injector, 1 cooling fan) with its method chosen.
    CKVTDataTestItem* Item(int nIndex, int nMethod) const {
        CKVTDataTestList* pList = m_model->get()->GetFunctionalTestDataTestList();
        auto* pItem = static_cast<CKVTDataTestItem*>(pList->GetChildAt(0)->GetChildAt(nIndex));
        pItem->SetCurrentMethod(nMethod);
        return pItem;
    }
    // Injector cylinder 1, then the cooling fan.
    int SendBoth() {
        CFramedFunctionalTestDataHandler handler;
        CPtrArray commands;
        commands.Add(Item(0, 1));
        commands.Add(Item(1, 0));
        return handler.SendDataTestValue(commands);
    }
};

// The sample ECU answers the injector test "running" once (00 05 30 02 C9), then "done"
// (00 05 30 01 CA): the request goes out twice, then the fan's.
TEST_F(FramedFunctionTest, ARunningTestIsAskedOnceMore) {
    EXPECT_EQ(SendBoth(), 1);
    EXPECT_EQ(ErrorCode(), 0);
    EXPECT_EQ(Requests(), (std::vector<Bytes>{kInjectorCylinder1, kInjectorCylinder1, kCoolingFanOn}));
}

// Test mode needs no request on these ECUs.
TEST_F(FramedFunctionTest, TestModeSendsNothing) {
    CFramedFunctionalTestDataHandler handler;
    EXPECT_EQ(handler.StartTestMode(), 1);
    EXPECT_EQ(handler.EndTestMode(), 1);
    CPtrArray none;
    EXPECT_EQ(handler.SendDataTestValue(none), 1);
    EXPECT_TRUE(Requests().empty());
}

struct FailCase {
    const char* name;
    const char* running;   // the injector's running answers before its status
    const char* status;
    std::vector<ecusim::ScriptedAnswer> answers;
    std::vector<ecusim::Fault> faults;
    int errorCode;
    size_t injectorRequests;   // 0: one or more (the device tries a request up to 5 times)
};

class FramedFunctionFailureTest : public FramedFunctionTest, public ::testing::WithParamInterface<FailCase> {};

// A failing injector test ends the call: the fan is not asked.
TEST_P(FramedFunctionFailureTest, FailsWithoutAskingTheNextItem) {
    ecusim::Scenario scenario = SampleScenario();
    for (auto& test : scenario.tests)
        if (test.Get("command") == "30" && test.Get("id") == "01")
            test.attributes = {{"command", "30"}, {"id", "01"}, {"running", GetParam().running}, {"status", GetParam().status}};
    scenario.answers = GetParam().answers;
    scenario.faults = GetParam().faults;
    ASSERT_NO_FATAL_FAILURE(Reconnect(scenario));
    EXPECT_EQ(SendBoth(), 0);
    EXPECT_EQ(ErrorCode(), GetParam().errorCode);
    const std::vector<Bytes> requests = Requests();
    if (GetParam().injectorRequests == 0) {
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests, std::vector<Bytes>(requests.size(), kInjectorCylinder1));
    } else {
        EXPECT_EQ(requests, std::vector<Bytes>(GetParam().injectorRequests, kInjectorCylinder1));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, FramedFunctionFailureTest,
    ::testing::Values(
        FailCase{"StillRunningAfterTheRepeat", "2", "1", {}, {}, 8, 2},
        FailCase{"OtherStatus", "0", "3", {}, {}, 8, 1},
        FailCase{"RunningThenOtherStatus", "1", "3", {}, {}, 8, 2},
        FailCase{"BadChecksum", "0", "1", {{ecusim::BytePattern("70 06 30 01"), ecusim::ParseHex("00 05 30 01 CB")}}, {}, -1, 0},
        FailCase{"OtherCommand", "0", "1", {{ecusim::BytePattern("70 06 30 01"), ecusim::ParseHex("00 05 31 01 C9")}}, {}, -1, 0},
        FailCase{"Silent", "0", "1", {}, {FaultOn(FaultKind::NoAnswer, "70 06 30 01", 0)}, -1, 0},
        // The ECU's refusal (00 00): refused, and not asked again.
        FailCase{"Refused", "0", "1", {}, {FaultOn(FaultKind::Refuse, "70 06 30 01", 0)}, 7, 1}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace framedtest
