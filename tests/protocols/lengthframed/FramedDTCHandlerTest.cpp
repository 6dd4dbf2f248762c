// The DTC handler of the length-framed protocol end to end against the simulator's LF400
// ECU: current DTCs page by page, history records in both layouts, freeze data, the clear
// with its busy answers, and the code-to-name map.
#include <memory>

#include "support/FramedTestSupport.h"
#include "protocols/lengthframed/FramedDTCDataHandler.h"
#include "protocols/lengthframed/FramedDTCList.h"
#include "support/CANModelSupport.h"
#include "support/HistoryRecords.h"

namespace framedtest {
namespace {

using ecusim::FaultKind;

// Tests compare the recorded requests with these exact frames. The two page requests differ only
// in their fourth byte (01, 02) and their last byte, so a change in how the handler builds a page
// request shows up here.
const Bytes kDTCPage1{0x70, 0x05, 0x13, 0x01, 0x77};
const Bytes kDTCPage2{0x70, 0x05, 0x13, 0x02, 0x76};
// ClearHistory is expected to send this same frame again each time the ECU answers busy.
const Bytes kClear{0x70, 0x05, 0x18, 0x01, 0x72};

// Returns the error codes of the items ReadDTC appended, in array order, so one assertion checks
// both order and content. Every element is cast to CFramedDTCItem without a check.
std::vector<CString> Codes(const CPtrArray& items) {
    std::vector<CString> codes;
    for (int i = 0; i < items.GetSize(); ++i) codes.push_back(static_cast<CFramedDTCItem*>(items[i])->m_strErrorCode);
    return codes;
}

using testsupport::Record;
using testsupport::TakeRecords;

// Each test gets a fresh handler over the fixture's default model and simulator. Tests that need
// other ECU behaviour build a scenario and call Reconnect before using the handler.
class FramedDTCHandler : public FramedHandlerTest {
protected:
    CFramedDTCDataHandler m_handler;
};

TEST_F(FramedDTCHandler, CurrentDTCsPageByPageUntilTheFlagIsZero) {
    ProgressLog progress;
    m_handler.SetProgressCallback(&ProgressLog::Callback, &progress);
    CPtrArray items;
    // ReadDTC returns the number of items it appended to the array.
    ASSERT_EQ(m_handler.ReadDTC(items), 3);
    // 99-9 is no DTC of the model; the volatile list is not asked.
    EXPECT_EQ(Codes(items), (std::vector<CString>{u"12-3", u"41-0", u"15-1"}));
    // Exactly two requests are sent, because the second page's answer ends the sequence and no
    // third page is asked.
    EXPECT_EQ(Requests(), (std::vector<Bytes>{kDTCPage1, kDTCPage2}));
    // Two pages were read and two identical progress calls were recorded.
    EXPECT_EQ(progress.calls, (std::vector<std::pair<int, intptr_t>>{{4, 1}, {4, 1}}));
    EXPECT_EQ(ErrorCode(), 0);
}

TEST_F(FramedDTCHandler, MorePagesZeroEndsAfterOnePage) {
    ecusim::Scenario scenario = SampleScenario();
    // Keeping only two DTCs makes the first page the last one, so its more-pages flag is zero and
    // page 02 is never requested.
    scenario.dtcs.resize(2);
    Reconnect(scenario);
    CPtrArray items;
    ASSERT_EQ(m_handler.ReadDTC(items), 2);
    EXPECT_EQ(Requests(), std::vector<Bytes>{kDTCPage1});
}

// Each case breaks only the second page. Page one has already succeeded, yet the result is -1 with
// nothing appended, so the items gathered from page one are dropped rather than returned.
TEST_F(FramedDTCHandler, AReadThatStopsReportsTheErrorNotTheCountSoFar) {
    const struct {
        const char* what;
        const char* page2Reply;   // null: no answer at all
    } cases[] = {
        {"checksum wrong", "00 0C 13 02 00 63 09 00 00 00 00 00"},
        {"another page echoed", "00 0C 13 03 00 63 09 00 00 00 00 72"},
        {"cut to seven bytes", "00 07 13 02 00 63 81"},
        {"no answer", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ecusim::Scenario scenario = SampleScenario();
        // A reply replaces the simulator's answer to the page 02 request. A null reply installs a
        // NoAnswer fault on that request instead.
        if (c.page2Reply)
            scenario.answers.push_back({ecusim::BytePattern("70 05 13 02"), ecusim::ParseHex(c.page2Reply)});
        else
            scenario.faults.push_back(FaultOn(FaultKind::NoAnswer, "70 05 13 02", 0));
        // Reconnecting in every case keeps one case's answer or fault from leaking into the next.
        Reconnect(scenario);
        CPtrArray items;
        EXPECT_EQ(m_handler.ReadDTC(items), -1);
        EXPECT_EQ(items.GetSize(), 0);
        EXPECT_EQ(ErrorCode(), -1);
    }
}

TEST_F(FramedDTCHandler, PagesThatNeverEndStopAtTheLastPageNumber) {
    ecusim::Scenario scenario = SampleScenario();
    // The simulator keeps setting the more-pages flag, so only the handler's page limit can end
    // the loop.
    scenario.lengthFramed["endlessPages"] = "1";
    Reconnect(scenario);
    CPtrArray items;
    EXPECT_EQ(m_handler.ReadDTC(items), -1);
    EXPECT_EQ(ErrorCode(), -1);
    // The request count equals MAX_DTC_PAGES and the last page byte is FF. Reaching the limit is
    // reported as an error, not as a partial count.
    EXPECT_EQ(Requests().size(), size_t(CFramedDTCDataHandler::MAX_DTC_PAGES));
    EXPECT_EQ(Requests().back(), (Bytes{0x70, 0x05, 0x13, 0xFF, 0x79}));
}

TEST_F(FramedDTCHandler, HistoryRecordsOfTheRecordLayout) {
    // The default model holds two history records, and ReadHistory fetches both of them.
    EXPECT_EQ(m_handler.GetHistoryCount(), 2);
    CPtrArray records;
    ASSERT_EQ(m_handler.ReadHistory(records), 2);
    EXPECT_EQ(TakeRecords(records), (std::vector<Record>{{u"12-3", {0x1CE8, 0x88}}, {u"15-1", {0x0E10, 0x6E}}}));
    // Four requests in this fixed order, two for each record.
    EXPECT_EQ(Requests(), (std::vector<Bytes>{{0x70, 0x05, 0x15, 0x01, 0x75},
                                              {0x70, 0x05, 0x15, 0x02, 0x74},
                                              {0x70, 0x05, 0x15, 0x11, 0x65},
                                              {0x70, 0x05, 0x15, 0x12, 0x64}}));
}

TEST_F(FramedDTCHandler, FreezeDataByCodeWithProgress) {
    ProgressLog progress;
    m_handler.SetProgressCallback(&ProgressLog::Callback, &progress);
    CMapStringToPtr map;
    // ReadFreezeData returns the number of map entries, keyed by DTC code. Each value is a
    // CUIntArray that the caller must free, because the map does not delete its values.
    ASSERT_EQ(m_handler.ReadFreezeData(map), 2);
    void* values = nullptr;
    ASSERT_TRUE(map.Lookup(u"15-1", values));
    // The unique_ptr frees this array even when a later ASSERT returns early.
    std::unique_ptr<CUIntArray> owned(static_cast<CUIntArray*>(values));
    EXPECT_EQ(std::vector<UINT>(owned->begin(), owned->end()), (std::vector<UINT>{0x0E10, 0x6E}));
    ASSERT_TRUE(map.Lookup(u"12-3", values));
    delete static_cast<CUIntArray*>(values);
    // The same two progress calls as for current DTCs.
    EXPECT_EQ(progress.calls, (std::vector<std::pair<int, intptr_t>>{{4, 1}, {4, 1}}));
}

TEST_F(FramedDTCHandler, AnAnswerOfAnotherRecordIsNotTakenForTheRecord) {
    // Record 02's answer (coolant 88) lies on the line in front of record 01's.
    ecusim::Fault late = FaultOn(FaultKind::Garbage, "70 05 15 01");
    // Before the simulator answers the request for record 01, it puts this answer, which echoes
    // record 02, on the line. The handler must drop it because the echoed record does not match.
    late.garbage = {0x00, 0x08, 0x15, 0x02, 0x0C, 0x03, 0x88, 0x4A};
    m_sim->AddFault(late);
    CPtrArray records;
    ASSERT_EQ(m_handler.ReadHistory(records), 2);
    EXPECT_EQ(TakeRecords(records), (std::vector<Record>{{u"12-3", {0x1CE8, 0x88}}, {u"15-1", {0x0E10, 0x6E}}}));
    // One request a record: the dropped answer cost no try.
    EXPECT_EQ(Requests().size(), 4u);
}

TEST_F(FramedDTCHandler, AFailedRecordLeavesNoRecords) {
    // The last record request gets no answer.
    m_sim->AddFault(FaultOn(FaultKind::NoAnswer, "70 05 15 12", 0));
    KeepLibraryWindows();
    CPtrArray records;
    // One failed record discards the records already read: the result is -1 and the array is left
    // empty.
    EXPECT_EQ(m_handler.ReadHistory(records), -1);
    EXPECT_EQ(records.GetSize(), 0);
    EXPECT_EQ(ErrorCode(), -1);
}

TEST_F(FramedDTCHandler, ClearIsRepeatedWhileBusyThenTheHistoryIsEmpty) {
    // ClearHistory returns 1 once the ECU stops answering busy. In the default scenario it answers
    // busy twice.
    EXPECT_EQ(m_handler.ClearHistory(), 1);
    EXPECT_EQ(Requests(), std::vector<Bytes>(3, kClear));   // busy, busy, done
    // Although three requests were sent, the ECU performed the clear only once.
    EXPECT_EQ(Ecu().ClearsDone(), 1);
    // Entries whose code bytes are 0 0 hold no DTC.
    CPtrArray records;
    // After the clear, ReadHistory returns zero records rather than an error.
    EXPECT_EQ(m_handler.ReadHistory(records), 0);
    EXPECT_TRUE(TakeRecords(records).empty());
}

TEST_F(FramedDTCHandler, AnEcuThatStaysBusyFailsTheClear) {
    ecusim::Scenario scenario = SampleScenario();
    // With clearBusy set to forever, every clear request is answered busy.
    scenario.lengthFramed["clearBusy"] = "forever";
    Reconnect(scenario);
    // The busy limit of 200 makes the handler give up instead of retrying without end.
    m_handler.SetBusyLimit(200);
    EXPECT_EQ(m_handler.ClearHistory(), -1);
    EXPECT_EQ(ErrorCode(), -1);
    // The ECU never performed a clear.
    EXPECT_EQ(Ecu().ClearsDone(), 0);
}

TEST_F(FramedDTCHandler, NameMapHoldsEveryDTCOfEveryList) {
    CMapStringToString names;
    // Five names come from every DTC list, including V-2 from a list that ReadDTC never asks.
    EXPECT_EQ(m_handler.FillDTCNameMap(names), 5);
    CString name;
    ASSERT_TRUE(names.Lookup(u"15-1", name));
    const auto* persistent = static_cast<CFramedDTCList*>(m_model->get()->GetDTCList()->GetAt(0));
    // The name must be the one the persistent list holds for code 15-1, found through FindItem(15,
    // 1).
    EXPECT_EQ(name, persistent->GetFirstGroup()->FindItem(15, 1)->m_strName);
    EXPECT_TRUE(names.Lookup(u"V-2", name));
}

// A record layout whose history groups name the list's parameters the other way round:
// coolant first, then engine speed.
const char* const kSwappedItemsModel = R"(
  <Format Version="2.1"/>
  <DTCList Type="Persistent" CC="13"><DTCGroup><DTCItem ErrorCode="12-3" Name="Coolant"/></DTCGroup></DTCList>
  <HistoryList CC="15" Count="2">
    <ParameterList CC="16">
      <Parameter Key="RPM" PPID="0C"><SubParam PSN="02"/><SubParam PSN="03"/></Parameter>
      <Parameter Key="ECT" PPID="05"><SubParam PSN="02"/></Parameter>
      <Parameter Key="LOAD" PPID="04"><SubParam PSN="02"/></Parameter>
    </ParameterList>
    <HistoryGroup><Item PPID="02" Key="ECT"/><Item PPID="01" Key="RPM"/><Item PPID="02" Key="LOAD"/></HistoryGroup>
    <HistoryGroup><Item PPID="12" Key="ECT"/><Item PPID="11" Key="RPM"/></HistoryGroup>
  </HistoryList>
)";

TEST_F(FramedDTCHandler, RecordValuesStandAtTheirParametersPlaceWhateverTheItemOrder) {
    // The temporary file lives for the whole test, and UseModel loads it in place of the default
    // model.
    cantest::TempModelFile file(kSwappedItemsModel);
    UseModel(file.Path());
    CPtrArray records;
    ASSERT_EQ(m_handler.ReadHistory(records), 2);
    // Speed 1C E8, coolant 88, load from the coolant's answer; the second group names no
    // load, so its record is one value short rather than shifted.
    EXPECT_EQ(TakeRecords(records),
              (std::vector<Record>{{u"12-3", {0x1CE8, 0x88, 0x88}}, {u"15-1", {0x0E10, 0x6E}}}));
}

// The single-DTC layout: a model of format version 2.0 whose history parameters share
// PPID 0C between two of them.
const char* const kSingleDTCModel = R"(
  <Format Version="2.0"/>
  <DTCList Type="Persistent" CC="13"><DTCGroup><DTCItem ErrorCode="12-3" Name="Coolant"/></DTCGroup></DTCList>
  <HistoryList CC="15" Count="1">
    <ParameterList CC="16">
      <Parameter Key="RPM" PPID="0C"><SubParam PSN="00"/><SubParam PSN="01"/></Parameter>
      <Parameter Key="ECT" PPID="05"><SubParam PSN="00"/></Parameter>
      <Parameter Key="LOAD" PPID="0C"><SubParam PSN="02"/></Parameter>
    </ParameterList>
    <HistoryDTC CC="17" SS="00"/>
  </HistoryList>
)";

// This fixture loads the 2.0 model and then reconnects with extra blocks, so the simulator answers
// command 15 for PPIDs 0C and 05.
class FramedSingleDTCHistory : public FramedHandlerTest {
protected:
    void SetUp() override {
        FramedHandlerTest::SetUp();
        UseModel(m_file.Path());
        ecusim::Scenario scenario = SampleScenario();
        // The three bytes of the 0C block serve two parameters: RPM takes PSN 00 and 01 (1C E8),
        // and LOAD takes PSN 02 (05).
        scenario.values.push_back({"Block", {{"command", "15"}, {"parameter", "0C"}, {"data", "1C E8 05"}}, {}});
        scenario.values.push_back({"Block", {{"command", "15"}, {"parameter", "05"}, {"data", "88"}}, {}});
        Reconnect(scenario);
    }
    // The file must still exist when SetUp hands its path to UseModel.
    cantest::TempModelFile m_file{kSingleDTCModel};
    CFramedDTCDataHandler m_handler;
};

// The history DTC request (command 17) comes first, then one request per distinct PPID. PPID 0C is
// asked only once, although RPM and LOAD both use it.
TEST_F(FramedSingleDTCHistory, OneRecordWithOneRequestPerPPID) {
    EXPECT_EQ(m_handler.GetHistoryCount(), 1);
    CPtrArray records;
    ASSERT_EQ(m_handler.ReadHistory(records), 1);
    // RPM is 1C E8, giving 0x1CE8; ECT is 88; LOAD is the third byte of the 0C block, 05.
    EXPECT_EQ(TakeRecords(records), (std::vector<Record>{{u"12-3", {0x1CE8, 0x88, 0x05}}}));
    EXPECT_EQ(Requests(), (std::vector<Bytes>{{0x70, 0x05, 0x17, 0x00, 0x74},
                                              {0x70, 0x05, 0x15, 0x0C, 0x6A},
                                              {0x70, 0x05, 0x15, 0x05, 0x71}}));
}

TEST_F(FramedSingleDTCHistory, CodeZeroZeroMeansNoHistory) {
    // Code bytes 00 00 mean no history DTC is stored.
    Ecu().SetBlock(0x17, 0x00, {0x00, 0x00});
    CPtrArray records;
    EXPECT_EQ(m_handler.ReadHistory(records), 0);
    // Only the history DTC request is sent; no parameter block is asked.
    EXPECT_EQ(Requests(), (std::vector<Bytes>{{0x70, 0x05, 0x17, 0x00, 0x74}}));
    CMapStringToPtr map;
    // Freeze data also reports zero entries when no history DTC is stored.
    EXPECT_EQ(m_handler.ReadFreezeData(map), 0);
}

TEST_F(FramedSingleDTCHistory, ARejectedHistoryDTCAnswerIsAnError) {
    Ecu().SetBlock(0x17, 0x00, {0x0C});   // too short to hold a code
    CPtrArray records;
    // An answer too short for a code is an error (-1), not an empty history.
    EXPECT_EQ(m_handler.ReadHistory(records), -1);
    EXPECT_EQ(ErrorCode(), -1);
}

}  // namespace
}  // namespace framedtest
