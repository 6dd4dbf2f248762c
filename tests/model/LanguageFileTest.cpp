// The language file: each section's table and what it changes in the model, element names
// in any letter case, entries that leave texts alone, and the sample models' languages.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/ModelListsSupport.h"
#include "model/ComboDefinition.h"
#include "model/DTCItem.h"
#include "model/DTCList.h"
#include "model/HistoryList.h"
#include "model/KVTDataGroup.h"
#include "model/KVTDataList.h"
#include "model/KVTDataTestItem.h"
#include "model/KVTDataTestList.h"
#include "model/KVTDataType.h"
#include "model/KVTDataTypeList.h"
#include "model/ParameterItem.h"
#include "model/ParameterList.h"
#include "model/TKVTDataTestGroup_Item.h"
#include "utillib/XmlReader.h"

namespace {

// ECT has three formats, each with its own Lid, for the unit-renaming tests; RPM has none and
// stays untouched in them.
const std::string kGeneral = R"(
  <General><ParameterList>
    <Parameter Key="ECT" Lid="P_ECT" Name="Coolant">
      <FormatList>
        <Format Unit="C" Lid="U_C" Formula="DATA-40"/>
        <Format Unit="F" Lid="U_F" Formula="(DATA-40)*1.8+32"/>
        <Format Unit="K" Lid="U_K" Formula="DATA+233"/>
      </FormatList>
    </Parameter>
    <Parameter Key="RPM" Lid="P_RPM" Name="Engine speed"/>
  </ParameterList></General>)";

// Three data tables, the third without a Lid, plus one table each in SimpleDiagnosis and
// InitialSettings that reuse Lid T1, so a rename can be seen to stay within its own section.
const std::string kTables = R"(
  <DataList><Table Lid="T1" Name="Engine"><Item Key="RPM"/></Table><Table Lid="T2" Name="Electrical"/><Table Name="No lid"/></DataList>
  <SimpleDiagnosis><Table Lid="T1" Name="Idle"/></SimpleDiagnosis>
  <InitialSettings><TableList><Table Lid="T1" Name="Stored"><Item Key="RPM"/></Table></TableList></InitialSettings>)";

// One data type whose two display texts each carry a Lid.
const std::string kTypes = R"(
  <DataTypeList><DataType Name="OnOff">
    <DataValue DeviceValue="0" DisplayValue="OFF" Lid="DT_OFF"/><DataValue DeviceValue="1" DisplayValue="ON" Lid="DT_ON"/>
  </DataType></DataTypeList>)";

// The pump item has two test methods with Lids and a combo control; the fan item has one method;
// the combo's three entries carry Lids in the order ON, OFF, MID.
const std::string kTests = R"(
  <FunctionTest><DataTestTableList>
    <Group Group="T">
      <Item Lid="FT_PUMP" Name="Fuel pump" ControlType="ComboBox" ControlKey="OnOff"><Description>pump</Description>
        <Test Method="0" Lid="TM_ON"><Description>on</Description></Test>
        <Test Method="1" Lid="TM_OFF"><Description>off</Description></Test>
      </Item>
      <Item Lid="FT_FAN" Name="Fan"><Description>fan</Description><Test Method="0" Lid="TM_ON"/></Item>
    </Group>
    <Combo Key="OnOff"><Item Lid="CB_ON" Text="ON"/><Item Lid="CB_OFF" Text="OFF"/><Item Lid="CB_MID" Text="MID"/></Combo>
  </DataTestTableList></FunctionTest>)";

// D1 appears in both DTC lists, so one language entry can be checked to reach every list.
const std::string kDTC = R"(
  <DTCList Type="Persistent"><DTCGroup><DTCItem Lid="D1" Name="Sensor" Description="open"/><DTCItem Lid="D2" Name="Pump" Description="stuck"/></DTCGroup></DTCList>
  <DTCList Type="Volatile"><DTCGroup><DTCItem Lid="D1" Name="Sensor" Description="open"/></DTCGroup></DTCList>)";

// Both lists have a parameter with the same Lid P_H, so only the section decides which list an
// entry renames.
const std::string kHistories = R"(
  <HistoryList Count="2"><ParameterList><Parameter Key="H1" Lid="P_H" Name="Hours"><FormatList><Format Unit="h" Lid="U_H"/></FormatList></Parameter></ParameterList><HistoryGroup/></HistoryList>
  <DriveRecorder Count="2"><ParameterList><Parameter Key="R1" Lid="P_H" Name="Hours"/></ParameterList><HistoryGroup/></DriveRecorder>)";

using LanguageFile = ModelFileFixture;

// A parameter's unit names in the order the item keeps them.
std::vector<std::string> Units(const CParameterItem* pItem) {
    std::vector<std::string> units;
    for (const CString& unit : pItem->GetUnits()) units.push_back(unit.ToUtf8());
    return units;
}

// Assumes the child at nIndex is a data group; used for the tables of all three data lists.
std::string GroupName(const CKVTDataList* pList, int nIndex) {
    return dynamic_cast<const CKVTDataGroup*>(pList->GetChildAt(nIndex))->GetName().ToUtf8();
}

// The nIndex-th item of the first group of the function test list.
const CKVTDataTestItem* TestItem(CModelParameter& model, int nIndex) {
    return dynamic_cast<const CKVTDataTestItem*>(model.GetFunctionalTestDataTestList()->GetChildAt(0)->GetChildAt(nIndex));
}

// The description of the nIndex-th test method of an item.
std::string MethodDescription(const CKVTDataTestItem* pItem, int nIndex) {
    return dynamic_cast<const CKVTDataTestMethod*>(pItem->GetChildAt(nIndex))->m_strDescription.ToUtf8();
}

// Tables of the three data list sections: a name replaces the table's own only when it is
// not empty, and the section name may come in any letter case.
TEST_F(LanguageFile, DataTableNamesComeFromTheirSections) {
    struct Case {
        const char* language;
        std::vector<std::string> data;   // T1, T2, no lid
        std::string simple;
        std::string initial;
    };
    // By case: an empty Name leaves "Engine" while T2 is renamed; in the second, uppercase TABLE
    // with Lid and Name renames the simple table but the lowercase datalist entry with lowercase
    // table, lid and name renames nothing; the third matches the table without a Lid by its empty
    // Lid; in the fourth the later of two T1 entries wins, read straight under InitialSettings; in
    // the fifth an "Other" element and an unknown "Tables" section change nothing.
    const Case cases[] = {
        {R"(<DataList><Table Lid="T1" Name=""/><Table Lid="T2" Name="Electrics"/></DataList>)",
         {"Engine", "Electrics", "No lid"}, "Idle", "Stored"},
        {R"(<datalist><table lid="T1" name="Motor"/></datalist><SIMPLEDIAGNOSIS><TABLE Lid="T1" Name="Leerlauf"/></SIMPLEDIAGNOSIS>)",
         {"Engine", "Electrical", "No lid"}, "Leerlauf", "Stored"},
        {R"(<DataList><Table Lid="T1" Name="Motor"/><Table Name="Without lid"/></DataList>)",
         {"Motor", "Electrical", "Without lid"}, "Idle", "Stored"},
        {R"(<InitialSettings><Table Lid="T1" Name="Gespeichert"/><Table Lid="T1" Name="Last wins"/></InitialSettings>)",
         {"Engine", "Electrical", "No lid"}, "Idle", "Last wins"},
        {R"(<DataList><Other Lid="T1" Name="Motor"/></DataList><Tables><Table Lid="T1" Name="Motor"/></Tables>)",
         {"Engine", "Electrical", "No lid"}, "Idle", "Stored"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // Each Read builds the model afresh and applies the language text, so one case's renames
        // do not carry into the next: the second case again expects "Electrical" after the first
        // renamed it.
        ASSERT_EQ(Read(kGeneral + kTables, c.language), 1);
        std::vector<std::string> data;
        for (int i = 0; i < 3; ++i) data.push_back(GroupName(Model().GetDataList(), i));
        EXPECT_EQ(data, c.data);
        EXPECT_EQ(GroupName(Model().GetSimpleDiagnosisDataList(), 0), c.simple);
        EXPECT_EQ(GroupName(Model().GetInitialSettingDataList(), 0), c.initial);
    }
}

// The U_F entry renames the unit "F" to "°F" in place, between "C" and "K"; the formula moves with
// it, so asking for the old name "F" gives an empty formula, and U_X matches no format and adds
// nothing.
TEST_F(LanguageFile, AFormatIsRenamedByItsLidAndTheUnitOrderIsKept) {
    ASSERT_EQ(Read(kGeneral, R"(<General_ParameterList>
                                  <Parameter Lid="P_ECT" Name="Kühlmittel"><Format Lid="U_F" Unit="°F"/><Format Lid="U_X" Unit="?"/></Parameter>
                                </General_ParameterList>)"),
              1);
    const CParameterItem* pItem = Model().GetParamList()->FindItem(u"ECT");
    EXPECT_EQ(pItem->m_strName, u"Kühlmittel");
    EXPECT_EQ(Units(pItem), (std::vector<std::string>{"C", "°F", "K"}));
    CString formula;
    pItem->GetFormula(u"°F", formula);
    EXPECT_EQ(formula, u"(DATA-40)*1.8+32");
    pItem->GetFormula(u"F", formula);
    EXPECT_TRUE(formula.IsEmpty());
    pItem->GetFormula(u"K", formula);
    EXPECT_EQ(formula, u"DATA+233");
    EXPECT_EQ(Model().GetParamList()->FindItem(u"RPM")->m_strName, u"Engine speed");
}

// A lid listed twice in the file takes its last text, in every kind of table.
TEST_F(LanguageFile, TheLastEntryOfALidReplacesTheEarlierOneWhole) {
    // Trace: the second P_ECT entry replaces the first whole, so its "degC" for U_C is lost and
    // "C" stays while K becomes "kelvin"; T2, DT_ON and D2 take their second texts; FT_PUMP's
    // second entry has no Description, giving an empty one, and lists only TM_OFF, so TM_ON keeps
    // the model's "on".
    ASSERT_EQ(Read(kGeneral + kTables + kTypes + kDTC + kTests, R"(
        <General_ParameterList>
          <Parameter Lid="P_ECT" Name="first"><Format Lid="U_C" Unit="x"/><Format Lid="U_C" Unit="degC"/></Parameter>
          <Parameter Lid="P_ECT" Name="second"><Format Lid="U_K" Unit="kelvin"/></Parameter>
        </General_ParameterList>
        <DataList><Table Lid="T2" Name="x"/><Table Lid="T2" Name="Electrics"/></DataList>
        <DataTypeList_DisplayValue><DisplayValue Lid="DT_ON" Value="x"/><DisplayValue Lid="DT_ON" Value="EIN"/></DataTypeList_DisplayValue>
        <DTCList_Group><Item Lid="D2" Name="x" Description="x"/><Item Lid="D2" Name="Pumpe" Description="klemmt"/></DTCList_Group>
        <FunctionTest><DataTestTableList><Group_Item>
          <Item Lid="FT_PUMP" Name="x"><Description>x</Description><Test Lid="TM_ON"><Description>ein</Description></Test></Item>
          <Item Lid="FT_PUMP" Name="Pumpe"><Test Lid="TM_OFF"><Description>aus</Description></Test></Item>
        </Group_Item></DataTestTableList></FunctionTest>)"),
              1);
    // The earlier entry's formats are gone with it.
    const CParameterItem* pItem = Model().GetParamList()->FindItem(u"ECT");
    EXPECT_EQ(pItem->m_strName, u"second");
    EXPECT_EQ(Units(pItem), (std::vector<std::string>{"C", "F", "kelvin"}));
    EXPECT_EQ(GroupName(Model().GetDataList(), 1), "Electrics");
    EXPECT_EQ(Model().GetDataTypeList()->GetDataType(u"OnOff")->GetDisplayValue(u"1"), u"EIN");
    // First DTC list (Persistent), its first group, second item: D2.
    const auto* pDTC = dynamic_cast<const CDTCItem*>(static_cast<CDTCList*>(Model().GetDTCList()->GetAt(0))->GetChildAt(0)->GetChildAt(1));
    EXPECT_EQ(pDTC->m_strName, u"Pumpe");
    EXPECT_EQ(pDTC->m_strDescription, u"klemmt");
    // A test item takes the later entry alone: its description and its tests'.
    const CKVTDataTestItem* pPump = TestItem(Model(), 0);
    EXPECT_EQ(pPump->m_strName, u"Pumpe");
    EXPECT_EQ(pPump->m_strDescription, u"");
    EXPECT_EQ(MethodDescription(pPump, 0), "on");
    EXPECT_EQ(MethodDescription(pPump, 1), "aus");
}

// The history and drive recorder sections reach the lists' own parameters, not "General".
TEST_F(LanguageFile, HistoryParameterSectionsReachTheirOwnLists) {
    // The drive recorder section is spelled in lowercase and still applies; its P_ECT entry leaves
    // the general list's ECT as "Coolant", and P_H gets a different name in each list.
    ASSERT_EQ(Read(kGeneral + kHistories, R"(
        <HistoryList_ParameterList><Parameter Lid="P_H" Name="Stunden"><Format Lid="U_H" Unit="Std"/></Parameter></HistoryList_ParameterList>
        <driverecorder_parameterlist><Parameter Lid="P_H" Name="Betriebsstunden"/><Parameter Lid="P_ECT" Name="wrong list"/></driverecorder_parameterlist>)"),
              1);
    const CParameterItem* pHistory = Model().GetHistoryList()->GetParameterList()->FindItem(u"H1");
    EXPECT_EQ(pHistory->m_strName, u"Stunden");
    EXPECT_EQ(Units(pHistory), std::vector<std::string>{"Std"});
    EXPECT_EQ(Model().GetDriveRecorderList()->GetParameterList()->FindItem(u"R1")->m_strName, u"Betriebsstunden");
    EXPECT_EQ(Model().GetParamList()->FindItem(u"ECT")->m_strName, u"Coolant");
}

TEST_F(LanguageFile, DTCItemsOfEveryListTakeNameAndDescription) {
    // Section and element names in lowercase still apply; D1 is renamed in both lists, D2 keeps
    // its texts, and the entry for D3, which no item has, is ignored.
    ASSERT_EQ(Read(kDTC, R"(<dtclist_group><item Lid="D1" Name="Fühler" Description="offen"/><Item Lid="D3" Name="unused"/></dtclist_group>)"), 1);
    std::vector<std::string> texts;
    for (int i = 0; i < 2; ++i) {
        const CKVTXmlNode* pGroup = static_cast<CDTCList*>(Model().GetDTCList()->GetAt(i))->GetChildAt(0);
        for (int k = 0; k < pGroup->GetChildCount(); ++k) {
            const auto* pItem = dynamic_cast<const CDTCItem*>(pGroup->GetChildAt(k));
            texts.push_back(pItem->m_strName.ToUtf8() + "/" + pItem->m_strDescription.ToUtf8());
        }
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"Fühler/offen", "Pump/stuck", "Fühler/offen"}));
}

TEST_F(LanguageFile, DataTypesRebuildTheirDisplayTexts) {
    // DT_X matches no value and is ignored, leaving OFF unchanged.
    ASSERT_EQ(Read(kTypes, R"(<DataTypeList_DisplayValue><DisplayValue Lid="DT_ON" Value="EIN"/><DisplayValue Lid="DT_X" Value="?"/></DataTypeList_DisplayValue>)"), 1);
    const CKVTDataType* pType = Model().GetDataTypeList()->GetDataType(u"OnOff");
    EXPECT_EQ(pType->GetDisplayValue(u"1"), u"EIN");
    EXPECT_EQ(pType->GetDisplayValue(u"0"), u"OFF");
    // The list of display names is rebuilt too: index 1 now holds "EIN".
    ASSERT_EQ(pType->GetDisplayNames().GetSize(), 2);
    EXPECT_EQ(pType->GetDisplayNames()[1], u"EIN");
    CString device;
    // Display text is matched regardless of letter case, so "ein" finds device value 1, while the
    // replaced text "ON" is no longer found and the call returns 0.
    EXPECT_EQ(pType->GetDeviceValue(u"ein", device), 1);
    EXPECT_EQ(device, u"1");
    EXPECT_EQ(pType->GetDeviceValue(u"ON", device), 0);
}

TEST_F(LanguageFile, FunctionTestTextsComeFromTheTestTable) {
    // functiontest, group_item, ITEM and DESCRIPTION are spelled in other letter cases and still
    // apply; TM_UNUSED matches no method and is ignored; the combo entries come as CB_OFF, CB_ON,
    // yet each text is placed by its Lid.
    ASSERT_EQ(Read(kTests, R"(
        <functiontest><DataTestTableList>
          <group_item>
            <ITEM Lid="FT_PUMP" Name="Kraftstoffpumpe"><DESCRIPTION>Pumpe</DESCRIPTION>
              <Test Lid="TM_ON"><Description>ein</Description></Test><Test Lid="TM_UNUSED"><Description>x</Description></Test>
            </ITEM>
          </group_item>
          <Combo_Item><Item Lid="CB_OFF" Text="AUS"/><Item Lid="CB_ON" Text="EIN"/></Combo_Item>
        </DataTestTableList></functiontest>)"),
              1);
    const CKVTDataTestItem* pPump = TestItem(Model(), 0);
    EXPECT_EQ(pPump->m_strName, u"Kraftstoffpumpe");
    EXPECT_EQ(pPump->m_strDescription, u"Pumpe");
    EXPECT_EQ(MethodDescription(pPump, 0), "ein");
    EXPECT_EQ(MethodDescription(pPump, 1), "off");   // no test of its lid in the entry
    const CKVTDataTestItem* pFan = TestItem(Model(), 1);   // no entry at all
    EXPECT_EQ(pFan->m_strName, u"Fan");
    EXPECT_EQ(pFan->m_strDescription, u"fan");
    const CComboDefinition* pCombo = Model().GetFunctionalTestDataTestList()->GetCombo(u"OnOff");
    // CB_MID has no entry and keeps "MID".
    std::vector<std::string> texts;
    for (const CString& text : pCombo->m_arrTexts) texts.push_back(text.ToUtf8());
    EXPECT_EQ(texts, (std::vector<std::string>{"EIN", "AUS", "MID"}));   // in the combo's own order
}

// "DataTestTableList" alone keeps its letter case; without a matching one, or without the
// section at all, the test texts stay as the model gives them.
TEST_F(LanguageFile, TestTextsStayWithoutAMatchingSection) {
    // The first text has no FunctionTest section, the second spells datatesttablelist in
    // lowercase, and the third leaves that element out between FunctionTest and Group_Item.
    const char* const languages[] = {
        R"(<DataList><Table Lid="T1" Name="Motor"/></DataList>)",
        R"(<FunctionTest><datatesttablelist><Group_Item><Item Lid="FT_PUMP" Name="x"/></Group_Item></datatesttablelist></FunctionTest>)",
        R"(<FunctionTest><Group_Item><Item Lid="FT_PUMP" Name="x"/></Group_Item></FunctionTest>)",
    };
    for (const char* language : languages) {
        SCOPED_TRACE(language);
        ASSERT_EQ(Read(kTests, language), 1);
        const CKVTDataTestItem* pPump = TestItem(Model(), 0);
        EXPECT_EQ(pPump->m_strName, u"Fuel pump");
        EXPECT_EQ(pPump->m_strDescription, u"pump");
        EXPECT_EQ(MethodDescription(pPump, 0), "on");
        // The combo texts stay as well.
        EXPECT_EQ(Model().GetFunctionalTestDataTestList()->GetCombo(u"OnOff")->m_arrTexts[0], u"ON");
    }
}

// The initial-setting tests have no section of their own: "FunctionTest" does not reach them.
TEST_F(LanguageFile, FunctionTestSectionLeavesInitialSettingTestsAlone) {
    // The model's only test item sits under InitialSettings with Lid FT_PUMP, the same Lid the
    // FunctionTest entry names, yet it keeps "Idle step".
    ASSERT_EQ(Read(R"(<InitialSettings><DataTestTableList><Group><Item Lid="FT_PUMP" Name="Idle step"/></Group></DataTestTableList></InitialSettings>)",
                   R"(<FunctionTest><DataTestTableList><Group_Item><Item Lid="FT_PUMP" Name="x"/></Group_Item></DataTestTableList></FunctionTest>)"),
              1);
    const auto* pItem = dynamic_cast<const CKVTDataTestItem*>(
        Model().GetInitialSettingDataTestList()->GetChildAt(0)->GetChildAt(0));
    EXPECT_EQ(pItem->m_strName, u"Idle step");
}

// Reads the translation table straight from a reader: items keyed by Lid from Group_Item and combo
// texts from COMBO_ITEM, with entries spelled Item and item both read.
TEST(TestTranslationTable, ReadsBothPartsKeyedByLid) {
    const std::string xml = R"(<DataTestTableList>
        <Group_Item><Item Lid="A" Name="n"><Description>d</Description><Test Lid="T"><Description>t</Description></Test><Test Lid="U"/></Item><Other Lid="B"/></Group_Item>
        <COMBO_ITEM><item Lid="C" Text="c"/><Item Text="no lid"/></COMBO_ITEM>
      </DataTestTableList>)";
    CXmlReader reader;
    ASSERT_TRUE(reader.OpenMemory(xml.data(), xml.size()));
    ASSERT_TRUE(reader.SetFirstChild());
    CTKVTDataTestGroup_Item table;
    // Read must leave the reader on the element it started from, as the last check confirms.
    table.Read(reader);
    // One item only: the "Other" element under Group_Item is not an item, so B is not found.
    EXPECT_EQ(table.GetItemCount(), 1);
    const CTKVTDataTestGroup_Item::SItem* pItem = table.FindItem(u"A");
    ASSERT_NE(pItem, nullptr);
    EXPECT_EQ(pItem->strName, u"n");
    EXPECT_EQ(pItem->strDescription, u"d");
    EXPECT_EQ(*pItem->mapTestDescriptions.Find(u"T"), u"t");
    // A test without a Description is still kept, with an empty text.
    EXPECT_EQ(*pItem->mapTestDescriptions.Find(u"U"), u"");
    EXPECT_EQ(table.FindItem(u"B"), nullptr);
    EXPECT_EQ(table.GetComboTextCount(), 2);
    EXPECT_EQ(*table.FindComboText(u"C"), u"c");
    // A combo entry without a Lid is stored under the empty Lid.
    EXPECT_EQ(*table.FindComboText(u""), u"no lid");
    CString name;
    reader.GetNodeName(name);
    EXPECT_EQ(name, u"DataTestTableList");   // the cursor is back where it started
}

// The sample models in both their languages: tables, DTCs, data types and tests.
TEST_F(LanguageFile, SampleModelsInTheirLanguages) {
    // One row per model and language, with the first table, DTC, OnOff text and function test item
    // that reading must yield.
    struct Case {
        const char* product;
        int protocol;
        WORD langId;
        const char16_t* table;     // first data table
        const char16_t* dtc;       // first DTC item
        const char16_t* onText;    // display text of device value 1 of "OnOff"
        const char16_t* test;      // first function test item
    };
    // 0x409 and 0x407 are the Windows language IDs for US English and German; each product is read
    // in both and must give that language's texts.
    const Case cases[] = {
        {"SL200", 1, 0x409, u"Engine", u"Coolant Temperature Sensor", u"ON", u"Fuel Pump"},
        {"SL200", 1, 0x407, u"Motor", u"Kühlmitteltemperatursensor", u"EIN", u"Kraftstoffpumpe"},
        {"LF400", 2, 0x409, u"Engine", u"Coolant Temperature Sensor", u"ON", u"Injector Cut-Out"},
        {"LF400", 2, 0x407, u"Motor", u"Kühlmitteltemperatursensor", u"EIN", u"Einspritzventil-Abschaltung"},
        {"CN600", 3, 0x409, u"Engine", u"Coolant Temperature Sensor", u"ON", u"Starter Relay"},
        {"CN600", 3, 0x407, u"Motor", u"Kühlmitteltemperatursensor", u"EIN", u"Anlasserrelais"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.product) + " " + std::to_string(c.langId));
        // Language, protocol and read type are set before each ReadParameter, on the one model
        // object the rows reuse.
        SetUserLangID(c.langId);
        Model().SetTargetProtocol(c.protocol);
        Model().SetReadType(CModelParameter::READ_ALL_SECTIONS);
        const std::string file = std::string(KVTLL_SAMPLE_DIR) + "/CONF/" + c.product + "/Operation/" + c.product + ".xml";
        ASSERT_EQ(Model().ReadParameter(CString(file)), 1);
        EXPECT_EQ(GroupName(Model().GetDataList(), 0), CString(c.table).ToUtf8());
        const auto* pDTC = dynamic_cast<const CDTCItem*>(
            static_cast<CDTCList*>(Model().GetDTCList()->GetAt(0))->GetChildAt(0)->GetChildAt(0));
        EXPECT_EQ(pDTC->m_strName, c.dtc);
        EXPECT_EQ(Model().GetDataTypeList()->GetDataType(u"OnOff")->GetDisplayValue(u"1"), c.onText);
        EXPECT_EQ(TestItem(Model(), 0)->m_strName, c.test);
    }
}

}  // namespace
