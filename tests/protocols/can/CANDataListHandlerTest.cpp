// The CAN data-list and initial-settings handlers end to end: broadcast values, values
// whose broadcast has not come or no longer comes, rows left out of a selected read,
// initial-setting pages with their notifications, and models that point outside a frame.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "model/KVTDataGroup.h"
#include "model/KVTDataList.h"
#include "protocols/can/CANDataList.h"
#include "protocols/can/CANDataListDataHandler.h"
#include "values/ParameterItemValue.h"
#include "support/CANHandlerSupport.h"
#include "support/SimFaults.h"
#include "support/TableValues.h"
#include "support/TickCountLead.h"

namespace {

using cantest::Bytes;
using cantest::CANHandlerTest;

// Returns the list's child at index as a table. It returns null when the list is null or the child
// is not a CKVTDataGroup, so callers assert before using it.
CKVTDataGroup* Table(CKVTDataList* pList, int index) {
    return pList ? dynamic_cast<CKVTDataGroup*>(pList->GetChildAt(index)) : nullptr;
}

// Waits until the simulator's frames for both tables are in the store, so the reads below decode a
// real broadcast.
TEST_F(CANHandlerTest, BroadcastValuesDecodeFromTheNewestFrame) {
    CByteArray frame;
    ASSERT_TRUE(WaitBroadcast(0x18F, frame));
    // 3280 in 16 bits, 122, then -25 as a 12-bit field from bit 3 of byte 3.
    EXPECT_EQ(Bytes(frame.begin(), frame.end()),
              (Bytes{0x01, 0x01, 0x8F, 0x0C, 0xD0, 0x7A, 0x0F, 0xE7, 0x00, 0x00, 0x00, 0xC0, 0x04}));
    ASSERT_TRUE(WaitBroadcast(0x190, frame));

    CCANDataListDataHandler handler;
    CKVTDataGroup* pEngine = Table(handler.GetDataList(), 0);
    CKVTDataGroup* pSwitches = Table(handler.GetDataList(), 1);
    ASSERT_NE(pEngine, nullptr);
    ASSERT_NE(pSwitches, nullptr);
    TableValues engine(pEngine);
    TableValues switches(pSwitches);
    // A mode of 0 reads every row. Both reads return 1, and each value takes its raw number from
    // the newest stored frame.
    ASSERT_EQ(handler.ReadTable(pEngine, engine.Array(), 0), 1);
    ASSERT_EQ(handler.ReadTable(pSwitches, switches.Array(), 0), 1);
    // The signed torque row is of level 2 and hidden in the standard mode.
    EXPECT_EQ(engine.Raw(), (std::vector<int>{3280, 122}));
    EXPECT_EQ(switches.Raw(), (std::vector<int>{1}));
    CString text;
    // The display text is formatted from raw 3280 as "820", and the switch value 1 is shown as
    // "ON".
    engine.At(0)->GetDisplayValue(text);
    EXPECT_EQ(text, CString(u"820"));
    switches.At(0)->GetDisplayValue(text);
    EXPECT_EQ(text, CString(u"ON"));
}

// An ECU whose broadcasts are not all there: connected in the test with its own faults.
class CANBroadcastFaultTest : public CANHandlerTest {
protected:
    // Left empty so that nothing connects before the test. Each test connects through ConnectWith,
    // which copies the sample scenario, sets one CAN fault setting and connects with the sample
    // model.
    void SetUp() override {}
    void ConnectWith(const char* setting, const char* value) {
        ecusim::Scenario scenario = cantest::SampleScenario();
        scenario.can[setting] = value;
        Connect(scenario, cantest::kSampleCANModel);
    }
};

// Read at once after the start-up, before the first broadcast has come: the read waits for
// it instead of taking a frame the ECU never sent.
TEST_F(CANBroadcastFaultTest, TheFirstReadWaitsForTheFirstBroadcast) {
    // The ECU's broadcasts start late. A read that returns 1 with error code 0 shows the handler
    // waited for the frame rather than failing or decoding nothing.
    ConnectWith("broadcastDelay", "500");
    CCANDataListDataHandler handler;
    CKVTDataGroup* pEngine = Table(handler.GetDataList(), 0);
    ASSERT_NE(pEngine, nullptr);
    TableValues engine(pEngine);
    CLogicalManager::GetInstance()->SetErrorCode(0);
    ASSERT_EQ(handler.ReadTable(pEngine, engine.Array(), 0), 1);
    EXPECT_EQ(engine.Raw(), (std::vector<int>{3280, 122}));
    EXPECT_EQ(CLogicalManager::GetInstance()->GetErrorCode(), 0);
}

// A value whose frame the ECU never broadcasts is not read (the link to it is lost), and
// the values it does broadcast still are.
TEST_F(CANBroadcastFaultTest, AValueNeverBroadcastIsNotRead) {
    // The ECU never sends 0x190. The switch value is seeded with 7 so the test can see that the
    // failed read leaves it untouched.
    ConnectWith("notBroadcast", "190");
    CCANDataListDataHandler handler;
    CKVTDataGroup* pEngine = Table(handler.GetDataList(), 0);
    CKVTDataGroup* pSwitches = Table(handler.GetDataList(), 1);
    ASSERT_NE(pSwitches, nullptr);
    TableValues engine(pEngine);
    TableValues switches(pSwitches);
    switches.At(0)->SetDeviceValue(7, 1);
    CLogicalManager* manager = CLogicalManager::GetInstance();
    manager->SetErrorCode(0);
    EXPECT_EQ(handler.ReadTable(pSwitches, switches.Array(), 0), 0);
    // A failed read returns 0 and sets the manager's error code to -1.
    EXPECT_EQ(manager->GetErrorCode(), -1);
    EXPECT_EQ(switches.Raw(), (std::vector<int>{7})) << "a value the ECU did not send";

    // The error code is reset so the engine read is judged on its own, unaffected by the failure
    // above.
    manager->SetErrorCode(0);
    ASSERT_EQ(handler.ReadTable(pEngine, engine.Array(), 0), 1);
    EXPECT_EQ(engine.Raw(), (std::vector<int>{3280, 122}));
}

// A value whose broadcasts stopped while the others go on is not read once its last frame
// is older than the link-loss time.
TEST_F(CANHandlerTest, AValueNoLongerBroadcastIsNotRead) {
    CByteArray frame;
    ASSERT_TRUE(WaitBroadcast(0x190, frame));
    std::vector<ecusim::Bytes> frames = Ecu().ScenarioBroadcastFrames();
    // Drops every frame whose bytes 1 and 2 carry identifier 0x190 from the ECU's broadcast set.
    // The remaining frames are then sent with 40 as the period.
    std::erase_if(frames, [](const ecusim::Bytes& f) { return f[1] == 0x01 && f[2] == 0x90; });
    Ecu().SetBroadcasts(frames, 40);
    // Two status frames of 0x1A4 later, no 0x190 of the old set is on its way any more.
    for (int burst = 0; burst < 2; ++burst) {
        const CCANDataHandler::StoreMark mark = m_handler->GetStoreMark();
        ASSERT_TRUE(testsupport::WaitUntil([&] { return m_handler->GetDTCFrame(0x1A4, frame, mark); }));
    }
    // Every stored frame is aged past BROADCAST_MAX_AGE. 0x190 no longer arrives to renew its
    // frame, so reading it must fail with -1 and leave 7 in place.
    const TickCountLead later(CCANDataHandler::BROADCAST_MAX_AGE + 1);

    CCANDataListDataHandler handler;
    CKVTDataGroup* pSwitches = Table(handler.GetDataList(), 1);
    ASSERT_NE(pSwitches, nullptr);
    TableValues switches(pSwitches);
    switches.At(0)->SetDeviceValue(7, 1);
    CLogicalManager::GetInstance()->SetErrorCode(0);
    EXPECT_EQ(handler.ReadTable(pSwitches, switches.Array(), 0), 0);
    EXPECT_EQ(CLogicalManager::GetInstance()->GetErrorCode(), -1);
    EXPECT_EQ(switches.Raw(), (std::vector<int>{7}));
}

// The simple-diagnosis handler reads from the manager's simple-diagnosis list. Its first table
// decodes the same two raws as the engine table.
TEST_F(CANHandlerTest, SimpleDiagnosisReadsItsOwnList) {
    CByteArray frame;
    ASSERT_TRUE(WaitBroadcast(0x18F, frame));
    CCANSimpleDiagnosisDataHandler handler;
    ASSERT_EQ(handler.GetDataList(), CLogicalManager::GetInstance()->GetSimpleDiagnosisDataList());
    CKVTDataGroup* pIdle = Table(handler.GetDataList(), 0);
    ASSERT_NE(pIdle, nullptr);
    TableValues idle(pIdle);
    ASSERT_EQ(handler.ReadTable(pIdle, idle.Array(), 0), 1);
    EXPECT_EQ(idle.Raw(), (std::vector<int>{3280, 122}));
}

// With mode 1, only rows whose read flag is set are read. The first row is cleared, so it keeps
// its seeded 777 while the second is read. The flag is restored before the ASSERTs, so a failure
// does not leave the row deselected.
TEST_F(CANHandlerTest, ARowLeftOutOfASelectedReadKeepsItsValue) {
    CByteArray frame;
    ASSERT_TRUE(WaitBroadcast(0x18F, frame));
    CCANDataListDataHandler handler;
    CKVTDataGroup* pEngine = Table(handler.GetDataList(), 0);
    ASSERT_NE(pEngine, nullptr);
    TableValues engine(pEngine);
    auto* pRow = dynamic_cast<CKVTDataItem*>(pEngine->GetChildAt(0));
    pRow->SetReadFlag(0);
    engine.At(0)->SetDeviceValue(777, 1);
    const int result = handler.ReadTable(pEngine, engine.Array(), 1);
    pRow->SetReadFlag(1);
    ASSERT_EQ(result, 1);
    EXPECT_EQ(engine.Raw(), (std::vector<int>{777, 122}));
    EXPECT_EQ(engine.At(0)->GetParameterItem(), pRow->GetParameterItem()) << "the row still gets its parameter";
    // Without the selection every row is read.
    ASSERT_EQ(handler.ReadTable(pEngine, engine.Array(), 1 - 1), 1);
    EXPECT_EQ(engine.Raw(), (std::vector<int>{3280, 122}));
}

// A settings row with GetBroadcast() 0 has no broadcast frame, so the plain data-list handler
// fails on it with 0 and an error code of -1.
TEST_F(CANHandlerTest, AnAskedForRowReadThroughThePlainHandlerFails) {
    CCANDataListDataHandler handler;
    CKVTDataGroup* pSettings = Table(CLogicalManager::GetInstance()->GetInitialSettingDataList(), 0);
    ASSERT_NE(pSettings, nullptr);
    ASSERT_EQ(dynamic_cast<CCANDataItem*>(pSettings->GetChildAt(0))->GetBroadcast(), 0);
    TableValues settings(pSettings);
    CLogicalManager::GetInstance()->SetErrorCode(0);
    EXPECT_EQ(handler.ReadTable(pSettings, settings.Array(), 0), 0);
    EXPECT_EQ(CLogicalManager::GetInstance()->GetErrorCode(), -1);
}

// Counts each OnPageReceived in an atomic counter, which the tests compare with the number of
// pages.
class CountingListener : public IInitialSettingsPageListener {
public:
    void OnPageReceived() override { ++m_nPages; }
    int Pages() const { return m_nPages; }

private:
    std::atomic<int> m_nPages{0};
};

TEST_F(CANHandlerTest, InitialSettingsPagesThenValues) {
    CCANInitialSettingsDataHandler handler;
    ASSERT_EQ(handler.GetDataList(), CLogicalManager::GetInstance()->GetInitialSettingDataList());
    // A progress range of 2 matches the two pages requested below. The update callback records
    // every (code, data) pair it receives.
    EXPECT_EQ(handler.GetProgressRange(), 2);
    std::vector<std::pair<int, intptr_t>> progress;
    handler.SetUpdateCB(
        [](int code, void* data, void* context) {
            static_cast<std::vector<std::pair<int, intptr_t>>*>(context)->push_back({code, reinterpret_cast<intptr_t>(data)});
        },
        &progress);
    CountingListener listener;
    handler.SetPageListener(&listener);

    CKVTDataGroup* pSettings = Table(handler.GetDataList(), 0);
    ASSERT_NE(pSettings, nullptr);
    TableValues settings(pSettings);
    // Before ReadPages, the settings have no page to decode from, so the read returns 0.
    EXPECT_EQ(handler.ReadTable(pSettings, settings.Array(), 0), 0) << "no page fetched yet";

    // One ReadPages sends one request for each page, 1 and 2 of 0x1D0. It reports a single update,
    // {5, 2}, and notifies the listener once per page.
    handler.ReadPages();
    EXPECT_EQ(progress, (std::vector<std::pair<int, intptr_t>>{{5, 2}}));
    EXPECT_EQ(listener.Pages(), 2);
    EXPECT_TRUE(SimulatorGot({0x01, 0x07, 0xC0, 0x04, 0x00, 0x01, 0x00, 0xD0, 0x21, 0x00, 0x00, 0x33, 0x04}));
    EXPECT_TRUE(SimulatorGot({0x01, 0x07, 0xC0, 0x04, 0x00, 0x02, 0x00, 0xD0, 0x21, 0x00, 0x00, 0x30, 0x04}));
    CByteArray page;
    ASSERT_TRUE(handler.GetPageFrame(0x1D0, 1, page));
    EXPECT_EQ(Bytes(page.begin(), page.end()),
              (Bytes{0x01, 0x01, 0xD0, 0x01, 0x03, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF3, 0x04}));

    // Once the pages are stored, the same read succeeds and decodes 800 and 6001234.
    ASSERT_EQ(handler.ReadTable(pSettings, settings.Array(), 0), 1);
    EXPECT_EQ(settings.Raw(), (std::vector<int>{800, 6001234}));
}

TEST_F(CANHandlerTest, UnansweredInitialSettingPagesAreNotKept) {
    // The simulator stays silent on the request for page 2, and the response timeout is shortened
    // so the unanswered page fails quickly.
    m_sim->AddFault(testsupport::SilentOn(ecusim::BytePattern("01 07 C0 04 00 02")));
    ShortResponseTimeout();
    CCANInitialSettingsDataHandler handler;
    CountingListener listener;
    handler.SetPageListener(&listener);
    handler.ReadPages();
    // Only page 1 is answered, yet even page 1 is not kept, because an identifier's pages are
    // stored only as a full set.
    EXPECT_EQ(listener.Pages(), 1);
    CByteArray page;
    EXPECT_FALSE(handler.GetPageFrame(0x1D0, 1, page)) << "an identifier's pages are kept only all together";
}

// The pages of an earlier read are not the answers of a later one that goes unanswered.
TEST_F(CANHandlerTest, PagesOfAnEarlierReadDoNotOutliveAnUnansweredOne) {
    CCANInitialSettingsDataHandler handler;
    CKVTDataGroup* pSettings = Table(handler.GetDataList(), 0);
    ASSERT_NE(pSettings, nullptr);
    TableValues settings(pSettings);
    handler.ReadPages();
    ASSERT_EQ(handler.ReadTable(pSettings, settings.Array(), 0), 1);

    // This time every initial-settings request goes unanswered. The second ReadPages fails with -1
    // and discards both pages of the first read, so the table can no longer be read.
    m_sim->AddFault(testsupport::SilentOn(ecusim::BytePattern("01 07 C0 04")));
    ShortResponseTimeout();
    CLogicalManager* manager = CLogicalManager::GetInstance();
    manager->SetErrorCode(0);
    handler.ReadPages();
    EXPECT_EQ(manager->GetErrorCode(), -1);
    CByteArray page;
    EXPECT_FALSE(handler.GetPageFrame(0x1D0, 1, page));
    EXPECT_FALSE(handler.GetPageFrame(0x1D0, 2, page));
    TableValues again(pSettings);
    EXPECT_EQ(handler.ReadTable(pSettings, again.Array(), 0), 0);
    EXPECT_EQ(manager->GetErrorCode(), -1);
}

// A model of its own: a 4-bit signed field and fields the model places outside the frame.
const char* const kFieldModel = R"(
  <General><ParameterList>
    <Parameter Key="S4" Rec_ID="2C0" MSB_BYTE="0" MSB_BIT="7" UsedBitNumber="4" MinusWith="yes"/>
    <Parameter Key="U4" Rec_ID="2C0" MSB_BYTE="0" MSB_BIT="3" UsedBitNumber="4" MinusWith="No"/>
    <Parameter Key="BYTE8" Rec_ID="2C0" MSB_BYTE="8" MSB_BIT="7" UsedBitNumber="8"/>
    <Parameter Key="WIDE" Rec_ID="2C0" MSB_BYTE="6" MSB_BIT="7" UsedBitNumber="24"/>
  </ParameterList></General>
  <DataList>
    <Table Name="Fields"><Item Key="S4"/><Item Key="U4"/></Table>
    <Table Name="Outside"><Item Key="BYTE8"/></Table>
    <Table Name="TooWide"><Item Key="WIDE"/></Table>
  </DataList>)";

// Replaces the scenario's values with two 4-bit fields on 0x2C0, both with raw 15, so the whole of
// payload byte 0 (frame[3]) is 0xFF.
ecusim::Scenario FieldScenario() {
    ecusim::Scenario s = cantest::SampleScenario();
    s.values = {cantest::Item("Value", {{"recId", "2C0"}, {"byte", "0"}, {"bit", "7"}, {"bits", "4"}, {"raw", "15"}}),
                cantest::Item("Value", {{"recId", "2C0"}, {"byte", "0"}, {"bit", "3"}, {"bits", "4"}, {"raw", "15"}})};
    return s;
}

// Writes the field model to a temporary file and connects with it. The file is held as a member,
// so it lasts as long as the fixture.
class CANFieldModelTest : public CANHandlerTest {
protected:
    void SetUp() override {
        m_file = std::make_unique<cantest::TempModelFile>(kFieldModel);
        Connect(FieldScenario(), m_file->Path());
    }
    std::unique_ptr<cantest::TempModelFile> m_file;
};

// S4 and U4 read the same 0xF bits. As a signed 4-bit field, 0xF gives -1; unsigned, it gives 15.
TEST_F(CANFieldModelTest, FourBitSignedFieldHoldingFReadsMinusOne) {
    CByteArray frame;
    ASSERT_TRUE(WaitBroadcast(0x2C0, frame));
    EXPECT_EQ(frame[3], 0xFF);
    CCANDataListDataHandler handler;
    CKVTDataGroup* pFields = Table(handler.GetDataList(), 0);
    TableValues fields(pFields);
    ASSERT_EQ(handler.ReadTable(pFields, fields.Array(), 0), 1);
    EXPECT_EQ(fields.Raw(), (std::vector<int>{-1, 15}));
}

// BYTE8 starts at byte 8, one past the eight payload bytes. WIDE needs bytes 6, 7 and 8. Both
// reads fail with -1 and keep the seeded 42.
TEST_F(CANFieldModelTest, FieldsOutsideTheFrameFailWithMinusOne) {
    CByteArray frame;
    ASSERT_TRUE(WaitBroadcast(0x2C0, frame));
    CCANDataListDataHandler handler;
    for (int table : {1, 2}) {
        CKVTDataGroup* pTable = Table(handler.GetDataList(), table);
        ASSERT_NE(pTable, nullptr);
        TableValues values(pTable);
        values.At(0)->SetDeviceValue(42, 1);
        CLogicalManager::GetInstance()->SetErrorCode(0);
        EXPECT_EQ(handler.ReadTable(pTable, values.Array(), 0), 0) << table;
        EXPECT_EQ(CLogicalManager::GetInstance()->GetErrorCode(), -1) << table;
        EXPECT_EQ(values.At(0)->GetDeviceValue(), 42) << table;
    }
}

}  // namespace
