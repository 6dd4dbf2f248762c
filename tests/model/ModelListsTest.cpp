// Data lists, groups and items, data types, data test items with their methods and
// combos, history lists and DTC items, as the model loader builds them from a file.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Bool.h"
#include "support/ModelListsSupport.h"
#include "model/ComboDefinition.h"
#include "model/DTCItem.h"
#include "model/DTCList.h"
#include "model/HistoryItem.h"
#include "model/HistoryList.h"
#include "model/KVTCommandList.h"
#include "model/KVTDataGroup.h"
#include "model/KVTDataItem.h"
#include "model/KVTDataList.h"
#include "model/KVTDataTestItem.h"
#include "model/KVTDataTestList.h"
#include "model/KVTDataType.h"
#include "model/KVTDataTypeList.h"
#include "model/ParameterItem.h"
#include "model/ParameterList.h"

namespace {

// STA uses data type OnOff while RPM and ECT have none, which
// DataTypeMapsDeviceValuesAndDisplayTexts checks.
const std::string kGeneral = R"(
  <General><ParameterList>
    <Parameter Key="RPM" Lid="P_RPM" Name="Engine speed"/>
    <Parameter Key="ECT" Lid="P_ECT" Name="Coolant"/>
    <Parameter Key="STA" Lid="P_STA" Name="Starter" DataType="OnOff"/>
  </ParameterList></General>)";

// OnOff lists OFF before ON, the order GetDisplayNames keeps.
const std::string kOnOff = R"(
  <DataTypeList>
    <DataType Name="OnOff">
      <DataValue DeviceValue="0" DisplayValue="OFF" Lid="DT_OFF"/>
      <DataValue DeviceValue="1" DisplayValue="ON" Lid="DT_ON"/>
    </DataType>
  </DataTypeList>)";

using ModelLists = ModelFileFixture;

// These casts give null when the child is of another type.
CKVTDataGroup* GroupAt(const CKVTDataList* pList, int nIndex) {
    return dynamic_cast<CKVTDataGroup*>(pList->GetChildAt(nIndex));
}

CKVTDataItem* ItemAt(const CKVTXmlNode* pGroup, int nIndex) {
    return dynamic_cast<CKVTDataItem*>(pGroup->GetChildAt(nIndex));
}

CKVTDataTestItem* TestItemAt(const CKVTDataTestList* pList, int nGroup, int nItem) {
    return dynamic_cast<CKVTDataTestItem*>(pList->GetChildAt(nGroup)->GetChildAt(nItem));
}

// Keys of the items a group kept, in order.
std::vector<std::string> KeptKeys(const CKVTXmlNode* pGroup) {
    std::vector<std::string> keys;
    for (int i = 0; i < pGroup->GetChildCount(); ++i) {
        // An item whose key matched no parameter shows as "?".
        const CParameterItem* pItem = ItemAt(pGroup, i)->GetParameterItem();
        keys.push_back(pItem ? pItem->m_strKey.ToUtf8() : "?");
    }
    return keys;
}

// Data items and test methods of levels 0, 1 (explicit and absent) and 2, under each mode.
TEST_F(ModelLists, ItemsAndTestMethodsAreKeptByTheirLevelUnderTheInternalMode) {
    // Levels in order: RPM 2, ECT 0, STA absent, RPM 1, ECT 3; test methods 0, 1 and 2 have levels
    // 2, 0 and absent.
    const std::string sections = kGeneral + R"(
      <DataList><Table Lid="T1" Name="Engine">
        <Item Key="RPM" Std="2"/><Item Key="ECT" Std="0"/><Item Key="STA"/><Item Key="RPM" Std="1"/><Item Key="ECT" Std="3"/>
      </Table></DataList>
      <FunctionTest><DataTestTableList><Group Group="T"><Item Lid="F1">
        <Test Method="0" Std="2"/><Test Method="1" Std="0"/><Test Method="2"/>
      </Item></Group></DataTestTableList></FunctionTest>)";
    struct Case {
        int mode;
        std::vector<std::string> keys;
        std::vector<int> methods;
    };
    // Traced with the CheckMode table, an absent level counting as 1: mode 0 keeps levels 0 and 1,
    // giving ECT, STA, RPM and methods 1, 2; mode 1 keeps level 1 only, giving STA, RPM and method
    // 2; mode 2 keeps 0 to 2, giving both RPMs, ECT and STA and all three methods; ECT at level 3
    // shows in no mode.
    const Case cases[] = {
        {0, {"ECT", "STA", "RPM"}, {1, 2}},
        {1, {"STA", "RPM"}, {2}},
        {2, {"RPM", "ECT", "STA", "RPM"}, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        // Set before Read, whose result already reflects the mode.
        UseInternalMode(c.mode);
        ASSERT_EQ(Read(sections), 1);
        EXPECT_EQ(KeptKeys(GroupAt(Model().GetDataList(), 0)), c.keys);
        const CKVTDataTestItem* pTest = TestItemAt(Model().GetFunctionalTestDataTestList(), 0, 0);
        std::vector<int> methods;
        for (int i = 0; i < pTest->GetChildCount(); ++i)
            methods.push_back(dynamic_cast<const CKVTDataTestMethod*>(pTest->GetChildAt(i))->m_nMethod);
        EXPECT_EQ(methods, c.methods);
    }
}

// Items are kept even when their key is unknown or missing; all three read with flag 1 and default
// level 1, and only a known key resolves to its parameter item.
TEST_F(ModelLists, DataItemReadsItsLevelAndResolvesItsKey) {
    ASSERT_EQ(Read(kGeneral + R"(<DataList><Table Lid="T1" Name="Engine"><Item Key="RPM"/><Item Key="NOPE" Std="1"/>
                                 <Item/></Table></DataList>)"),
              1);
    const CKVTDataGroup* pGroup = GroupAt(Model().GetDataList(), 0);
    EXPECT_EQ(pGroup->GetLid(), u"T1");
    EXPECT_EQ(pGroup->GetName(), u"Engine");
    ASSERT_EQ(pGroup->GetChildCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ItemAt(pGroup, i)->GetReadFlag(), 1);
        EXPECT_EQ(ItemAt(pGroup, i)->GetStdLevel(), 1);
    }
    EXPECT_EQ(ItemAt(pGroup, 0)->GetParameterItem(), Model().GetParamList()->FindItem(u"RPM"));
    EXPECT_EQ(ItemAt(pGroup, 1)->GetParameterItem(), nullptr);
    EXPECT_EQ(ItemAt(pGroup, 2)->GetParameterItem(), nullptr);
}

// Which parameters a list's prior keys mark; an unknown key marks nothing.
TEST_F(ModelLists, PriorParameterKeysMarkTheParametersTheListNames) {
    struct Case {
        const char* attributes;
        std::vector<int> prior;   // RPM, ECT, STA
    };
    // Either key slot works and both may name parameters at once; matching is case sensitive, so
    // "rpm" marks nothing, and an unknown or empty key marks nothing. The item NOPE, with no
    // parameter, is in every list.
    const Case cases[] = {
        {R"(PriorParamKey1="RPM")", {1, 0, 0}},
        {R"(PriorParamKey2="ECT")", {0, 1, 0}},
        {R"(PriorParamKey1="STA" PriorParamKey2="RPM")", {1, 0, 1}},
        {R"(PriorParamKey1="NOPE" PriorParamKey2="")", {0, 0, 0}},
        {R"(PriorParamKey1="rpm")", {0, 0, 0}},
        {"", {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        ASSERT_EQ(Read(kGeneral + "<DataList " + c.attributes +
                       R"(><Table><Item Key="RPM"/><Item Key="ECT"/><Item Key="STA"/><Item Key="NOPE"/></Table></DataList>)"),
                  1);
        std::vector<int> prior;
        for (const char16_t* key : {u"RPM", u"ECT", u"STA"}) prior.push_back(Model().GetParamList()->FindItem(key)->m_bPrior);
        EXPECT_EQ(prior, c.prior);
    }
}

// A parameter that no list item names is never marked, even when the list names it.
TEST_F(ModelLists, PriorKeyWithoutAnItemMarksNothing) {
    ASSERT_EQ(Read(kGeneral + R"(<DataList PriorParamKey1="ECT"><Table><Item Key="RPM"/></Table></DataList>)"), 1);
    EXPECT_EQ(Model().GetParamList()->FindItem(u"ECT")->m_bPrior, 0);
    // The key itself is still stored on the list.
    EXPECT_EQ(Model().GetDataList()->GetPriorParamKey1(), u"ECT");
}

TEST_F(ModelLists, DataTypeMapsDeviceValuesAndDisplayTexts) {
    ASSERT_EQ(Read(kGeneral + kOnOff), 1);
    const CKVTDataType* pType = Model().GetDataTypeList()->GetDataType(u"OnOff");
    ASSERT_NE(pType, nullptr);
    EXPECT_EQ(Model().GetParamList()->FindItem(u"STA")->GetDataType(), pType);
    EXPECT_EQ(Model().GetParamList()->FindItem(u"RPM")->GetDataType(), nullptr);
    // Type names are looked up with letter case.
    EXPECT_EQ(Model().GetDataTypeList()->GetDataType(u"onoff"), nullptr);

    struct DisplayCase {
        const char16_t* device;
        const char16_t* display;
    };
    // An unknown or empty device value gives an empty display text.
    for (const DisplayCase& c : {DisplayCase{u"1", u"ON"}, {u"0", u"OFF"}, {u"2", u""}, {u"", u""}})
        EXPECT_EQ(pType->GetDisplayValue(c.device), c.display) << CString(c.device).ToUtf8();

    struct DeviceCase {
        const char16_t* display;
        int found;
        const char16_t* device;   // "unchanged" when not found
    };
    // Display text is matched regardless of letter case but must match whole, so "ONN" fails; on a
    // miss the call returns 0 and leaves the output string as it was.
    for (const DeviceCase& c : {DeviceCase{u"on", 1, u"1"}, {u"ON", 1, u"1"}, {u"Off", 1, u"0"}, {u"ONN", 0, u"unchanged"},
                                {u"", 0, u"unchanged"}}) {
        CString device(u"unchanged");
        EXPECT_EQ(pType->GetDeviceValue(c.display, device), c.found) << CString(c.display).ToUtf8();
        EXPECT_EQ(device, c.device);
    }
    // Display names follow the order of the values in the file: OFF, ON.
    ASSERT_EQ(pType->GetDisplayNames().GetSize(), 2);
    EXPECT_EQ(pType->GetDisplayNames()[0], u"OFF");
    EXPECT_EQ(pType->GetDisplayNames()[1], u"ON");
}

// Values without a "Lid" (or sharing one) still map back to their own device values.
TEST_F(ModelLists, DataTypeValuesWithoutLidsKeepTheirDeviceValues) {
    // The "Other" element is not a value, so four display names remain.
    ASSERT_EQ(Read(R"(<DataTypeList><DataType Name="Gear">
                        <DataValue DeviceValue="0" DisplayValue="N"/><DataValue DeviceValue="1" DisplayValue="1st"/>
                        <DataValue DeviceValue="2" DisplayValue="2nd" Lid="G"/><DataValue DeviceValue="3" DisplayValue="3rd" Lid="G"/>
                        <Other DeviceValue="9" DisplayValue="skipped"/>
                      </DataType></DataTypeList>)"),
              1);
    const CKVTDataType* pType = Model().GetDataTypeList()->GetDataType(u"Gear");
    ASSERT_NE(pType, nullptr);
    EXPECT_EQ(pType->GetDisplayNames().GetSize(), 4);
    EXPECT_EQ(pType->GetChildCount(), 0);   // the values are read and dropped
    // Each display text maps back to its own device value and round-trips, including 2nd and 3rd,
    // which share Lid G.
    for (const char16_t* display : {u"N", u"1st", u"2nd", u"3rd"}) {
        CString device;
        ASSERT_EQ(pType->GetDeviceValue(display, device), 1);
        EXPECT_EQ(pType->GetDisplayValue(device), display);
    }
}

struct HistoryGroupCase {
    const char* attributes;
    int timeStamp;
    int fields;
    int dataNumbers;
    int pointerExists;
};

TEST_F(ModelLists, HistoryGroupAttributesAndDefaults) {
    // ParameterItemFields absent or "0" both give 16; TimeStamp and DataNumberCount default to 0;
    // HistoryPointerExists is 0 only for the exact text "False", while "false", "FALSE" and "0"
    // leave it 1; a negative TimeStamp is kept as given.
    const HistoryGroupCase cases[] = {
        {"", 0, 16, 0, 1},
        {R"(ParameterItemFields="0")", 0, 16, 0, 1},
        {R"(ParameterItemFields="32" DataNumberCount="4" TimeStamp="7")", 7, 32, 4, 1},
        {R"(HistoryPointerExists="False")", 0, 16, 0, 0},
        {R"(HistoryPointerExists="false")", 0, 16, 0, 1},
        {R"(HistoryPointerExists="FALSE")", 0, 16, 0, 1},
        {R"(HistoryPointerExists="0")", 0, 16, 0, 1},
        {R"(TimeStamp="-3")", -3, 16, 0, 1},
    };
    // Each case reads a new model, so the group checked is the one from this case's text.
    for (const HistoryGroupCase& c : cases) {
        SCOPED_TRACE(c.attributes);
        ASSERT_EQ(Read(std::string("<HistoryList><HistoryGroup ") + c.attributes + "/></HistoryList>"), 1);
        const CHistoryGroup* pGroup = Model().GetHistoryList()->GetHistoryGroup();
        ASSERT_NE(pGroup, nullptr);
        EXPECT_EQ(pGroup->GetTimeStamp(), c.timeStamp);
        EXPECT_EQ(pGroup->GetParameterItemFields(), c.fields);
        EXPECT_EQ(pGroup->GetDataNumberCount(), c.dataNumbers);
        EXPECT_EQ(pGroup->GetHistoryPointerExists(), c.pointerExists);
    }
}

TEST_F(ModelLists, HistoryListHoldsItsParameterListApart) {
    // The ParameterList is held apart from the history list's children and its items are
    // CHistoryItem objects; GetHistoryGroup gives the first of the two groups while GetGroupCount
    // counts both.
    ASSERT_EQ(Read(R"(<HistoryList Count="12" TimeStampUnit="h">
                        <ParameterList><Parameter Key="H1" Lid="P_H1"/><Parameter Key="H2"/></ParameterList>
                        <HistoryGroup DataNumberCount="2"/><HistoryGroup DataNumberCount="3"/>
                      </HistoryList>)"),
              1);
    const CHistoryList* pList = Model().GetHistoryList();
    EXPECT_EQ(pList->GetCount(), 12);
    EXPECT_EQ(pList->GetTimeStampUnit(), u"h");
    ASSERT_NE(pList->GetParameterList(), nullptr);
    EXPECT_EQ(pList->GetParameterList()->GetItemCount(), 2);
    EXPECT_NE(dynamic_cast<const CHistoryItem*>(pList->GetParameterList()->FindItem(u"H1")), nullptr);
    for (int i = 0; i < pList->GetChildCount(); ++i) EXPECT_NE(pList->GetChildAt(i), pList->GetParameterList());
    EXPECT_EQ(pList->GetHistoryGroup()->GetDataNumberCount(), 2);   // the first group
    EXPECT_EQ(pList->GetGroupCount(), 2);
}

TEST_F(ModelLists, DTCItemAttributes) {
    ASSERT_EQ(Read(R"(<DTCList Type="Persistent"><DTCGroup>
                        <DTCItem Lid="D1" Name="Sensor" ErrorCode="0105" Description="Open circuit" Std="2"/>
                        <DTCItem Lid="D2"/>
                      </DTCGroup></DTCList>)"),
              1);
    const CKVTXmlNode* pGroup = static_cast<CDTCList*>(Model().GetDTCList()->GetAt(0))->GetChildAt(0);
    ASSERT_EQ(pGroup->GetChildCount(), 2);   // DTC items are not filtered by level
    const auto* pFirst = dynamic_cast<const CDTCItem*>(pGroup->GetChildAt(0));
    EXPECT_EQ(pFirst->m_strLid, u"D1");
    EXPECT_EQ(pFirst->m_strName, u"Sensor");
    EXPECT_EQ(pFirst->m_strErrorCode, u"0105");
    EXPECT_EQ(pFirst->m_strDescription, u"Open circuit");
    EXPECT_EQ(pFirst->m_nStdLevel, 2);
    const auto* pSecond = dynamic_cast<const CDTCItem*>(pGroup->GetChildAt(1));
    // Without Std the level defaults to 1, and a missing Name leaves the name empty.
    EXPECT_EQ(pSecond->m_nStdLevel, 1);
    EXPECT_TRUE(pSecond->m_strName.IsEmpty());
}

TEST_F(ModelLists, DataTestItemControlsAndDescription) {
    struct Case {
        const char* control;
        int type;
        int size;
    };
    // ControlType is matched with letter case: "ComboBox" gives type 1 and size 3, "Edit" type 2
    // and size 5, and "edit", empty or unknown text type 0 with size 3.
    const Case cases[] = {{"ComboBox", 1, 3}, {"Edit", 2, 5}, {"edit", 0, 3}, {"", 0, 3}, {"Slider", 0, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        ASSERT_EQ(Read(std::string(R"(<FunctionTest><DataTestTableList><Group Group="TX"><Item Lid="F1" Name="Pump" ControlType=")") +
                       c.control + R"(" ControlKey="K" ContinuousExecution="1"><description>Drives the pump</description>
                       <Test Method="0"/></Item></Group></DataTestTableList></FunctionTest>)"),
                  1);
        const CKVTDataTestList* pList = Model().GetFunctionalTestDataTestList();
        // Only the first character of Group="TX" is kept.
        EXPECT_EQ(dynamic_cast<const CKVTDataTestGroup*>(pList->GetChildAt(0))->GetGroup(), 'T');
        const CKVTDataTestItem* pItem = TestItemAt(pList, 0, 0);
        EXPECT_EQ(pItem->m_nControlType, c.type);
        EXPECT_EQ(pItem->m_wControlSize, c.size);
        EXPECT_EQ(pItem->m_strLid, u"F1");
        EXPECT_EQ(pItem->m_strName, u"Pump");
        EXPECT_EQ(pItem->m_strControlKey, u"K");
        EXPECT_EQ(pItem->m_strContinuousExecution, u"1");
        EXPECT_EQ(pItem->m_dEditValue, 0.0);
        // The lowercase description element is still read, into the item's text.
        EXPECT_EQ(pItem->m_strDescription, u"Drives the pump");
        EXPECT_EQ(pItem->GetChildCount(), 1);   // the description is not a child
    }
}

// GetTestMethod with no, one and two methods, for several method numbers.
TEST_F(ModelLists, TestMethodLookup) {
    ASSERT_EQ(Read(R"(<FunctionTest><DataTestTableList><Group>
        <Item Lid="NONE"><Description>item text</Description></Item>
        <Item Lid="ONE"><Description>item text</Description><Test Method="4"><Description>only</Description></Test></Item>
        <Item Lid="TWO"><Description>item text</Description>
          <Test Method="0"><Description>first</Description></Test><Test Method="7"/><Test Lid="X"/></Item>
      </Group></DataTestTableList></FunctionTest>)"),
              1);
    const CKVTDataTestList* pList = Model().GetFunctionalTestDataTestList();
    const CKVTDataTestItem* pNone = TestItemAt(pList, 0, 0);
    const CKVTDataTestItem* pOne = TestItemAt(pList, 0, 1);
    const CKVTDataTestItem* pTwo = TestItemAt(pList, 0, 2);

    struct Case {
        const CKVTDataTestItem* item;
        int method;
        int expectedIndex;   // child index GetTestMethod returns, -1 for null
        int available;       // IsTestMethodAvailable
        const char16_t* description;
    };
    // Trace: with no methods GetTestMethod is null and the item text is used; with one method it
    // returns that method for any number, though only 4 counts as available; with several it
    // returns the match or null, and a method without its own description falls back to the item
    // text. The method without a Method attribute has number -1.
    const Case cases[] = {
        {pNone, 0, -1, 0, u"item text"},
        {pOne, 4, 0, 1, u"only"},
        {pOne, 0, 0, 0, u"only"},
        {pOne, -1, 0, 0, u"only"},
        {pOne, 99, 0, 0, u"only"},
        {pTwo, 0, 0, 1, u"first"},
        {pTwo, 7, 1, 1, u"item text"},   // the method has no description of its own
        {pTwo, -1, 2, 1, u"item text"},   // "Method" absent: -1
        {pTwo, 3, -1, 0, u"item text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item->m_strLid.ToUtf8() + " method " + std::to_string(c.method));
        const CKVTDataTestMethod* pMethod = c.item->GetTestMethod(c.method);
        EXPECT_EQ(pMethod, c.expectedIndex < 0 ? nullptr : c.item->GetChildAt(c.expectedIndex));
        EXPECT_EQ(c.item->IsTestMethodAvailable(c.method), c.available);
        EXPECT_EQ(c.item->FindIndex(c.method) >= 0, c.available == 1);
        EXPECT_EQ(c.item->GetDescription(c.method), c.description);
    }
    // pTwo has three method children but counts two available: the one without a Method attribute
    // is not counted.
    EXPECT_EQ(pNone->GetAvailableTestMethodCount(), 0);
    EXPECT_EQ(pOne->GetAvailableTestMethodCount(), 1);
    EXPECT_EQ(pTwo->GetAvailableTestMethodCount(), 2);
    EXPECT_EQ(pTwo->FindIndex(7), 1);
}

TEST_F(ModelLists, DataTestListSortsItsChildren) {
    // Only the two "Group" elements become children: the lowercase "group" is dropped with I3, and
    // the Group without a Group attribute reads 0; combos and the command list are held apart from
    // the children.
    ASSERT_EQ(Read(R"(<FunctionTest><DataTestTableList>
        <Group Group="A"><Item Lid="I1"/><Item Lid="I2"/></Group>
        <Combo Key="OnOff" DataType="OnOff"><Item Lid="C1" Text="ON"/><Foreign Lid="X" Text="x"><Item Lid="C9" Text="inner"/></Foreign><Item Lid="C2" Text="OFF"/></Combo>
        <Combo Key="Step"><Item Text="Low"/></Combo>
        <Command><Item Name="Start"/><Item Name="End"/></Command>
        <group Group="B"><Item Lid="I3"/></group>
        <Group><Item Lid="I4"/></Group>
      </DataTestTableList></FunctionTest>)"),
              1);
    const CKVTDataTestList* pList = Model().GetFunctionalTestDataTestList();
    ASSERT_EQ(pList->GetChildCount(), 2);   // groups only; "group" is not "Group"
    EXPECT_EQ(dynamic_cast<const CKVTDataTestGroup*>(pList->GetChildAt(1))->GetGroup(), 0);
    // Items I1, I2 and I4.
    EXPECT_EQ(pList->GetItemCount(), 3);
    EXPECT_EQ(pList->GetCombos().GetCount(), 2);

    const CComboDefinition* pCombo = pList->GetCombo(u"OnOff");
    ASSERT_NE(pCombo, nullptr);
    EXPECT_EQ(pCombo->m_strDataType, u"OnOff");
    ASSERT_EQ(pCombo->m_arrTexts.GetSize(), 2);   // the foreign child and what it holds are skipped
    EXPECT_EQ(pCombo->m_arrTexts[0], u"ON");
    EXPECT_EQ(pCombo->m_arrTexts[1], u"OFF");
    EXPECT_EQ(pCombo->m_arrLids[1], u"C2");
    EXPECT_EQ(pCombo->GetChildCount(), 0);
    // A combo entry without a Lid gets an empty Lid.
    EXPECT_EQ(pList->GetCombo(u"Step")->m_arrLids[0], u"");

    // The Command section becomes the list's command list, looked up by item Name.
    ASSERT_NE(pList->GetCommandList(), nullptr);
    EXPECT_NE(pList->GetCommandList()->GetCommand(u"End"), nullptr);
    EXPECT_EQ(pList->GetCommandList()->GetCommand(u"Clear"), nullptr);
}

// A list released while one of its items is still held stays, with its group, until that
// item goes (the sanitizer run checks that everything is freed then).
TEST_F(ModelLists, ItemsKeepTheirGroupAndListAlive) {
    ASSERT_EQ(Read(kGeneral + R"(<DataList><Table Name="Engine"><Item Key="RPM"/><Item Key="ECT"/></Table></DataList>)"), 1);
    CKVTDataList* pList = Model().GetDataList();
    CKVTDataGroup* pGroup = GroupAt(pList, 0);
    EXPECT_EQ(pList->GetLockCount(), 3);    // the group and, through it, each item
    // One lock per attached item.
    EXPECT_EQ(pGroup->GetLockCount(), 2);
    CKVTDataItem* pItem = ItemAt(pGroup, 1);
    pItem->AddRef();

    ASSERT_EQ(Read(kGeneral), 1);   // drops the data list
    EXPECT_EQ(Model().GetDataList(), nullptr);
    // The held item still reaches its group, which keeps its name.
    EXPECT_EQ(pItem->GetParent(), pGroup);
    EXPECT_EQ(pGroup->GetName(), u"Engine");
    // Trace: the group's one lock is now the held item's; the list keeps 2, one for the group and
    // one through the held item.
    EXPECT_EQ(pGroup->GetLockCount(), 1);
    EXPECT_EQ(pList->GetLockCount(), 2);
    // The held item still resolves its parameter item, ECT, after the re-read.
    EXPECT_EQ(pItem->GetParameterItem()->m_strKey, u"ECT");
    // Releasing the last held item lets its group and list go as well.
    pItem->Release(0);
}

}  // namespace

namespace {

// DTC items and test items held by a page outlive a new reading of the model together with
// their group and list (which the protocols consult for their requests).
TEST_F(ModelLists, HeldDTCAndTestItemsKeepTheirGroupAndList) {
    // Holds D2 of the Volatile list and F1 of group T across a re-read.
    ASSERT_EQ(Read(R"(<DTCList Type="Volatile"><DTCGroup><DTCItem Lid="D1"/><DTCItem Lid="D2"/></DTCGroup></DTCList>
                      <FunctionTest><DataTestTableList><Group Group="T"><Item Lid="F1"/><Item Lid="F2"/></Group>
                        <Combo Key="C"><Item Lid="C1"/></Combo></DataTestTableList></FunctionTest>)"),
              1);
    CKVTDataNode* pDTC = dynamic_cast<CKVTDataNode*>(
        static_cast<CDTCList*>(Model().GetDTCList()->GetAt(0))->GetChildAt(0)->GetChildAt(1));
    CKVTDataTestItem* pTest = TestItemAt(Model().GetFunctionalTestDataTestList(), 0, 0);
    ASSERT_NE(pDTC, nullptr);
    pDTC->AddRef();
    pTest->AddRef();

    ASSERT_EQ(Read(""), 1);   // a model without the sections releases them
    // The DTC list container is emptied while the function test list becomes null.
    EXPECT_TRUE(Model().GetDTCList()->IsEmpty());
    EXPECT_EQ(Model().GetFunctionalTestDataTestList(), nullptr);
    // Two steps up from the DTC item reach its list, which keeps its Type.
    const auto* pDTCList = dynamic_cast<const CDTCList*>(pDTC->GetParent()->GetParent());
    ASSERT_NE(pDTCList, nullptr);
    EXPECT_EQ(pDTCList->GetType(), u"Volatile");
    const auto* pTestGroup = dynamic_cast<const CKVTDataTestGroup*>(pTest->GetParent());
    ASSERT_NE(pTestGroup, nullptr);
    EXPECT_EQ(pTestGroup->GetGroup(), 'T');
    EXPECT_NE(dynamic_cast<const CKVTDataTestList*>(pTestGroup->GetParent()), nullptr);
    // These two releases let the held items go together with their groups and lists.
    pDTC->Release(0);
    pTest->Release(0);
}

}  // namespace
