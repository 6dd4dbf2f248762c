// The rewrite-mode and maintenance-schedule sections: their entries with every attribute,
// the language file's two sections, and the values the pages build on them (what an entry
// shows, and which entries are taken or refused before anything could be sent).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/ParameterItem.h"
#include "model/RewriteParameter.h"
#include "model/RewriteParameterList.h"
#include "platform/RegistryKey.h"
#include "support/ModelListsSupport.h"
#include "values/RewriteParameterItemValue.h"

namespace {

const std::string kGeneral = R"(
  <General><ParameterList CC="21">
    <Parameter Key="IDLE" Lid="P_IDLE" Name="Idle" PPID="43"><SubParam PSN="00"/></Parameter>
    <Parameter Key="INT" Lid="P_INT" Name="Interval" PPID="42">
      <FormatList><Format Unit="h" Lid="U_H" Formula="DATA/10" Min="0" Max="500"/></FormatList>
      <SubParam PSN="00"/><SubParam PSN="01"/>
    </Parameter>
    <Parameter Key="DATE" Lid="P_DATE" Name="Date" PPID="42"><SubParam PSN="02"/><SubParam PSN="03"/></Parameter>
    <Parameter Key="E2P" Lid="P_E2P" Name="Busy" PPID="41"><SubParam PSN="00" Bit="0"/></Parameter>
  </ParameterList></General>)";

const std::string kRewrite = R"(
  <RewriteMode><ParameterList E2PActiveParamKey="E2P" SFT="3B">
    <Parameter Name="Idle speed" Lid="RW_IDLE" ControlType="Combo" ParamKey="IDLE" Std="2">
      <Description>After warm-up</Description>
      <ItemList>
        <Item Lid="LOW" Text="1100 rpm" Code="6E"><Description>Quiet</Description></Item>
        <Item Lid="STD" Text="1200 rpm" Code="78"><Description>Factory</Description></Item>
      </ItemList>
      <Command DID="43"/>
    </Parameter>
  </ParameterList></RewriteMode>)";

const std::string kMaintenance = R"(
  <MaintananceScheduleList><ParameterList E2PActiveParamKey="E2P" SFT="3C">
    <Parameter Name="Interval" Lid="MS_INT" ControlType="Edit" ParamKey="INT" Formula="DATA*10">
      <Description>Hours</Description><Command DID="10,11"/>
    </Parameter>
    <Parameter Name="Service" Lid="MS_DATE" ControlType="Calender" ParamKey="DATE"><Command DID="12,13"/></Parameter>
    <Parameter Name="Plain" Lid="MS_PLAIN" ControlType="Edit" ParamKey="IDLE"><Command DID="14"/></Parameter>
  </ParameterList></MaintananceScheduleList>)";

class RewriteSection : public ModelFileFixture {
protected:
    CRewriteParameter* Rewrite(int nIndex) { return Model().GetRewriteModeList()->GetParameter(nIndex); }
    CRewriteParameter* Maintenance(int nIndex) { return Model().GetMaintenanceScheduleList()->GetParameter(nIndex); }
};

std::vector<int> Bytes(const CByteArray& bytes) { return std::vector<int>(bytes.begin(), bytes.end()); }

std::string Shown(CRewriteParameterItemValue& value, const char16_t* pszBefore = u"(unchanged)") {
    CString text(pszBefore);
    value.GetDisplayValue(text);
    return text.ToUtf8();
}

// Every attribute of an entry, its section's attributes and the pages the sections turn on;
// the parameter item is found even when the "General" section comes after the entries.
TEST_F(RewriteSection, EntriesCarryEveryAttribute) {
    ASSERT_EQ(Read(kRewrite + kMaintenance + kGeneral), 1);
    const CRewriteParameterList* pList = Model().GetRewriteModeList();
    ASSERT_NE(pList, nullptr);
    EXPECT_EQ(pList->GetE2PActiveParamKey(), u"E2P");
    EXPECT_EQ(pList->GetSFT(), 0x3B);
    const CRewriteParameter* pIdle = Rewrite(0);
    EXPECT_EQ(pIdle->m_strName, u"Idle speed");
    EXPECT_EQ(pIdle->GetControlType(), CRewriteParameter::CONTROL_COMBO);
    EXPECT_EQ(pIdle->m_strParamKey, u"IDLE");
    EXPECT_EQ(pIdle->m_strLid, u"RW_IDLE");
    EXPECT_EQ(pIdle->m_strDescription, u"After warm-up");
    EXPECT_EQ(pIdle->m_nStd, 2);
    EXPECT_EQ(pIdle->GetKind(), CRewriteParameter::KIND_ECU);
    ASSERT_NE(pIdle->GetItemList(), nullptr);
    ASSERT_EQ(pIdle->GetItemList()->GetItemCount(), 2);
    const CRewriteItem* pStd = pIdle->GetItemList()->GetItem(1);
    EXPECT_EQ(pStd->m_strLid, u"STD");
    EXPECT_EQ(pStd->m_strText, u"1200 rpm");
    EXPECT_EQ(pStd->m_strDescription, u"Factory");
    EXPECT_EQ(pStd->m_nCode, 0x78);
    EXPECT_EQ(Bytes(pIdle->GetCommand()->GetAddresses()), std::vector<int>{0x43});
    ASSERT_NE(pIdle->GetParameterItem(), nullptr);
    EXPECT_EQ(pIdle->GetParameterItem()->m_strKey, u"IDLE");

    EXPECT_EQ(Model().GetMaintenanceScheduleList()->GetSFT(), 0x3C);
    const CRewriteParameter* pInterval = Maintenance(0);
    EXPECT_EQ(pInterval->GetControlType(), CRewriteParameter::CONTROL_EDIT);
    EXPECT_EQ(pInterval->m_strFormula, u"DATA*10");
    EXPECT_EQ(pInterval->m_nStd, 1);
    EXPECT_EQ(pInterval->GetItemList(), nullptr);
    EXPECT_EQ(Bytes(pInterval->GetCommand()->GetAddresses()), (std::vector<int>{0x10, 0x11}));
    EXPECT_EQ(Maintenance(1)->GetControlType(), CRewriteParameter::CONTROL_CALENDER);
    EXPECT_EQ(Model().GetPageActive(CModelParameter::PARAM_REWRITE_MODE), 1);
    EXPECT_EQ(Model().GetPageActive(CModelParameter::PARAM_MAINTENANCE_SCHEDULE), 1);
}

// Control types are compared with letter case; the write addresses are hexadecimal bytes,
// and a list with anything else in it gives no address at all (the entry cannot be written).
TEST_F(RewriteSection, ControlTypesAndWriteAddresses) {
    struct Case {
        const char* control;
        const char* did;
        int nControl;
        std::vector<int> addresses;
    };
    const Case cases[] = {
        {"Combo", "10,1A", CRewriteParameter::CONTROL_COMBO, {0x10, 0x1A}},
        {"Edit", " 12 , 13 ", CRewriteParameter::CONTROL_EDIT, {0x12, 0x13}},
        {"Calender", "ff", CRewriteParameter::CONTROL_CALENDER, {0xFF}},
        {"combo", "", CRewriteParameter::CONTROL_NONE, {}},
        {"Calendar", "1G", CRewriteParameter::CONTROL_NONE, {}},
        {"Edit", "10,,11", CRewriteParameter::CONTROL_EDIT, {}},
        {"Edit", "100", CRewriteParameter::CONTROL_EDIT, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.control) + " / " + c.did);
        ASSERT_EQ(Read(kGeneral + R"(<RewriteMode><ParameterList><Parameter Lid="X" ParamKey="IDLE" ControlType=")" +
                       c.control + R"("><Command DID=")" + c.did + R"("/></Parameter></ParameterList></RewriteMode>)"),
                  1);
        EXPECT_EQ(Rewrite(0)->GetControlType(), c.nControl);
        EXPECT_EQ(Bytes(Rewrite(0)->GetCommand()->GetAddresses()), c.addresses);
    }
}

// The language sections: a text replaces the model's only when it is not empty; choices are
// translated through the entry's own item list; section names in any letter case.
TEST_F(RewriteSection, LanguageSectionsReplaceOnlyWithTexts) {
    const std::string language = R"(
      <rewritemode_parameterlist>
        <Parameter Lid="RW_IDLE" Name="">
          <Description>Nach dem Warmlauf</Description>
          <ItemList>
            <Item Lid="LOW" Text="1100 1/min"><Description></Description></Item>
            <Item Lid="STD" Text=""><Description>Werk</Description></Item>
            <Item Lid="MS_INT" Text="not this entry's"/>
          </ItemList>
        </Parameter>
        <Parameter Lid="UNUSED" Name="Nobody"/>
      </rewritemode_parameterlist>
      <MaintananceScheduleList_ParameterList>
        <Parameter Lid="MS_INT" Name="Intervall"><Description/><ItemList/></Parameter>
        <Parameter Lid="MS_DATE" Name="Wartung"><Description>Datum</Description></Parameter>
      </MaintananceScheduleList_ParameterList>)";
    ASSERT_EQ(Read(kGeneral + kRewrite + kMaintenance, language), 1);
    const CRewriteParameter* pIdle = Rewrite(0);
    EXPECT_EQ(pIdle->m_strName, u"Idle speed");
    EXPECT_EQ(pIdle->m_strDescription, u"Nach dem Warmlauf");
    EXPECT_EQ(pIdle->GetItemList()->GetItem(0)->m_strText, u"1100 1/min");
    EXPECT_EQ(pIdle->GetItemList()->GetItem(0)->m_strDescription, u"Quiet");
    EXPECT_EQ(pIdle->GetItemList()->GetItem(1)->m_strText, u"1200 rpm");
    EXPECT_EQ(pIdle->GetItemList()->GetItem(1)->m_strDescription, u"Werk");
    EXPECT_EQ(Maintenance(0)->m_strName, u"Intervall");
    EXPECT_EQ(Maintenance(0)->m_strDescription, u"Hours");
    EXPECT_EQ(Maintenance(1)->m_strName, u"Wartung");
    EXPECT_EQ(Maintenance(1)->m_strDescription, u"Datum");
    EXPECT_EQ(Maintenance(2)->m_strName, u"Plain");
}

// The sample LF400 model in both its languages.
TEST_F(RewriteSection, SampleModelInItsLanguages) {
    struct Case {
        WORD langId;
        const char16_t* idle;
        const char16_t* highText;
        const char16_t* interval;
    };
    const Case cases[] = {
        {0x409, u"Idle Speed", u"1300 rpm", u"Oil Change Interval"},
        {0x407, u"Leerlaufdrehzahl", u"1300 1/min", u"Ölwechselintervall"},
    };
    for (const Case& c : cases) {
        SetUserLangID(c.langId);
        Model().SetTargetProtocol(2);
        Model().SetReadType(CModelParameter::READ_ALL_SECTIONS);
        ASSERT_EQ(Model().ReadParameter(CString(std::string(KVTLL_SAMPLE_DIR) + "/CONF/LF400/Operation/LF400.xml")), 1);
        EXPECT_EQ(Rewrite(0)->m_strName, c.idle);
        EXPECT_EQ(Rewrite(0)->GetItemList()->GetItem(2)->m_strText, c.highText);
        EXPECT_EQ(Rewrite(0)->GetItemList()->GetItem(2)->m_nCode, 0x82);
        EXPECT_EQ(Maintenance(0)->m_strName, c.interval);
        EXPECT_EQ(Bytes(Maintenance(1)->GetCommand()->GetAddresses()), (std::vector<int>{0x12, 0x13}));
    }
}

// What an ECU entry shows for its device value.
TEST_F(RewriteSection, ValuesShowTheirEntrysText) {
    ASSERT_EQ(Read(kGeneral + kRewrite + kMaintenance), 1);
    struct Case {
        CRewriteParameter* pEntry;
        int nDevice;
        std::string shown;
    };
    const Case cases[] = {
        {Rewrite(0), 0x78, "1200 rpm"},            // the choice whose code it is
        {Rewrite(0), 1, "(unchanged)"},            // a place in the list is no code
        {Rewrite(0), 0x99, "(unchanged)"},         // no choice has it
        {Maintenance(0), 2500, "250"},             // the parameter's formula DATA/10
        {Maintenance(1), 2, "1900.01.01"},         // days since 30 December 1899
        {Maintenance(1), 46095, "2026.03.14"},
        {Maintenance(2), 42, "42"},                // no formula: the value itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pEntry->m_strLid.ToUtf8() + " " + std::to_string(c.nDevice));
        CRewriteParameterItemValue value(c.pEntry);
        EXPECT_EQ(Shown(value), "(unchanged)") << "nothing read yet";
        value.SetDeviceValue(c.nDevice);
        EXPECT_EQ(Shown(value), c.shown);
    }
}

// A combo whose choices carry no code: each choice is its place in the list, both ways, so
// no choice is written as another's value.
TEST_F(RewriteSection, ChoicesWithoutCodesAreTheirPlaceInTheList) {
    ASSERT_EQ(Read(kGeneral + R"(
  <RewriteMode><ParameterList E2PActiveParamKey="E2P" SFT="3B">
    <Parameter Name="Idle speed" Lid="RW_IDLE" ControlType="Combo" ParamKey="IDLE">
      <ItemList><Item Lid="LOW" Text="1100 rpm"/><Item Lid="STD" Text="1200 rpm"/><Item Lid="HIGH" Text="1300 rpm"/></ItemList>
      <Command DID="43"/>
    </Parameter>
  </ParameterList></RewriteMode>)"),
              1);
    for (int nIndex : {0, 1, 2}) {
        const CString text = Rewrite(0)->GetItemList()->GetItem(nIndex)->m_strText;
        SCOPED_TRACE(text.ToUtf8());
        CRewriteParameterItemValue value(Rewrite(0));
        value.SetDeviceValue(7);
        EXPECT_EQ(value.SetDisplayValue(text), 1);
        EXPECT_EQ(value.GetDeviceValue(), nIndex);
        CRewriteParameterItemValue read(Rewrite(0));
        read.SetDeviceValue(nIndex);
        EXPECT_EQ(Shown(read), text.ToUtf8());
    }
}

// Entries are checked whole before anything could be sent: what is taken becomes the device
// value; what is refused changes nothing and says why.
TEST_F(RewriteSection, EntriesAreTakenOnlyWhenTheyFit) {
    ASSERT_EQ(Read(kGeneral + kRewrite + kMaintenance), 1);
    struct Case {
        CRewriteParameter* pEntry;
        const char16_t* text;
        int nDevice;   // -1: refused
    };
    const Case cases[] = {
        {Maintenance(0), u"12", 120},           // the entry's formula DATA*10
        {Maintenance(0), u" 500 ", 5000},
        {Maintenance(0), u"501", -1},           // above the format's Max
        {Maintenance(0), u"-1", -1},
        {Maintenance(0), u"12x", -1},           // not a number: never written as 0
        {Maintenance(0), u"", -1},
        {Maintenance(0), u"1.5", -1},
        {Maintenance(2), u"255", 255},          // one address: one byte
        {Maintenance(2), u"256", -1},           // would be cut to 00 on the wire
        {Maintenance(2), u"99999999999", -1},
        {Maintenance(1), u"2026.03.14", 46095},
        {Maintenance(1), u"1900-01-01", 2},
        {Maintenance(1), u"2026.02.30", -1},
        {Maintenance(1), u"2300.01.01", -1},    // day 146097 does not fit two bytes
        {Maintenance(1), u"yesterday", -1},
        {Rewrite(0), u"1100 rpm", 0x6E},        // the choice's code
        {Rewrite(0), u"1150 rpm", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pEntry->m_strLid.ToUtf8() + " \"" + CString(c.text).ToUtf8() + "\"");
        CRewriteParameterItemValue value(c.pEntry);
        value.SetDeviceValue(7);
        EXPECT_EQ(value.SetDisplayValue(CString(c.text)), c.nDevice >= 0 ? 1 : 0);
        EXPECT_EQ(value.GetDeviceValue(), c.nDevice >= 0 ? c.nDevice : 7);
        EXPECT_EQ(value.GetEntryError().IsEmpty(), c.nDevice >= 0) << value.GetEntryError().ToUtf8();
        CString reason;
        EXPECT_TRUE(value.CheckWritable(reason)) << reason.ToUtf8();
    }
}

// Values that must not be sent as they stand: never read, wider than the write addresses,
// an entry without addresses or parameter, and settings-store entries other than the dealer's.
TEST_F(RewriteSection, UnwritableValuesAreToldApart) {
    ASSERT_EQ(Read(kGeneral + kRewrite + kMaintenance +
                   R"(<RewriteMode><ParameterList><Parameter Lid="A" ParamKey="IDLE" ControlType="Edit"/>
                      <Parameter Lid="B" ParamKey="NONE" ControlType="Edit"><Command DID="20"/></Parameter>
                      </ParameterList></RewriteMode>)"),
              1);
    CString reason;
    CRewriteParameterItemValue unread(Maintenance(2));
    EXPECT_FALSE(unread.CheckWritable(reason));
    CRewriteParameterItemValue wide(Maintenance(2));
    wide.SetDeviceValue(0x1FF);
    EXPECT_FALSE(wide.CheckWritable(reason));
    for (int i = 0; i < 2; ++i) {
        CRewriteParameterItemValue value(Rewrite(i));
        value.SetDeviceValue(1);
        EXPECT_FALSE(value.CheckWritable(reason)) << i;
        EXPECT_FALSE(reason.IsEmpty());
    }
    struct Case {
        const char16_t* valueName;
        bool bWritable;
    };
    const Case cases[] = {{u"Dealer Name", true}, {u"dealer no", true}, {u"Internal Mode", false}, {u"", false}};
    for (const Case& c : cases) {
        CClassRef<CAppRewriteParameter> entry(
            new CAppRewriteParameter(u"n", u"d", HKEY_LOCAL_MACHINE, u"SOFTWARE\\Varro\\Mk.T", c.valueName));
        CRewriteParameterItemValue value(entry.Get());
        EXPECT_EQ(value.SetDisplayValue(CString(u"AK9X7")), 1);
        EXPECT_EQ(Shown(value), "AK9X7");
        EXPECT_EQ(value.CheckWritable(reason), c.bWritable) << CString(c.valueName).ToUtf8();
    }
}

}  // namespace
