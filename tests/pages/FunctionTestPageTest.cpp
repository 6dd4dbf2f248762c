// The function test page as the host drives it after its start-up, on each protocol:
// test mode started, a simulated actuator driven and test mode ended, with the
// communication-busy flag set only while the mode is on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/KVTDataTestItem.h"
#include "model/KVTDataTestList.h"
#include "pages/DTCPageSupport.h"
#include "pages/FunctionTestPageLogic.h"
#include "sim/Bytes.h"

namespace {

using Bytes = std::vector<uint8_t>;

using dtcpagetest::SerialFrame;

struct PageCase {
    const char* name;
    const char* product;
    const char* scenario;
    int nMethod;           // of the first item of the first group
    Bytes request;         // the item's request
    Bytes startRequest;    // empty: the protocol sends nothing for the mode
    Bytes endRequest;
};

const PageCase kCases[] = {
    {"SerialLine", "SL200", "sl200.scenario", 0, SerialFrame("TZ600109"), SerialFrame("ZZF00177"),
     SerialFrame("ZZF00076")},
    {"LengthFramed", "LF400", "lf400.scenario", 1, ecusim::ParseHex("70 06 30 01 01 58"), {}, {}},
    {"CAN", "CN600", "default.scenario", 0, ecusim::ParseHex("01 07 C0 40 10 01 00 00 00 00 01 97 04"), {}, {}},
};

class FunctionTestPageTest : public dtcpagetest::DTCPageTest, public ::testing::WithParamInterface<PageCase> {
protected:
    CFunctionTestPageLogic* StartUpFunctionTest(const ecusim::Scenario& scenario) {
        InstallSample(GetParam().product);
        PlugIn(scenario);
        StartUp();
        return Manager()->GetFunctionTestPageLogic();
    }
    ecusim::Scenario Scenario() const {
        return ecusim::LoadScenario(std::string(KVTLL_SAMPLE_DIR) + "/sim/" + GetParam().scenario);
    }
    CKVTDataTestItem* FirstItem() {
        CKVTDataTestList* pList = Manager()->GetFunctionalTestDataTestList();
        auto* pItem = static_cast<CKVTDataTestItem*>(pList->GetChildAt(0)->GetChildAt(0));
        pItem->SetCurrentMethod(GetParam().nMethod);
        return pItem;
    }
};

TEST_P(FunctionTestPageTest, DrivesAnActuatorAndEndsTestMode) {
    CFunctionTestPageLogic* page = StartUpFunctionTest(Scenario());
    ASSERT_NE(page, nullptr);
    ASSERT_NE(Manager()->GetFunctionalTestDataTestList(), nullptr);
    m_sim->ClearRequests();

    EXPECT_EQ(page->StartTestMode(), 1);
    EXPECT_EQ(Manager()->GetCommunicationBusy(), 1);
    CPtrArray commands;
    commands.Add(FirstItem());
    EXPECT_EQ(page->SendDataTestValue(commands), 1);
    EXPECT_EQ(Manager()->GetErrorCode(), 0);
    EXPECT_EQ(page->EndTestMode(), 1);
    EXPECT_EQ(Manager()->GetCommunicationBusy(), 0);

    EXPECT_GE(CountRequests(GetParam().request), 1u);
    std::vector<Bytes> expected;
    if (!GetParam().startRequest.empty()) expected.push_back(GetParam().startRequest);
    expected.push_back(GetParam().request);
    if (!GetParam().endRequest.empty()) expected.push_back(GetParam().endRequest);
    std::vector<Bytes> got;
    for (const auto& request : m_sim->Requests())
        if ((got.empty() || got.back() != request) && request.size() > 4) got.push_back(request);
    EXPECT_EQ(got, expected);
}

// A protocol without a function-test handler fails every operation cleanly and leaves
// the line free.
TEST_P(FunctionTestPageTest, AProtocolWithoutHandlerFailsCleanly) {
    CFunctionTestPageLogic* page = StartUpFunctionTest(Scenario());
    ASSERT_NE(page, nullptr);
    const int nProtocol = Manager()->GetTargetProtocol();
    Manager()->SetTargetProtocol(9);
    EXPECT_EQ(page->CreateDataHandler(), nullptr);
    EXPECT_EQ(page->StartTestMode(), 0);
    EXPECT_EQ(Manager()->GetErrorCode(), CLogicalManager::ERROR_NO_PROTOCOL);
    EXPECT_EQ(Manager()->GetCommunicationBusy(), 0);
    CPtrArray commands;
    EXPECT_EQ(page->SendDataTestValue(commands), 0);
    EXPECT_EQ(page->EndTestMode(), 0);
    EXPECT_EQ(Manager()->GetErrorCode(), CLogicalManager::ERROR_NO_PROTOCOL);
    Manager()->SetTargetProtocol(nProtocol);
}

INSTANTIATE_TEST_SUITE_P(Protocols, FunctionTestPageTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PageCase>& test) { return std::string(test.param.name); });

// A start the ECU refuses leaves test mode off and the line free; an end always frees it,
// also when the ECU does not confirm it.
class SerialFunctionTestPageTest : public dtcpagetest::DTCPageTest {};

TEST_F(SerialFunctionTestPageTest, TheBusyFlagFollowsTheMode) {
    InstallSample("SL200");
    ecusim::Scenario scenario = ecusim::LoadScenario(std::string(KVTLL_SAMPLE_DIR) + "/sim/sl200.scenario");
    const auto refuse = [](const Bytes& request) {
        ecusim::Fault fault;
        fault.kind = ecusim::FaultKind::Refuse;
        fault.match = ecusim::BytePattern(ecusim::ToHex(request));
        fault.count = 1;
        return fault;
    };
    scenario.faults = {refuse(SerialFrame("ZZF00177")), refuse(SerialFrame("ZZF00076"))};
    PlugIn(scenario);
    StartUp();
    CFunctionTestPageLogic* page = Manager()->GetFunctionTestPageLogic();

    EXPECT_EQ(page->StartTestMode(), 0);
    EXPECT_EQ(Manager()->GetErrorCode(), 7);
    EXPECT_EQ(Manager()->GetCommunicationBusy(), 0);
    EXPECT_EQ(page->StartTestMode(), 1);
    EXPECT_EQ(Manager()->GetCommunicationBusy(), 1);
    EXPECT_EQ(page->EndTestMode(), 0);
    EXPECT_EQ(Manager()->GetErrorCode(), 7);
    EXPECT_EQ(Manager()->GetCommunicationBusy(), 0);
}

}  // namespace
