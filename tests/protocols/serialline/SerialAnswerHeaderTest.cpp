// Answers that belong to another request, end to end: an ECU whose identification answer
// repeats the request's command, sub-command and address has every later answer checked
// for them, so an answer that came after its own window, or a stray one in front of the
// right answer, is dropped and the read goes on; an ECU that does not repeat them is read
// as before.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "catalogue/DeviceInfo.h"
#include "model/KVTDataGroup.h"
#include "model/KVTDataList.h"
#include "protocols/serialline/SerialDataListDataHandler.h"
#include "protocols/serialline/SerialIdentificationReader.h"
#include "support/SerialHandlerSupport.h"
#include "support/TableValues.h"

namespace serialtest {
namespace {

using ecusim::FaultKind;

const Bytes kInformationRequest = Frame("CA000002");
const Bytes kBlockP10 = Frame("CP100012");
const Bytes kBlockP20 = Frame("CP200011");
// The ECU's answer for block P20 (software version 01020304, injector trim 85).
const Bytes kAnswerP20 = Frame("CP200102030485000000000000000000000018");
const char* const kDropNote = "Answer to another request dropped";

class SerialAnswerHeaderTest : public SerialHandlerTest {
protected:
    // The start-up's identification, which tells whether the ECU repeats the header.
    void Identify() {
        CDeviceInfo info;
        ASSERT_EQ(CSerialIdentificationReader().ReadDeviceInfo(info), 1);
        m_sim->ClearRequests();
    }
    CKVTDataGroup* Table(int index) { return static_cast<CKVTDataGroup*>(m_pModel->GetDataList()->GetChildAt(index)); }
    bool Logged(const std::string& text) const {
        return commtest::ReadFile(m_base.LogFile()).find(text) != std::string::npos;
    }
};

// The P20 answer comes in front of the P10 answer: taken as P10's it would show engine
// speed 258 rpm (0102) and coolant -37 °C (03).
TEST_F(SerialAnswerHeaderTest, StrayAnswerInFrontOfTheRightOneIsDropped) {
    ecusim::Fault stray = FaultOn(FaultKind::Garbage, kBlockP10, 1);
    stray.garbage = kAnswerP20;
    m_scenario.faults.push_back(stray);
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_NO_FATAL_FAILURE(Identify());
    TableValues engine(Table(0));

    ASSERT_EQ(CSerialDataListDataHandler().ReadTable(Table(0), engine.Array(), 0), 1);

    EXPECT_EQ(engine.Raw(), (std::vector<int>{820, 0x7A, 0x33, 2}));
    EXPECT_EQ(ErrorCode(), 0);
    EXPECT_EQ(Sent(kBlockP10), 1u);
    EXPECT_TRUE(Logged(kDropNote));
}

// The first P10 answer comes after its window (P10 is answered on the second attempt);
// it reaches the line while P20's answer is awaited, in front of it. Taken as P20's, the
// software version would show P10's characters 03347A8A.
TEST_F(SerialAnswerHeaderTest, LateAnswerIsNotTakenForTheNextRequests) {
    for (const Bytes& block : {kBlockP10, kBlockP20}) {
        ecusim::Fault late = FaultOn(FaultKind::Late, block, 1);
        late.delayMs = 600000;   // held until the test lets it go
        m_scenario.faults.push_back(late);
    }
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_NO_FATAL_FAILURE(Identify());
    TableValues electrical(Table(1));
    // Both held answers go out, in the order they were due, once P20 was asked for.
    std::thread release([this] {
        for (size_t n = 1; m_sim->WaitForRequests(n, 60000); ++n)
            if (m_sim->Requests()[n - 1] == kBlockP20) break;
        m_sim->SendHeldNow();
    });

    const int nResult = CSerialDataListDataHandler().ReadTable(Table(1), electrical.Array(), 0);
    release.join();

    ASSERT_EQ(nResult, 1);
    CString text;
    electrical.At(2)->GetDisplayValue(text);
    EXPECT_EQ(text, u"01020304");
    EXPECT_EQ(electrical.Raw(), (std::vector<int>{0x8A, 1, 0x01020304}));
    EXPECT_EQ(Sent(kBlockP20), 1u);
    EXPECT_TRUE(Logged(kDropNote));
}

// An ECU that puts other characters where the header would be: its answers are taken as
// they come.
TEST_F(SerialAnswerHeaderTest, EcuThatDoesNotRepeatTheHeaderIsReadAsBefore) {
    m_scenario.answers.push_back({ecusim::BytePattern(ecusim::ToHex(kInformationRequest)),
                                  Frame("99990121010101000000000000000000000003")});
    m_scenario.answers.push_back(
        {ecusim::BytePattern(ecusim::ToHex(kBlockP10)), Frame("999903347A8A33010200000000000000000008")});
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_NO_FATAL_FAILURE(Identify());
    TableValues engine(Table(0));

    ASSERT_EQ(CSerialDataListDataHandler().ReadTable(Table(0), engine.Array(), 0), 1);

    EXPECT_EQ(engine.Raw(), (std::vector<int>{820, 0x7A, 0x33, 2}));
    EXPECT_EQ(Sent(kBlockP10), 1u);
    EXPECT_FALSE(Logged(kDropNote));
}

}  // namespace
}  // namespace serialtest
