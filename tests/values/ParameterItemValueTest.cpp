// Parameter values: conversion of device values into physical values and display texts,
// units, the lazy recalculation, offline values read back from logs, and the references
// values hold on the model.
#include <clocale>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/LogicalManager.h"
#include "support/TempInstallation.h"
#include "model/KVTDataItem.h"
#include "model/ModelParameter.h"
#include "model/ParameterItem.h"
#include "model/ParameterList.h"
#include "protocols/serialline/SerialParameterItem.h"
#include "pages/DataListPageLogic.h"
#include "support/TempFolder.h"
#include "formula/FormulaTranslator.h"
#include "values/OfflineParameterItemValue.h"
#include "values/ParameterItemValue.h"

namespace {

using CDLValue = CDataListPageLogic::CDLParameterItemValue;

// Each key is built to reach one rule of the value. Places 1 against none (HALF1, HALF), a key
// whose negative values are shown as zero ("dpa="), a second format (OFS), "ASCII" against "ascii"
// (CHR, chr), a listed against an unlisted data type (STA, UNK), division and a rejected operator
// (INV), a large count (BIG), three units (TMP), a format without a formula (RAW) and no
// FormatList at all (NONE).
const char kParameters[] = R"(
  <Parameter Key="HALF1" Name="Half, one place"><FormatList>
    <Format Unit="V" Formula="DATA*0.5" DecimalPlaces="1"/></FormatList></Parameter>
  <Parameter Key="HALF" Name="Half"><FormatList><Format Unit="V" Formula="DATA*0.5"/></FormatList></Parameter>
  <Parameter Key="dpa=" Name="Pressure, never negative"><FormatList>
    <Format Unit="kPa" Formula="DATA-40" DecimalPlaces="2"/></FormatList></Parameter>
  <Parameter Key="OFS" Name="Pressure"><FormatList><Format Unit="kPa" Formula="DATA-40" DecimalPlaces="2"/>
    <Format Unit="raw" Formula="DATA-40"/></FormatList></Parameter>
  <Parameter Key="CHR" Name="Letter" ConversionMethod="ASCII"><FormatList>
    <Format Unit="-" Formula="DATA*2" DecimalPlaces="1"/></FormatList></Parameter>
  <Parameter Key="chr" Name="Not a letter" ConversionMethod="ascii"><FormatList>
    <Format Unit="-" Formula="DATA*2" DecimalPlaces="1"/></FormatList></Parameter>
  <Parameter Key="STA" Name="Starter" DataType="Starter"><FormatList><Format Unit="-" Formula="DATA*10"/></FormatList></Parameter>
  <Parameter Key="UNK" Name="Unknown type" DataType="Missing"><FormatList>
    <Format Unit="-" Formula="DATA*10"/></FormatList></Parameter>
  <Parameter Key="INV" Name="Inverse"><FormatList><Format Unit="1/s" Formula="100/DATA" DecimalPlaces="2"/>
    <Format Unit="x" Formula="DATA X 2"/></FormatList></Parameter>
  <Parameter Key="BIG" Name="Counter"><FormatList><Format Unit="h" Formula="DATA*0.25"/></FormatList></Parameter>
  <Parameter Key="TMP" Name="Coolant"><FormatList><Format Unit="degC" Formula="DATA-40" DecimalPlaces="0"/>
    <Format Unit="degF" Formula="(DATA-40)*9/5+32" DecimalPlaces="1"/><Format Unit="K" Formula="DATA+233.15" DecimalPlaces="2"/></FormatList></Parameter>
  <Parameter Key="RAW" Name="Raw"><FormatList><Format Unit="-"/></FormatList></Parameter>
  <Parameter Key="NONE" Name="No units"/>)";

// The Starter type lists device values 0 and 2 only, so a device value of 7 on STA has no name and
// the test expects an empty text.
const char kDataTypes[] = R"(<DataTypeList><DataType Name="Starter">
    <DataValue DeviceValue="0" DisplayValue="Stopped"/><DataValue DeviceValue="2" DisplayValue="Running"/>
  </DataType></DataTypeList>)";

// A model read into the manager, and the values of a test bound to its parameters.
class ParameterValues : public ::testing::Test {
protected:
    // Every test starts from kParameters; tests that need other parameters call Load again, which
    // writes and reads a new Model.xml in the same folder.
    void SetUp() override { Load(kParameters); }

    // Reads a model whose parameter list holds these parameters.
    void Load(const std::string& parameters, int protocol = 2, const std::string& version = "1.1") {
        // The model belongs to the manager's single instance, so it is shared by every test in the
        // process; each test reads its own model before looking up any item.
        CModelParameter* pModel = CLogicalManager::GetInstance()->GetModelParameter();
        const std::string path = m_folder.File("Model.xml");
        // Data types come before the General section, and all parameters sit in one ParameterList
        // of group "P".
        TempFolder::Write(path, "<ModelDefinition><Format Version=\"" + version + "\"/>" + std::string(kDataTypes) +
                                    "<General><ParameterList Group=\"P\">" + parameters +
                                    "</ParameterList></General></ModelDefinition>");
        // The target protocol is set before reading; with protocol 1 the serial test expects its
        // items to be CSerialParameterItem objects.
        pModel->SetTargetProtocol(protocol);
        // ReadParameter returns 1 when the file was read.
        ASSERT_EQ(pModel->ReadParameter(CString(path)), 1);
        ASSERT_NE(pModel->GetParamList(), nullptr);
    }

    // Uses EXPECT rather than ASSERT because the helper returns a pointer; a key that is not found
    // is reported by name and yields null.
    static CParameterItem* Item(const char16_t* key) {
        CParameterItem* pItem = CLogicalManager::GetInstance()->GetModelParameter()->GetParamList()->FindItem(key);
        EXPECT_NE(pItem, nullptr) << CString(key).ToUtf8();
        return pItem;
    }

    // Kept for the fixture's whole life, next to the folder the model files are written to.
    TempInstallation m_install;
    TempFolder m_folder;
};

// Seeds the text with "stale", so the cases that expect "" show that GetDisplayValue clears the
// text rather than leaving it as it was.
std::string Text(CParameterItemValue& value) {
    CString text(u"stale");
    value.GetDisplayValue(text);
    return text.ToUtf8();
}

// The seeded "stale" entry does the same for units: an empty result shows that GetUnits clears the
// array first.
std::vector<std::string> Units(const CParameterItemValue& value) {
    CStringArray units;
    units.Add(u"stale");
    value.GetUnits(units);
    std::vector<std::string> out;
    for (const CString& unit : units) out.push_back(unit.ToUtf8());
    return out;
}

// Counts the conversions of one value: the cached read converts through this slot.
template <typename Base>
class CountingValue : public Base {
public:
    using Base::GetDisplayValue;
    // Counts calls of the unit-and-value overload, through which the cached read converts, so
    // m_nConversions is the number of conversions. The counter is mutable because the overload is
    // const.
    void GetDisplayValue(const CString& unit, double& value) const override {
        ++m_nConversions;
        Base::GetDisplayValue(unit, value);
    }
    mutable int m_nConversions = 0;
};

// HALF 11 gives 5.5 and, with no places, "6"; -7 gives -3.5 and "-4". TMP degF 100 gives
// (100-40)*9/5+32 = 140. BIG 49381*0.25 gives 12345.25, shown as "12345".
TEST_F(ParameterValues, PhysicalValueAndTextByTheRulesOfTheItem) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char16_t* key;
        const char16_t* unit;   // null: the item's first unit
        int deviceValue;
        double physical;
        const char* text;
    };
    const Case cases[] = {
        {u"HALF1", nullptr, 11, 5.5, "5.5"},
        {u"HALF", nullptr, 11, 5.5, "6"},        // no places: "%*.0f", width 1
        {u"HALF", nullptr, 1, 0.5, "0"},          // width 0
        {u"HALF", nullptr, -7, -3.5, "-4"},
        {u"dpa=", nullptr, 37, 0.0, "0.00"},     // -3 is never shown for this key
        {u"dpa=", nullptr, 41, 1.0, "1.00"},
        {u"OFS", nullptr, 37, -3.0, "-3.00"},    // other keys keep negative values
        {u"OFS", u"raw", 37, -3.0, "-3"},
        {u"CHR", nullptr, 65, 130.0, "A"},       // the character, whatever the formula gives
        {u"CHR", nullptr, 0x3A9, 1874.0, "\xCE\xA9"},
        {u"CHR", nullptr, 0, 0.0, ""},           // padding, not a character
        {u"chr", nullptr, 65, 130.0, "130.0"},   // "ASCII" is matched case-sensitively
        {u"STA", nullptr, 2, 2.0, "Running"},    // data types bypass the formula
        {u"STA", nullptr, 7, 7.0, ""},           // a value the type does not list
        {u"UNK", nullptr, 3, 3.0, "3"},          // type not in the model: the number
        {u"INV", nullptr, 8, 12.5, "12.50"},
        {u"INV", nullptr, 0, inf, ""},           // division by zero has no number to show
        {u"INV", u"x", 8, nan, ""},              // the rejected operator
        {u"BIG", nullptr, 49381, 12345.25, "12345"},
        {u"TMP", nullptr, 100, 60.0, "60"},
        {u"TMP", u"degF", 100, 140.0, "140.0"},
        {u"TMP", u"K", 0, 233.15, "233.15"},
        {u"RAW", nullptr, -12, -12.0, "-12"},    // no formula: the device value
        {u"TMP", u"mph", 100, 0.0, "0"},         // a unit without a format
    };
    // Each case uses a new value, so nothing cached from an earlier case can leak into it.
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.key).ToUtf8() + " " + std::to_string(c.deviceValue));
        CParameterItemValue value;
        value.SetParameterItem(Item(c.key));
        if (c.unit) value.SetUnit(c.unit);
        // The second argument 1 marks the value for recalculation; without it the cached physical
        // value is kept (see the lazy test).
        value.SetDeviceValue(c.deviceValue, 1);
        const double physical = value.GetDisplayValue();
        // NaN never equals itself, so the rejected-operator case is checked with isnan.
        if (std::isnan(c.physical))
            EXPECT_TRUE(std::isnan(physical));
        else
            EXPECT_DOUBLE_EQ(physical, c.physical);
        EXPECT_EQ(Text(value), c.text);
    }
}

// Texts use '.' whatever the process locale, in both directions.
TEST_F(ParameterValues, DecimalPointDoesNotFollowTheLocale) {
    // The current name is copied into a std::string because the pointer setlocale returns may be
    // overwritten by the next call.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    // Tries both common spellings of a German locale, and skips the test if the system has
    // neither.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "de_DE.utf8"))
        GTEST_SKIP() << "no locale with a decimal comma";
    CParameterItemValue live;
    live.SetParameterItem(Item(u"HALF1"));
    live.SetDeviceValue(11, 1);
    COfflineParameterItemValue<CParameterItemValue> offline;
    offline.SetParameterItem(Item(u"TMP"));
    offline.SetUnit(u"K");
    // The logged text uses '.', which must still parse as 300.126 under a comma locale; K's 2
    // places round it to "300.13".
    offline.SetValueText(u"K", u"300.126");
    // All three results are taken while the comma locale is active.
    const std::string liveText = Text(live);
    const std::string offlineText = Text(offline);
    const double offlineValue = offline.GetDisplayValue();
    // The locale is restored before any expectation, so other tests run under the saved locale.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(liveText, "5.5");
    EXPECT_EQ(offlineText, "300.13");
    EXPECT_DOUBLE_EQ(offlineValue, 300.126);
}

// Device value 140 gives degC 100, degF 100*9/5+32 = 212 and K 140+233.15 = 373.15. "DEGC" and ""
// match no unit and give 0, so units are matched case-sensitively.
TEST_F(ParameterValues, ValueInAnyUnitLeavesTheCurrentUnitAlone) {
    CParameterItemValue value;
    value.SetParameterItem(Item(u"TMP"));
    value.SetDeviceValue(140, 1);
    struct Case {
        const char16_t* unit;
        double physical;
    };
    // Unit names are matched case by case, so "DEGC" does not find degC.
    const Case cases[] = {{u"degC", 100.0}, {u"degF", 212.0}, {u"K", 373.15}, {u"DEGC", 0.0}, {u"", 0.0}};
    for (const Case& c : cases) {
        double physical = -99.0;
        value.GetDisplayValue(c.unit, physical);
        EXPECT_DOUBLE_EQ(physical, c.physical) << CString(c.unit).ToUtf8();
    }
    // Asking for a value in another unit does not change the unit or the text.
    EXPECT_EQ(value.GetUnit(), u"degC");
    EXPECT_EQ(Text(value), "100");
}

// The formula the item keeps must give the same bits as a new CFormulaTranslator. That holds for
// well-formed and broken formulas alike, including an unclosed parenthesis, lower-case names, an
// unbound name, "()", blanks and "x".
TEST_F(ParameterValues, KeptFormulaGivesTheResultsOfAFreshEvaluator) {
    const char16_t* const formulas[] = {u"DATA*0.5", u"(DATA-40)*9/5+32", u"100-DATA", u"DATA/4/2", u"-40+DATA",
                                        u"(DATA+1", u"data*2", u"DATA+QQ", u"()", u"  ", u"DATA x 2", u"5-0.0"};
    for (const char16_t* formula : formulas) {
        // Each formula gets a model of its own under key F, so each item's formula is parsed
        // fresh.
        Load("<Parameter Key=\"F\"><FormatList><Format Unit=\"u\" Formula=\"" + CString(formula).ToUtf8() +
             "\"/></FormatList></Parameter>");
        CParameterItemValue value;
        value.SetParameterItem(Item(u"F"));
        // Device values cover negatives, zero, 16-bit and int limits, where an overflow or
        // precision difference would show.
        for (const int device : {-300, -1, 0, 1, 7, 40, 255, 65535, 2147483647}) {
            // A new translator per device value, so no binding carries over from the previous
            // value.
            CFormulaTranslator translator;
            translator.SetExpression(formula);
            translator.AddValue(u"DATA", device);
            const double expected = translator.Evaluate();
            value.SetDeviceValue(device, 1);
            // Compared with EXPECT_EQ, not DOUBLE_EQ: both paths are expected to do the same
            // arithmetic exactly.
            const double physical = value.GetDisplayValue();
            if (std::isnan(expected))
                EXPECT_TRUE(std::isnan(physical)) << CString(formula).ToUtf8() << " " << device;
            else
                EXPECT_EQ(physical, expected) << CString(formula).ToUtf8() << " " << device;
        }
    }
}

// SetDeviceValue only marks the value; the first read converts, and later reads and the text use
// the cache.
TEST_F(ParameterValues, ConversionIsLazyAndRunsOncePerDeviceValueOrUnit) {
    CountingValue<CParameterItemValue> value;
    value.SetParameterItem(Item(u"TMP"));
    value.SetDeviceValue(100, 1);
    EXPECT_EQ(value.m_nConversions, 0);
    EXPECT_DOUBLE_EQ(value.GetDisplayValue(), 60.0);
    EXPECT_DOUBLE_EQ(value.GetDisplayValue(), 60.0);
    EXPECT_EQ(Text(value), "60");
    EXPECT_EQ(value.m_nConversions, 1);

    // Without the recalculation mark the cached value stays, whatever the device value.
    value.SetDeviceValue(50, 0);
    // With mark 0 the device value is stored (50) but the physical value stays 60.
    EXPECT_DOUBLE_EQ(value.GetDisplayValue(), 60.0);
    EXPECT_EQ(value.GetDeviceValue(), 50);
    EXPECT_EQ(value.m_nConversions, 1);

    // Changing the unit only marks the value again. The next read converts 50 into degF:
    // (50-40)*9/5+32 = 50, shown with degF's 1 place.
    value.SetUnit(u"degF");
    EXPECT_EQ(value.m_nConversions, 1);
    EXPECT_DOUBLE_EQ(value.GetDisplayValue(), 50.0);
    EXPECT_EQ(Text(value), "50.0");
    EXPECT_EQ(value.m_nConversions, 2);

    // A stored display value is returned as it is, unless a recalculation is pending.
    value.SetDisplayValue(1.25);
    // A display value set by the host is returned as it is.
    EXPECT_DOUBLE_EQ(value.GetDisplayValue(), 1.25);
    // The recalculation pending since SetDeviceValue(50, 1) wins over the display value set after
    // it, so the read converts again (third conversion) and gives 50.
    value.SetDeviceValue(50, 1);
    value.SetDisplayValue(1.25);
    EXPECT_DOUBLE_EQ(value.GetDisplayValue(), 50.0);
    EXPECT_EQ(value.m_nConversions, 3);
}

// Without an item, a value reports one unit named "" but lists no units.
TEST_F(ParameterValues, UnitsComeFromTheItem) {
    CParameterItemValue value;
    EXPECT_EQ(value.GetUnitCount(), 1);
    EXPECT_EQ(value.GetUnit(), u"");
    EXPECT_TRUE(Units(value).empty());
    EXPECT_EQ(value.GetParameterItem(), nullptr);

    // Linking an item selects its first unit and takes over its three units.
    value.SetParameterItem(Item(u"TMP"));
    EXPECT_EQ(value.GetParameterItem(), Item(u"TMP"));
    EXPECT_EQ(value.GetUnitCount(), 3);
    EXPECT_EQ(value.GetUnit(), u"degC");
    EXPECT_EQ(Units(value), (std::vector<std::string>{"degC", "degF", "K"}));

    // An item without units leaves the current unit as it is.
    value.SetUnit(u"K");
    // NONE has no formats, so there are no units and the unit chosen before (K) stays. A device
    // value then converts to 0.
    value.SetParameterItem(Item(u"NONE"));
    EXPECT_EQ(value.GetUnitCount(), 0);
    EXPECT_EQ(value.GetUnit(), u"K");
    EXPECT_TRUE(Units(value).empty());
    value.SetDeviceValue(5, 1);
    EXPECT_DOUBLE_EQ(value.GetDisplayValue(), 0.0);

    // Setting the same item again keeps a unit the host chose.
    value.SetParameterItem(Item(u"TMP"));
    value.SetUnit(u"degF");
    value.SetParameterItem(Item(u"TMP"));
    EXPECT_EQ(value.GetUnit(), u"degF");

    // The cached value is converted again with the next device value, not on linking.
    value.SetDeviceValue(100, 1);
    EXPECT_DOUBLE_EQ(value.GetDisplayValue(), 140.0);
    // Linking HALF1 keeps the cached 140 until the next marked device value, which gives 100*0.5 =
    // 50.
    value.SetParameterItem(Item(u"HALF1"));
    EXPECT_DOUBLE_EQ(value.GetDisplayValue(), 140.0);
    value.SetDeviceValue(100, 1);
    EXPECT_DOUBLE_EQ(value.GetDisplayValue(), 50.0);

    // Unlinking leaves no units. The cached 50 is shown without places, and a new device value
    // converts to 0.
    value.SetParameterItem(nullptr);
    EXPECT_EQ(value.GetParameterItem(), nullptr);
    EXPECT_EQ(value.GetUnitCount(), 0);
    EXPECT_EQ(Text(value), "50");   // the cached value, without decimal places
    value.SetDeviceValue(100, 1);
    EXPECT_EQ(Text(value), "0");    // no item, no format: 0
}

TEST_F(ParameterValues, UpdateUnitDetailsFollowsTheItemsUnits) {
    // Without an item, UpdateUnitDetails leaves both the unit and the single-unit count as they
    // are.
    CParameterItemValue none;
    none.SetUnit(u"kept");
    none.UpdateUnitDetails();
    EXPECT_EQ(none.GetUnit(), u"kept");
    EXPECT_EQ(none.GetUnitCount(), 1);

    CParameterItemValue value;
    CParameterItem* pItem = Item(u"TMP");
    value.SetParameterItem(pItem);
    value.SetDeviceValue(100, 1);
    EXPECT_EQ(Text(value), "60");
    // As after translating the model's texts: the units are renamed.
    pItem->m_arrUnits.RemoveAt(0);
    value.UpdateUnitDetails();
    EXPECT_EQ(value.GetUnitCount(), 2);
    EXPECT_EQ(value.GetUnit(), u"degF");
    EXPECT_EQ(Text(value), "60.0");   // the cached value, with the new unit's places
    value.SetDeviceValue(100, 1);
    EXPECT_EQ(Text(value), "140.0");
}

// Linking an item or refreshing its units leaves the cached physical value alone: a value
// with no device value yet is unread (a dash, never a number such as the formula of 0), and
// one the host set beforehand stays.
TEST_F(ParameterValues, LinkingAnItemKeepsTheCachedValue) {
    // A new value is unread and shows an em dash, not the formula applied to 0. A marked device
    // value makes it read, and SetUnread makes it unread again.
    CParameterItemValue fresh;
    fresh.SetParameterItem(Item(u"OFS"));
    EXPECT_FALSE(fresh.IsRead());
    EXPECT_EQ(Text(fresh), "\u2014");
    fresh.SetDeviceValue(40, 1);
    EXPECT_TRUE(fresh.IsRead());
    fresh.SetUnread();
    EXPECT_FALSE(fresh.IsRead());
    EXPECT_EQ(Text(fresh), "\u2014");

    // A display value set before linking survives linking and UpdateUnitDetails. Only a marked
    // device value replaces it: 50-40 = 10.
    CParameterItemValue preset;
    preset.SetDisplayValue(7.5);
    preset.SetParameterItem(Item(u"OFS"));
    EXPECT_DOUBLE_EQ(preset.GetDisplayValue(), 7.5);
    preset.UpdateUnitDetails();
    EXPECT_DOUBLE_EQ(preset.GetDisplayValue(), 7.5);
    preset.SetDeviceValue(50, 1);
    EXPECT_DOUBLE_EQ(preset.GetDisplayValue(), 10.0);
}

TEST_F(ParameterValues, VisibilityIsTheHostsChoice) {
    CParameterItemValue value;
    // A value starts visible (1); the copy checks that the host's 0 is carried by the copy
    // constructor.
    EXPECT_EQ(value.GetParamVisible(), 1);
    value.SetParamVisible(0);
    EXPECT_EQ(value.GetParamVisible(), 0);
    const CParameterItemValue copy(value);
    EXPECT_EQ(copy.GetParamVisible(), 0);
}

// Makes the protected static ConvertValue callable from the test.
class ConvertingValue : public CParameterItemValue {
public:
    using CParameterItemValue::ConvertValue;
};

TEST(ParameterValueConversion, ConvertValueAppliesAFormulaToADeviceValue) {
    struct Case {
        const char16_t* formula;
        int value;
        double result;
    };
    // An empty formula yields the device value itself, while a formula of blanks yields 0. A
    // constant formula ignores the device value.
    const Case cases[] = {{u"DATA*2", 21, 42.0}, {u"", 21, 21.0}, {u"", -5, -5.0}, {u"data-40", 0, -40.0},
                          {u"(DATA-40)*2/10", 100, 12.0}, {u"  ", 3, 0.0}, {u"7", 3, 7.0}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(ConvertingValue::ConvertValue(c.formula, c.value), c.result) << CString(c.formula).ToUtf8();
}

TEST_F(ParameterValues, SerialControllerTextIsShownOnTheSerialProtocolOnly) {
    // Protocol 1 and format version 1.0 make the items serial items, whose text holder the test
    // fills by hand.
    Load(R"(<Parameter Key="VER" Name="GCU SOFTWARE VERSION"><FormatList><Format Unit="-"/></FormatList></Parameter>
            <Parameter Key="OTH" Name="GCU SOFTWARE"><FormatList><Format Unit="-"/></FormatList></Parameter>)",
         1, "1.0");
    auto* pVersion = dynamic_cast<CSerialParameterItem*>(Item(u"VER"));
    ASSERT_NE(pVersion, nullptr);
    ASSERT_NE(pVersion->GetTextHolder(), nullptr);
    pVersion->GetTextHolder()->m_strText = u"V1.07";

    CParameterItemValue version;
    version.SetParameterItem(pVersion);
    version.SetDeviceValue(12, 1);
    CParameterItemValue other;
    other.SetParameterItem(Item(u"OTH"));
    other.SetDeviceValue(12, 1);

    struct Case {
        int protocol;
        const char* version;
    };
    // The text is read under each manager protocol: VER shows its held text "V1.07" only on
    // protocol 1 and its number on the others, while OTH shows its number everywhere. The manager
    // is left on protocol 3.
    for (const Case& c : {Case{1, "V1.07"}, Case{2, "12"}, Case{3, "12"}}) {
        CLogicalManager::GetInstance()->SetTargetProtocol(c.protocol);
        EXPECT_EQ(Text(version), c.version) << c.protocol;
        EXPECT_EQ(Text(other), "12") << c.protocol;
    }
}

// Runs the offline tests on both bases, the plain value and the data list value, with the same
// model fixture.
template <typename T>
class OfflineValues : public ParameterValues {};

using OfflineBases = ::testing::Types<CParameterItemValue, CDLValue>;
TYPED_TEST_SUITE(OfflineValues, OfflineBases);

TYPED_TEST(OfflineValues, LoggedTextsGiveThePhysicalValueAndTheUnitsPlaces) {
    CountingValue<COfflineParameterItemValue<TypeParam>> value;
    value.SetParameterItem(this->Item(u"TMP"));
    value.SetValueText(u"degC", u"87.6");
    value.SetValueText(u"K", u"360.75");
    // The marked device value, set as the log reader does, starts the one conversion, which takes
    // the logged texts.
    value.SetDeviceValue(0, 1);

    EXPECT_DOUBLE_EQ(value.GetDisplayValue(), 87.6);
    // 87.6 is shown with degC's 0 places, so the text is rebuilt from the number and not copied
    // from the log.
    EXPECT_EQ(Text(value), "88");   // "DecimalPlaces" 0 of the unit, not the logged text
    EXPECT_EQ(value.m_nConversions, 1);
    value.SetUnit(u"K");
    EXPECT_EQ(Text(value), "360.75");
    // A unit with nothing logged gives an empty text and the physical value -1, as does the unit
    // "".
    value.SetUnit(u"degF");   // nothing logged for it
    EXPECT_EQ(Text(value), "");
    EXPECT_DOUBLE_EQ(value.GetDisplayValue(), -1.0);

    struct Case {
        const char16_t* unit;
        double physical;
    };
    for (const Case& c : {Case{u"degC", 87.6}, Case{u"K", 360.75}, Case{u"degF", -1.0}, Case{u"", -1.0}}) {
        double physical = 0.0;
        value.GetDisplayValue(c.unit, physical);
        EXPECT_DOUBLE_EQ(physical, c.physical) << CString(c.unit).ToUtf8();
    }
    CString text;
    // LookupValueText reports whether a text was logged for the unit, and fills the text only
    // then.
    EXPECT_TRUE(value.LookupValueText(u"K", text));
    EXPECT_EQ(text, u"360.75");
    EXPECT_FALSE(value.LookupValueText(u"degF", text));
}

// A data-typed item shows the name of its device value; an "ASCII" item shows the text the
// log holds (a text, not the number behind it).
TYPED_TEST(OfflineValues, DataTypedItemsShowTheDeviceValueAsciiItemsTheLoggedText) {
    COfflineParameterItemValue<TypeParam> starter;
    starter.SetParameterItem(this->Item(u"STA"));
    // The logged "2" does not pick the name; the device value does, and it is 0 until set, so the
    // text is "Stopped" until SetDeviceValue(2, 1).
    starter.SetValueText(u"-", u"2");
    // The device value of an offline value stays 0 until a reader sets it.
    EXPECT_EQ(Text(starter), "Stopped");
    starter.SetDeviceValue(2, 1);
    EXPECT_EQ(Text(starter), "Running");

    COfflineParameterItemValue<TypeParam> letter;
    letter.SetParameterItem(this->Item(u"CHR"));
    // An "ASCII" item shows the logged text as it is, and "" with nothing logged. The device value
    // 66 set later does not replace "B2".
    EXPECT_EQ(Text(letter), "");   // nothing logged
    letter.SetValueText(u"-", u"B2");
    EXPECT_EQ(Text(letter), "B2");
    letter.SetDeviceValue(66, 1);
    EXPECT_EQ(Text(letter), "B2");
}

TYPED_TEST(OfflineValues, OwnUnitsLeaveTheModelsItemWhole) {
    CParameterItem* pItem = this->Item(u"TMP");
    COfflineParameterItemValue<TypeParam> value;
    value.SetParameterItem(pItem);
    EXPECT_FALSE(value.HasOfflineUnits());
    CStringArray logged;
    logged.Add(u"K");
    logged.Add(u"degF");
    // The logged units replace the value's unit list only. The item keeps its three units, and a
    // live value linked to it still lists them.
    value.SetOfflineUnits(logged);
    value.SetValueText(u"K", u"300");
    value.SetDeviceValue(0, 1);   // as the log reader does once the texts are in

    EXPECT_TRUE(value.HasOfflineUnits());
    EXPECT_EQ(Units(value), (std::vector<std::string>{"K", "degF"}));
    EXPECT_EQ(value.GetUnitCount(), 2);
    EXPECT_EQ(value.GetUnit(), u"K");
    // K's 2 places format the logged 300 as "300.00".
    EXPECT_EQ(Text(value), "300.00");
    EXPECT_EQ(pItem->GetUnits().GetSize(), 3);

    CParameterItemValue live;
    live.SetParameterItem(pItem);
    EXPECT_EQ(Units(live), (std::vector<std::string>{"degC", "degF", "K"}));

    // No logged unit at all: no units, and the unit so far stays.
    value.SetOfflineUnits(CStringArray());
    EXPECT_EQ(value.GetUnitCount(), 0);
    EXPECT_EQ(value.GetUnit(), u"K");
    EXPECT_TRUE(Units(value).empty());

    // Another item: its own units again.
    value.SetParameterItem(this->Item(u"OFS"));
    EXPECT_FALSE(value.HasOfflineUnits());
    EXPECT_EQ(Units(value), (std::vector<std::string>{"kPa", "raw"}));
    EXPECT_EQ(value.GetUnit(), u"kPa");
}

TYPED_TEST(OfflineValues, CopiesKeepTextsAndUnits) {
    COfflineParameterItemValue<TypeParam> value;
    value.SetParameterItem(this->Item(u"TMP"));
    CStringArray logged;
    logged.Add(u"degF");
    value.SetOfflineUnits(logged);
    value.SetValueText(u"degF", u"98.64");
    value.SetDeviceValue(0, 1);   // as the log reader does once the texts are in
    // Both the copy constructor and assignment are checked.
    const COfflineParameterItemValue<TypeParam> copy(value);
    COfflineParameterItemValue<TypeParam> assigned;
    assigned = value;
    for (const COfflineParameterItemValue<TypeParam>* pValue : {&copy, const_cast<const COfflineParameterItemValue<TypeParam>*>(&assigned)}) {
        // Copies again from each, so a copy of a copy also keeps the logged texts and units;
        // degF's 1 place gives "98.6".
        auto other = *pValue;
        EXPECT_EQ(other.GetUnit(), u"degF");
        EXPECT_EQ(Units(other), std::vector<std::string>{"degF"});
        EXPECT_EQ(Text(other), "98.6");
    }
}

// Counts are taken relative to the starting values, because the model and other objects may
// already hold references on the items.
TEST_F(ParameterValues, ReferencesOnTheItemAreBalancedOverCopiesAndReleases) {
    CParameterItem* pTmp = Item(u"TMP");
    CParameterItem* pHalf = Item(u"HALF");
    const int nTmp = pTmp->GetRefCount();
    const int nHalf = pHalf->GetRefCount();
    {
        CParameterItemValue value;
        value.SetParameterItem(pTmp);
        // Linking the same item twice adds one reference, not two.
        value.SetParameterItem(pTmp);
        EXPECT_EQ(pTmp->GetRefCount(), nTmp + 1);
        CParameterItemValue copy(value);
        EXPECT_EQ(pTmp->GetRefCount(), nTmp + 2);
        // A copy takes its own reference on the item, but its own reference count starts at 0.
        EXPECT_EQ(copy.GetRefCount(), 0);   // a copy is a new object

        CParameterItemValue other;
        other.SetParameterItem(pHalf);
        EXPECT_EQ(pHalf->GetRefCount(), nHalf + 1);
        // Assignment releases HALF and adds a reference on TMP.
        other = value;
        EXPECT_EQ(pHalf->GetRefCount(), nHalf);
        EXPECT_EQ(pTmp->GetRefCount(), nTmp + 3);
        EXPECT_EQ(other.GetParameterItem(), pTmp);
        const CParameterItemValue& same = other;
        // Self-assignment must not release the item before taking it again, so the count stays the
        // same.
        other = same;   // assignment to itself keeps the reference
        EXPECT_EQ(pTmp->GetRefCount(), nTmp + 3);

        copy.SetParameterItem(pHalf);
        EXPECT_EQ(pTmp->GetRefCount(), nTmp + 2);
        EXPECT_EQ(pHalf->GetRefCount(), nHalf + 1);

        // A value owned through its own reference count goes with its last release.
        auto* pCounted = new CParameterItemValue(value);
        pCounted->AddRef();
        pCounted->AddRef();
        EXPECT_EQ(pTmp->GetRefCount(), nTmp + 3);
        pCounted->Release(0);
        EXPECT_EQ(pTmp->GetRefCount(), nTmp + 3);
        pCounted->Release(0);
        EXPECT_EQ(pTmp->GetRefCount(), nTmp + 2);

        // Deleted through the base, as the pages' tables delete their values.
        CParameterItemValue* pOffline = new COfflineParameterItemValue<CParameterItemValue>;
        pOffline->SetParameterItem(pHalf);
        EXPECT_EQ(pHalf->GetRefCount(), nHalf + 2);
        delete pOffline;
    }
    // Once the scope ends every value is destroyed, so both items are back at their starting
    // counts.
    EXPECT_EQ(pTmp->GetRefCount(), nTmp);
    EXPECT_EQ(pHalf->GetRefCount(), nHalf);
}

TEST_F(ParameterValues, DataListValuesHoldTheirRowAsWell) {
    // Each row starts with one reference the test owns, so a count of 1 means no value holds the
    // row.
    auto* pRow = new CKVTDataItem;
    pRow->AddRef();
    auto* pOtherRow = new CKVTDataItem;
    pOtherRow->AddRef();
    CParameterItem* pTmp = Item(u"TMP");
    const int nTmp = pTmp->GetRefCount();
    {
        CDLValue value;
        EXPECT_EQ(value.GetDataItem(), nullptr);
        value.SetParameterItem(pTmp);
        value.SetDataItem(pRow);
        // Setting the same row twice adds one reference, giving 2.
        value.SetDataItem(pRow);
        EXPECT_EQ(pRow->GetRefCount(), 2);
        EXPECT_EQ(value.GetDataItem(), pRow);

        // The copy adds a reference to both the row and the item: row 3, TMP +2.
        CDLValue copy(value);
        EXPECT_EQ(pRow->GetRefCount(), 3);
        EXPECT_EQ(pTmp->GetRefCount(), nTmp + 2);
        EXPECT_EQ(copy.GetDataItem(), pRow);

        CDLValue other;
        other.SetDataItem(pOtherRow);
        // Assignment releases pOtherRow back to 1 and adds one to the row, giving 4. Clearing the
        // copy's row then drops it to 3.
        other = copy;
        EXPECT_EQ(pOtherRow->GetRefCount(), 1);
        EXPECT_EQ(pRow->GetRefCount(), 4);
        copy.SetDataItem(nullptr);
        EXPECT_EQ(pRow->GetRefCount(), 3);

        auto* pOffline = new COfflineParameterItemValue<CDLValue>;
        pOffline->SetDataItem(pOtherRow);
        EXPECT_EQ(pOtherRow->GetRefCount(), 2);
        // Deleting through the base pointer still releases the row the offline data list value
        // held.
        delete static_cast<CParameterItemValue*>(pOffline);
        EXPECT_EQ(pOtherRow->GetRefCount(), 1);
    }
    EXPECT_EQ(pRow->GetRefCount(), 1);
    EXPECT_EQ(pTmp->GetRefCount(), nTmp);
    // Drops the test's own references on both rows.
    pRow->Release(0);
    pOtherRow->Release(0);
}

}  // namespace
