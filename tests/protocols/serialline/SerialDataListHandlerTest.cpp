// Data-list tables of a serial-line ECU end to end: one block request serves every row
// that lies in it, a refusal stops the read and names the rows left unread, the rows a
// page marked are the ones read, and the block cache lives exactly as long as its handler.
#include <gtest/gtest.h>

#include <memory>

#include "model/KVTDataGroup.h"
#include "model/KVTDataItem.h"
#include "model/KVTDataList.h"
#include "model/ParameterItem.h"
#include "protocols/serialline/SerialDataListDataHandler.h"
#include "values/ParameterItemValue.h"
#include "support/SerialHandlerSupport.h"

namespace serialtest {
namespace {

using ecusim::FaultKind;

// Electrical rows come from both blocks, so a full read asks P10 and then P20. Engine rows lie
// wholly in P10, so one request serves them.
const Bytes kBlockP10 = Frame("CP100012");
const Bytes kBlockP20 = Frame("CP200011");

// One value object per row of a table, as the page keeps them.
class TableValues {
public:
    // Keeps one value per row, in row order. The unique_ptrs own the values for as long as the
    // TableValues lives. m_array hands the same objects to ReadTable as raw pointers, so index i
    // of the array always pairs with Row(i).
    explicit TableValues(CKVTDataGroup* pTable) : m_pTable(pTable) {
        for (int i = 0; i < pTable->GetChildCount(); ++i) {
            m_values.push_back(std::make_unique<CParameterItemValue>());
            m_array.Add(m_values.back().get());
        }
    }
    CKVTDataGroup* Table() const { return m_pTable; }
    CPtrArray& Array() { return m_array; }
    CParameterItemValue& Value(int i) { return *m_values[static_cast<size_t>(i)]; }
    CKVTDataItem* Row(int i) const { return static_cast<CKVTDataItem*>(m_pTable->GetChildAt(i)); }
    // Values in row order. A value ReadTable never wrote stays at 0, which is how the refusal and
    // no-answer tests spot unread rows.
    std::vector<int> DeviceValues() const {
        std::vector<int> out;
        for (const auto& value : m_values) out.push_back(value->GetDeviceValue());
        return out;
    }

private:
    CKVTDataGroup* m_pTable;
    std::vector<std::unique_ptr<CParameterItemValue>> m_values;
    CPtrArray m_array;
};

class SerialDataListTest : public SerialHandlerTest {
protected:
    // A null list gives a null table instead of a call through a null pointer.
    CKVTDataGroup* Table(CKVTDataList* pList, int index) {
        return pList ? static_cast<CKVTDataGroup*>(pList->GetChildAt(index)) : nullptr;
    }
    CKVTDataGroup* Engine() { return Table(m_pModel->GetDataList(), 0); }
    CKVTDataGroup* Electrical() { return Table(m_pModel->GetDataList(), 1); }
};

TEST_F(SerialDataListTest, OneBlockServesEveryRowInIt) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    TableValues engine(Engine());
    CSerialDataListDataHandler handler;
    Progress progress;
    handler.SetUpdateCB(&RecordProgress, &progress);

    // The last argument 0 reads every shown row. The selected-read test passes 1 to read only rows
    // whose read flag is set.
    ASSERT_EQ(handler.ReadTable(engine.Table(), engine.Array(), 0), 1);

    // Engine speed 0334, coolant 7A, throttle 33, state 02; the level-2 row is hidden.
    EXPECT_EQ(engine.DeviceValues(), (std::vector<int>{820, 0x7A, 0x33, 2}));
    EXPECT_EQ(engine.Value(1).GetDisplayValue(), 82.0);
    EXPECT_EQ(Requests(), std::vector<Bytes>{kBlockP10});
    EXPECT_EQ(progress, (Progress{{6, 1}}));
    EXPECT_TRUE(handler.GetUnreadRows().empty());
    EXPECT_EQ(ErrorCode(), 0);
}

TEST_F(SerialDataListTest, SoftwareVersionKeepsItsText) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    TableValues electrical(Electrical());

    ASSERT_EQ(CSerialDataListDataHandler().ReadTable(electrical.Table(), electrical.Array(), 0), 1);

    EXPECT_EQ(Requests(), (std::vector<Bytes>{kBlockP10, kBlockP20}));
    EXPECT_EQ(electrical.Value(0).GetDeviceValue(), 0x8A);
    CString text;
    electrical.Value(2).GetDisplayValue(text);
    EXPECT_EQ(text, u"01020304");
}

TEST_F(SerialDataListTest, RefusalStopsTheReadAndNamesTheRowsLeftUnread) {
    m_scenario.faults.push_back(FaultOn(FaultKind::Refuse, kBlockP20));
    ASSERT_NO_FATAL_FAILURE(Connect());
    TableValues electrical(Electrical());
    CSerialDataListDataHandler handler;

    // Still 1, because the P10 rows were read before P20 was refused. The refusal shows only in
    // error code 7 and in the unread list.
    EXPECT_EQ(handler.ReadTable(electrical.Table(), electrical.Array(), 0), 1);

    EXPECT_EQ(ErrorCode(), 7);
    EXPECT_EQ(electrical.DeviceValues(), (std::vector<int>{0x8A, 1, 0}));
    EXPECT_EQ(handler.GetUnreadRows(), std::vector<CKVTDataItem*>{electrical.Row(2)});
}

TEST_F(SerialDataListTest, NoAnswerFailsTheReadWithEveryRowUnread) {
    m_scenario.faults.push_back(FaultOn(FaultKind::NoAnswer, kBlockP10));
    ASSERT_NO_FATAL_FAILURE(Connect());
    TableValues engine(Engine());
    CSerialDataListDataHandler handler;

    // When the first block gets no answer, the result is 0 and all four rows are listed as unread.
    EXPECT_EQ(handler.ReadTable(engine.Table(), engine.Array(), 0), 0);

    EXPECT_EQ(ErrorCode(), -1);
    EXPECT_EQ(handler.GetUnreadRows().size(), 4u);
    EXPECT_EQ(engine.DeviceValues(), (std::vector<int>{0, 0, 0, 0}));
}

TEST_F(SerialDataListTest, SelectedReadTakesTheRowsThePageMarkedAndLeavesTheOthers) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    TableValues engine(Engine());
    // Every row has "Std" 1; the page unmarks coolant, whose value must stay as it was.
    engine.Row(1)->SetReadFlag(0);
    // A value no read would produce, so the check can prove the unmarked row was left alone.
    engine.Value(1).SetDeviceValue(999, 1);

    ASSERT_EQ(CSerialDataListDataHandler().ReadTable(engine.Table(), engine.Array(), 1), 1);

    EXPECT_EQ(engine.DeviceValues(), (std::vector<int>{820, 999, 0x33, 2}));
    // Puts coolant's read flag back to 1, the value every row had before the test.
    engine.Row(1)->SetReadFlag(1);
}

TEST_F(SerialDataListTest, BlocksAreAskedOncePerHandlerAndAFreshHandlerSeesTheChange) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    TableValues engine(Engine());
    auto handler = std::make_unique<CSerialDataListDataHandler>();
    ASSERT_EQ(handler->ReadTable(engine.Table(), engine.Array(), 0), 1);
    ASSERT_EQ(engine.Value(0).GetDeviceValue(), 820);

    // The ECU now answers differently, but the same handler gives 820 again and sends P10 only
    // once. Blocks it has read are kept for its lifetime.
    Ecu().SetBlockText('P', "10", 1, "0FA0");   // the engine now runs at 4000 rpm
    ASSERT_EQ(handler->ReadTable(engine.Table(), engine.Array(), 0), 1);
    EXPECT_EQ(engine.Value(0).GetDeviceValue(), 820);
    EXPECT_EQ(Sent(kBlockP10), 1u);

    // A refresh starts from a new handler (the page clears its cached one).
    handler = std::make_unique<CSerialDataListDataHandler>();
    ASSERT_EQ(handler->ReadTable(engine.Table(), engine.Array(), 0), 1);
    EXPECT_EQ(engine.Value(0).GetDeviceValue(), 4000);
    EXPECT_EQ(Sent(kBlockP10), 2u);
}

TEST_F(SerialDataListTest, RowPlacedOutsideItsBlockIsUnreadAndTheOthersAreRead) {
    // The electrical table's first row is moved to start byte 32, past the end of its block. That
    // row alone is unread, with no error code.
    ASSERT_NO_FATAL_FAILURE(Connect(SampleModelWith("Length=\"2\" StartByte=\"7\"", "Length=\"2\" StartByte=\"32\"")));
    TableValues electrical(Electrical());
    CSerialDataListDataHandler handler;

    EXPECT_EQ(handler.ReadTable(electrical.Table(), electrical.Array(), 0), 1);

    EXPECT_EQ(ErrorCode(), 0);
    EXPECT_EQ(electrical.DeviceValues(), (std::vector<int>{0, 1, 0x01020304}));
    EXPECT_EQ(handler.GetUnreadRows(), std::vector<CKVTDataItem*>{electrical.Row(0)});
}

// Each variant handler returns its own list from the model, not the data list.
TEST_F(SerialDataListTest, VariantsServeTheirOwnLists) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    CSerialSimpleDiagnosisDataHandler simple;
    CSerialInitialSettingsDataHandler settings;
    ASSERT_EQ(simple.GetDataList(), m_pModel->GetSimpleDiagnosisDataList());
    ASSERT_EQ(settings.GetDataList(), m_pModel->GetInitialSettingDataList());
    EXPECT_EQ(CSerialDataListDataHandler().GetDataList(), m_pModel->GetDataList());

    TableValues idle(Table(simple.GetDataList(), 0));
    ASSERT_EQ(simple.ReadTable(idle.Table(), idle.Array(), 0), 1);
    EXPECT_EQ(idle.DeviceValues(), (std::vector<int>{820, 0x7A, 0x8A}));

    // The level-0 row is hidden in the standard mode; the version remains.
    TableValues stored(Table(settings.GetDataList(), 0));
    ASSERT_EQ(settings.ReadTable(stored.Table(), stored.Array(), 0), 1);
    EXPECT_EQ(stored.DeviceValues(), std::vector<int>{0x01020304});
}

}  // namespace
}  // namespace serialtest
