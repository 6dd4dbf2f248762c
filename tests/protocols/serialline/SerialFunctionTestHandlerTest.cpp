// Function tests of serial-line ECUs end to end: the named commands that start and end
// test mode and how their answers are judged (KVTSendDataTestValue with its result
// texts), and the test items the handler sends and judges.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "model/KVTCommandList.h"
#include "model/KVTDataTestItem.h"
#include "model/KVTDataTestList.h"
#include "protocols/NamedTestCommand.h"
#include "protocols/serialline/SerialFunctionalTestDataHandler.h"
#include "support/SerialHandlerSupport.h"

namespace serialtest {
namespace {

using ecusim::FaultKind;

const Bytes kStartMode = Frame("ZZF00177");   // 01 5A 5A 46 30 30 31 37 37 04
const Bytes kEndMode = Frame("ZZF00076");     // 01 5A 5A 46 30 30 30 37 36 04
const Bytes kPumpOn = Frame("TZ600109");      // 01 54 5A 36 30 30 31 30 39 04
const Bytes kPumpOff = Frame("TZ600008");     // 01 54 5A 36 30 30 30 30 38 04

ecusim::ScriptedAnswer AnswerTo(const Bytes& request, const std::string& reply) {
    return {ecusim::BytePattern(ecusim::ToHex(request)), ecusim::ParseHex(reply)};
}

class SerialFunctionTest : public SerialHandlerTest {
protected:
    CKVTDataTestList* TestList() const { return m_pModel->GetFunctionalTestDataTestList(); }
    CKVTCommandList* Commands() const { return TestList()->GetCommandList(); }
    // The sample's fuel pump test with its method chosen (0 ON, 1 OFF).
    CKVTDataTestItem* FuelPump(int nMethod) const {
        auto* pItem = static_cast<CKVTDataTestItem*>(TestList()->GetChildAt(0)->GetChildAt(0));
        pItem->SetCurrentMethod(nMethod);
        return pItem;
    }
    static CString ResultText(int nResult) {
        CString text(u"unchanged");
        KVTSendDataTestResultString(nResult, text);
        return text;
    }
};

// What a named command gives for each kind of answer; a partial answer never confirms,
// although the data characters it brought repeat the request's.
struct NamedCase {
    const char* name;
    std::vector<ecusim::ScriptedAnswer> answers;
    std::vector<ecusim::Fault> faults;
    int result;
    int errorCode;
    const char16_t* text;
};

class NamedCommandTest : public SerialFunctionTest, public ::testing::WithParamInterface<NamedCase> {};

TEST_P(NamedCommandTest, ResultErrorCodeAndText) {
    for (const auto& answer : GetParam().answers) m_scenario.answers.push_back(answer);
    for (const auto& fault : GetParam().faults) m_scenario.faults.push_back(fault);
    ASSERT_NO_FATAL_FAILURE(Connect());
    CLogicalManager::GetInstance()->SetErrorCode(42);
    const int nResult = KVTSendDataTestValue(Commands(), L"Function Test Mode Starting");
    EXPECT_EQ(nResult, GetParam().result);
    EXPECT_EQ(ErrorCode(), GetParam().errorCode);
    EXPECT_EQ(ResultText(nResult), CString(GetParam().text));
    EXPECT_EQ(Requests(), std::vector<Bytes>{kStartMode});
}

INSTANTIATE_TEST_SUITE_P(
    Answers, NamedCommandTest,
    ::testing::Values(
        NamedCase{"Echo", {}, {}, 1, 0, u"Command Success"},
        NamedCase{"OtherChecksumCharacters", {AnswerTo(kStartMode, "01 'ZZF001' 'AB' 04")}, {}, 1, 0, u"Command Success"},
        NamedCase{"OtherData", {AnswerTo(kStartMode, "01 'ZZF000' '77' 04")}, {}, 0, 8, u"Command Failed"},
        NamedCase{"Refused", {}, {FaultOn(FaultKind::Refuse, kStartMode)}, 2, 7, u"Invalid Commmand"},
        NamedCase{"Silent", {}, {FaultOn(FaultKind::NoAnswer, kStartMode)}, 3, -1,
                  u"Connection with the device is failed. Please check the connection"},
        NamedCase{"PartialAnswerWithTheData", {AnswerTo(kStartMode, "01 'ZZF001' 04")}, {}, 0, 8, u"Command Failed"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(SerialFunctionTest, ACommandThatCannotBeSentSendsNothing) {
    // The function test's start command (not the history list's) with a one-character value.
    ASSERT_NO_FATAL_FAILURE(Connect(SampleModelWith(R"(<Command Group="Z">
        <Item Name="Function Test Mode Starting" DataNo="F0" WriteData="01")",
                                                    R"(<Command Group="Z">
        <Item Name="Function Test Mode Starting" DataNo="F0" WriteData="1")")));
    const struct {
        const char* what;
        CKVTCommandList* pList;
        const wchar_t* pszName;
    } cases[] = {
        {"no list", nullptr, L"Function Test Mode Ending"},
        {"no command of that name", Commands(), L"Function Test Mode Restarting"},
        {"a command that formats no request", Commands(), L"Function Test Mode Starting"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KVTSendDataTestValue(c.pList, c.pszName), -1) << c.what;
        EXPECT_EQ(ErrorCode(), -1) << c.what;
    }
    EXPECT_EQ(ResultText(-1), u"Command Failed");
    EXPECT_EQ(ResultText(4), u"unchanged");
    EXPECT_TRUE(Requests().empty());
}

TEST_F(SerialFunctionTest, TestModeStartsAndEndsWithTheModeCommands) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    CSerialFunctionalTestDataHandler handler;
    EXPECT_EQ(handler.StartTestMode(), 1);
    EXPECT_EQ(handler.EndTestMode(), 1);
    EXPECT_EQ(Requests(), (std::vector<Bytes>{kStartMode, kEndMode}));
}

// Only a confirmation starts or ends test mode: a refusal (result 2) or silence (3) is
// no success.
TEST_F(SerialFunctionTest, AnUnconfirmedModeCommandFails) {
    m_scenario.faults.push_back(FaultOn(FaultKind::Refuse, kStartMode));
    m_scenario.faults.push_back(FaultOn(FaultKind::NoAnswer, kEndMode));
    ASSERT_NO_FATAL_FAILURE(Connect());
    CSerialFunctionalTestDataHandler handler;
    EXPECT_EQ(handler.StartTestMode(), 0);
    EXPECT_EQ(ErrorCode(), 7);
    EXPECT_EQ(handler.EndTestMode(), 0);
    EXPECT_EQ(ErrorCode(), -1);
}

TEST_F(SerialFunctionTest, TestItemsAreSentInOrderAndConfirmedByTheirEcho) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    CSerialFunctionalTestDataHandler handler;
    CPtrArray commands;
    commands.Add(FuelPump(0));
    EXPECT_EQ(handler.SendDataTestValue(commands), 1);
    commands.RemoveAll();
    commands.Add(FuelPump(1));
    EXPECT_EQ(handler.SendDataTestValue(commands), 1);
    EXPECT_EQ(ErrorCode(), 0);
    EXPECT_EQ(Requests(), (std::vector<Bytes>{kPumpOn, kPumpOff}));

    commands.RemoveAll();
    EXPECT_EQ(handler.SendDataTestValue(commands), 1) << "nothing to send";
    EXPECT_EQ(Requests().size(), 2u);
}

// Bytes 7 and 8 (the checksum characters) of the answer may differ; anything else must
// repeat the request. A failing item ends the call: the items after it are not sent.
struct ItemCase {
    const char* name;
    std::vector<ecusim::ScriptedAnswer> answers;
    std::vector<ecusim::Fault> faults;
    int result;
    int errorCode;
};

class TestItemAnswerTest : public SerialFunctionTest, public ::testing::WithParamInterface<ItemCase> {};

TEST_P(TestItemAnswerTest, JudgesTheAnswer) {
    for (const auto& answer : GetParam().answers) m_scenario.answers.push_back(answer);
    for (const auto& fault : GetParam().faults) m_scenario.faults.push_back(fault);
    ASSERT_NO_FATAL_FAILURE(Connect());
    CSerialFunctionalTestDataHandler handler;
    CPtrArray commands;
    commands.Add(FuelPump(0));
    // A second item follows only when the first was confirmed.
    auto* pSecond = static_cast<CKVTDataTestItem*>(TestList()->GetChildAt(0)->GetChildAt(1));
    pSecond->SetCurrentMethod(0);
    commands.Add(pSecond);
    EXPECT_EQ(handler.SendDataTestValue(commands), GetParam().result);
    EXPECT_EQ(ErrorCode(), GetParam().errorCode);
    const std::vector<Bytes> requests = Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front(), kPumpOn);
    EXPECT_EQ(requests.size(), GetParam().result ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, TestItemAnswerTest,
    ::testing::Values(ItemCase{"Echo", {}, {}, 1, 0},
                      ItemCase{"OtherChecksumCharacters", {AnswerTo(kPumpOn, "01 'TZ6001' 'FF' 04")}, {}, 1, 0},
                      ItemCase{"OtherData", {AnswerTo(kPumpOn, "01 'TZ6000' '09' 04")}, {}, 0, 8},
                      ItemCase{"OtherAddress", {AnswerTo(kPumpOn, "01 'TZ6101' '09' 04")}, {}, 0, 8},
                      ItemCase{"PartialAnswer", {AnswerTo(kPumpOn, "01 'TZ6001' 04")}, {}, 0, 8},
                      ItemCase{"Refused", {}, {FaultOn(FaultKind::Refuse, kPumpOn)}, 0, 7},
                      ItemCase{"Silent", {}, {FaultOn(FaultKind::NoAnswer, kPumpOn)}, 0, -1}),
    [](const auto& test) { return std::string(test.param.name); });

// An item that cannot format its whole request (here: no method of the chosen number)
// sends nothing and fails; the items after it are not sent either.
TEST_F(SerialFunctionTest, AnItemWithoutRequestSendsNothing) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    CSerialFunctionalTestDataHandler handler;
    CPtrArray commands;
    commands.Add(FuelPump(7));
    auto* pGlowPlugs = static_cast<CKVTDataTestItem*>(TestList()->GetChildAt(0)->GetChildAt(1));
    pGlowPlugs->SetCurrentMethod(0);
    commands.Add(pGlowPlugs);
    EXPECT_EQ(handler.SendDataTestValue(commands), 0);
    EXPECT_EQ(ErrorCode(), -1);
    EXPECT_TRUE(Requests().empty());
}

}  // namespace
}  // namespace serialtest
