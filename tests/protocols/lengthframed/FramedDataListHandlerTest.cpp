// The data-list handler of the length-framed protocol end to end against the simulator's
// LF400 ECU: values from their PPID blocks, one request per PPID, answers kept until the
// next refresh, failures that end the table, and the ECM reset.
#include <algorithm>

#include "support/FramedTestSupport.h"
#include "model/KVTDataGroup.h"
#include "model/KVTDataItem.h"
#include "model/KVTDataList.h"
#include "support/TableValues.h"
#include "protocols/lengthframed/FramedDataListDataHandler.h"

namespace framedtest {
namespace {

using ecusim::FaultKind;

const Bytes kAskRpm{0x70, 0x05, 0x21, 0x0C, 0x5E};
const Bytes kAskEct{0x70, 0x05, 0x21, 0x05, 0x65};
const Bytes kAskMap{0x70, 0x05, 0x21, 0x0B, 0x5F};
const Bytes kAskHours{0x70, 0x05, 0x21, 0x40, 0x2A};

class FramedDataListHandler : public FramedHandlerTest {
protected:
    CKVTDataGroup* Table(int index) { return dynamic_cast<CKVTDataGroup*>(m_model->get()->GetDataList()->GetChildAt(index)); }

    CFramedDataListDataHandler m_handler;
};

TEST_F(FramedDataListHandler, ValuesComeFromTheirPPIDBlocks) {
    ProgressLog progress;
    m_handler.SetUpdateCB(&ProgressLog::Callback, &progress);
    CKVTDataGroup* engine = Table(0);
    TableValues values(engine);
    ASSERT_EQ(m_handler.ReadTable(engine, values.Array(), 0), 1);
    // 0C 80, 7A, 65, 00 60 68.
    EXPECT_EQ(values.Raw(), (std::vector<int>{0x0C80, 0x7A, 0x65, 0x6068}));
    EXPECT_EQ(Requests(), (std::vector<Bytes>{kAskRpm, kAskEct, kAskMap, kAskHours}));
    EXPECT_EQ(values.At(0)->GetDisplayValue(), 800.0);   // DATA*0.25
    EXPECT_EQ(progress.calls, (std::vector<std::pair<int, intptr_t>>{{6, 1}}));
    EXPECT_EQ(ErrorCode(), 0);
}

TEST_F(FramedDataListHandler, RowsOfOnePPIDCostOneRequest) {
    CKVTDataGroup* switches = Table(1);
    TableValues values(switches);
    ASSERT_EQ(m_handler.ReadTable(switches, values.Array(), 0), 1);
    // Gear from byte 2 (1, forward); the kill switch is bit 2 of byte 3 (04).
    EXPECT_EQ(values.Raw(), (std::vector<int>{1, 1}));
    EXPECT_EQ(Requests(), (std::vector<Bytes>{{0x70, 0x05, 0x21, 0x30, 0x3A}}));
}

TEST_F(FramedDataListHandler, AValueTheECUChangesShowsOnTheNextRefresh) {
    CKVTDataGroup* engine = Table(0);
    TableValues values(engine);
    ASSERT_EQ(m_handler.ReadTable(engine, values.Array(), 0), 1);
    Ecu().SetBlock(0x21, 0x0C, {0x0F, 0xA0});

    // Within one refresh the answer already read stands.
    m_sim->ClearRequests();
    ASSERT_EQ(m_handler.ReadTable(engine, values.Array(), 0), 1);
    EXPECT_EQ(values.Raw()[0], 0x0C80);
    EXPECT_TRUE(Requests().empty());

    // The page's next refresh asks again.
    m_handler.BeginRefresh();
    ASSERT_EQ(m_handler.ReadTable(engine, values.Array(), 0), 1);
    EXPECT_EQ(values.Raw()[0], 0x0FA0);
    EXPECT_EQ(Requests(), (std::vector<Bytes>{kAskRpm, kAskEct, kAskMap, kAskHours}));
}

TEST_F(FramedDataListHandler, AFailedValueEndsTheTableWithErrorCodeMinusOne) {
    const struct {
        const char* what;
        bool silent;
        const char* reply;
    } cases[] = {
        {"no answer", true, nullptr},
        {"checksum wrong", false, "00 06 21 05 7A 00"},
        {"other command echoed", false, "00 06 22 05 7A 59"},
        {"byte entry past the data", false, "00 05 21 05 D5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ecusim::Scenario scenario = SampleScenario();
        if (c.silent)
            scenario.faults.push_back(FaultOn(FaultKind::NoAnswer, "70 05 21 05", 0));
        else
            scenario.answers.push_back({ecusim::BytePattern("70 05 21 05"), ecusim::ParseHex(c.reply)});
        Reconnect(scenario);
        CFramedDataListDataHandler handler;
        CKVTDataGroup* engine = Table(0);
        TableValues values(engine);
        EXPECT_EQ(handler.ReadTable(engine, values.Array(), 0), 0);
        EXPECT_EQ(ErrorCode(), -1);
        // The speed was read; nothing after the coolant was asked.
        EXPECT_EQ(values.Raw()[0], 0x0C80);
        const std::vector<Bytes> requests = Requests();
        EXPECT_EQ(std::count(requests.begin(), requests.end(), kAskMap), 0);
    }
}

TEST_F(FramedDataListHandler, AnAnswerThatCameTooLateIsNotTakenForTheNextRow) {
    // The coolant's answer (7A, 122) lies on the line in front of the manifold pressure's
    // (65, 101 kPa): it echoes another PPID and is dropped.
    ecusim::Fault late = FaultOn(FaultKind::Garbage, "70 05 21 0B");
    late.garbage = {0x00, 0x06, 0x21, 0x05, 0x7A, 0x5A};
    m_sim->AddFault(late);
    CKVTDataGroup* engine = Table(0);
    TableValues values(engine);
    ASSERT_EQ(m_handler.ReadTable(engine, values.Array(), 0), 1);
    EXPECT_EQ(values.Raw(), (std::vector<int>{0x0C80, 0x7A, 0x65, 0x6068}));
    EXPECT_EQ(values.At(2)->GetDisplayValue(), 101.0);
    EXPECT_EQ(Requests(), (std::vector<Bytes>{kAskRpm, kAskEct, kAskMap, kAskHours}));
    EXPECT_EQ(ErrorCode(), 0);
}

TEST_F(FramedDataListHandler, RowsLeftOutOfASelectedReadKeepTheirValue) {
    CKVTDataGroup* engine = Table(0);
    TableValues values(engine);
    ASSERT_EQ(m_handler.ReadTable(engine, values.Array(), 0), 1);
    Ecu().SetBlock(0x21, 0x05, {0x50});
    Ecu().SetBlock(0x21, 0x0B, {0x70});
    m_handler.BeginRefresh();
    static_cast<CKVTDataItem*>(engine->GetChildAt(1))->SetReadFlag(0);   // coolant
    m_sim->ClearRequests();
    ASSERT_EQ(m_handler.ReadTable(engine, values.Array(), 1), 1);
    EXPECT_EQ(values.Raw(), (std::vector<int>{0x0C80, 0x7A, 0x70, 0x6068}));
    EXPECT_EQ(Requests(), (std::vector<Bytes>{kAskRpm, kAskMap, kAskHours}));
}

TEST_F(FramedDataListHandler, ECMResetSendsTheSecondClearCommandUntilDone) {
    EXPECT_EQ(m_handler.ResetECM(), 1);
    EXPECT_EQ(Requests(), std::vector<Bytes>(3, Bytes{0x70, 0x05, 0x18, 0x02, 0x71}));
    // Not the history clear: the records stay.
    EXPECT_EQ(Ecu().GetBlock(0x15, 0x01), (Bytes{0x0C, 0x03, 0x1C, 0xE8}));
}

}  // namespace
}  // namespace framedtest
