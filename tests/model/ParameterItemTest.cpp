// Parameter item definitions: attributes and their defaults, unit formats, the queries the
// value conversion uses, translation, the serial variants and their requests.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/LogicalManager.h"
#include "support/TempInstallation.h"
#include "model/KVTDataType.h"
#include "model/LanguageTables.h"
#include "model/ModelParameter.h"
#include "model/ParameterItem.h"
#include "model/ParameterList.h"
#include "protocols/serialline/SerialHistoryList.h"
#include "protocols/serialline/SerialParameterItem.h"
#include "platform/FileSystem.h"
#include "support/TempFolder.h"
#include "protocols/serialline/SerialPacket.h"
#include "utillib/XmlReader.h"

namespace {

// Every test uses the single model parameter held by the logical manager, and each Load replaces
// what that model read before, so a test sees only its last Load.
class ParameterItems : public ::testing::Test {
protected:
    // SetUp only fetches the model; whatever it holds from earlier is replaced by the first Load
    // of the test.
    void SetUp() override { m_pModel = CLogicalManager::GetInstance()->GetModelParameter(); }

    // Reads a model whose general parameter list holds these parameters.
    void Load(const std::string& parameters, int protocol = 2, const std::string& format = "2.1",
              const std::string& more = "") {
        // The model is always written to the same Model.xml, so a second Load in a test overwrites
        // the first file. The more text goes before General, which is where a data type list is
        // placed.
        const std::string path = m_folder.File("Model.xml");
        TempFolder::Write(path, "<ModelDefinition><Format Version=\"" + format + "\"/>" + more +
                                    "<General><ParameterList Group=\"P\">" + parameters +
                                    "</ParameterList></General></ModelDefinition>");
        // The protocol must be set before reading: it decides which item classes are built, as the
        // serial tests below show.
        m_pModel->SetTargetProtocol(protocol);
        // ReadParameter returns 1 on success; the assertion stops the test before Item could look
        // in a missing list.
        ASSERT_EQ(m_pModel->ReadParameter(CString(path)), 1);
        ASSERT_NE(m_pModel->GetParamList(), nullptr);
    }
    // FindItem returns null for an unknown key, so tests that dereference the result need the key
    // to exist.
    CParameterItem* Item(const char16_t* key) const { return m_pModel->GetParamList()->FindItem(key); }

    TempInstallation m_install;
    TempFolder m_folder;
    CModelParameter* m_pModel = nullptr;
};

// Read as hexadecimal into a signed number: only values above 6 are capped, so "FFFFFFFF"
// reads as -1, as if there were none.
TEST_F(ParameterItems, DecimalPlacesAreHexadecimalAndCappedAtSix) {
    struct Case {
        const char* attribute;
        int expected;
    };
    // Worked values: A is 10 and FF is 255, both above 6 and so 6; FFFFFFF0 is -16 and stays
    // because it is below 6; no attribute at all gives -1.
    const Case cases[] = {{R"(DecimalPlaces="A")", 6}, {R"(DecimalPlaces="3")", 3}, {"", -1},
                          {R"(DecimalPlaces="0")", 0}, {R"(DecimalPlaces="FF")", 6},
                          {R"(DecimalPlaces="FFFFFFFF")", -1}, {R"(DecimalPlaces="FFFFFFF0")", -16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attribute);
        Load(std::string(R"(<Parameter Key="K"><FormatList><Format Unit="u" )") + c.attribute +
             "/></FormatList></Parameter>");
        EXPECT_EQ(Item(u"K")->GetDecimalPlaces(u"u"), c.expected);
        // A unit the item has no format for gives -1.
        EXPECT_EQ(Item(u"K")->GetDecimalPlaces(u"other"), -1);
    }
}

TEST_F(ParameterItems, ThresholdText) {
    struct Case {
        const char* attributes;
        const char* expected;
        int hasThreshold;
    };
    // A range needs Min: Max alone gives no text and no threshold, while Min alone takes 0 as its
    // maximum. With no decimal places, or -1 from FFFFFFFF, values print in shortest form, so 1e3
    // prints as 1000.
    const Case cases[] = {
        {R"(Min="0" Max="100" DecimalPlaces="1")", "0.0 - 100.0", 1},
        {R"(Min="0" Max="100")", "0 - 100", 1},
        {R"(Max="100" DecimalPlaces="1")", "", 0},
        {R"(Min="-40" DecimalPlaces="2")", "-40.00 - 0.00", 1},
        {R"(Min="0.5" Max="1e3")", "0.5 - 1000", 1},
        {R"(Min="0.5" Max="1e3" DecimalPlaces="FFFFFFFF")", "0.5 - 1000", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        Load(std::string(R"(<Parameter Key="K"><FormatList><Format Unit="u" )") + c.attributes +
             "/></FormatList></Parameter>");
        // It starts with other text, so the check shows that the call writes its result, even an
        // empty one.
        CString text(u"stale");
        Item(u"K")->GetThresholdText(u"u", text);
        EXPECT_EQ(text.ToUtf8(), c.expected);
        double dMin = 7, dMax = 7;
        EXPECT_EQ(Item(u"K")->GetThresholdMinMax(u"u", dMin, dMax), c.hasThreshold);
    }
}

TEST_F(ParameterItems, GraphRangeDefaultsToZeroToOne) {
    // Format a has no graph range, b has both ends, and c has only a maximum.
    Load(R"(<Parameter Key="K"><FormatList><Format Unit="a"/><Format Unit="b" GraphMin="-40" GraphMax="140"/>
            <Format Unit="c" GraphMax="9"/></FormatList></Parameter>)");
    struct Case {
        const char16_t* unit;
        int result;
        double min, max;
    };
    // A graph range needs both GraphMin and GraphMax; with either one missing the range is 0 to 1.
    // A unit without a format returns 0 and leaves both outputs at 7.
    const Case cases[] = {{u"a", 1, 0.0, 1.0}, {u"b", 1, -40.0, 140.0}, {u"c", 1, 0.0, 1.0}, {u"none", 0, 7.0, 7.0}};
    for (const Case& c : cases) {
        double dMin = 7, dMax = 7;
        EXPECT_EQ(Item(u"K")->GetGraphMinMax(c.unit, dMin, dMax), c.result);
        EXPECT_EQ(dMin, c.min);
        EXPECT_EQ(dMax, c.max);
    }
}

TEST_F(ParameterItems, UnitsKeepDocumentOrderAndClampTheirIndex) {
    // The lower-case formatlist element is still read, since four units come from it, and the
    // second °F format is kept in the unit list.
    Load(R"(<Parameter Key="K"><formatlist><Format Unit="°C" UnitKey="degC" Formula="DATA-40"/>
            <Format Unit="°F" Formula="F1"/><Format Unit="°F" Formula="F2"/><Format Unit="K"/></formatlist></Parameter>)");
    CParameterItem& item = *Item(u"K");
    ASSERT_EQ(item.GetUnits().GetSize(), 4);   // the repeated unit is listed twice
    struct Case {
        int index;
        const char16_t* unit;
    };
    // Indexes below 0 give the first unit and indexes past the end give the last: -5 gives °C and
    // 99 gives K.
    for (const Case& c : {Case{-5, u"°C"}, Case{0, u"°C"}, Case{1, u"°F"}, Case{3, u"K"}, Case{99, u"K"}}) {
        CString unit;
        item.GetUnitAt(c.index, unit);
        EXPECT_EQ(unit, c.unit) << c.index;
    }
    CString formula;
    item.GetFormula(u"°F", formula);
    EXPECT_EQ(formula, u"F2");   // the second format of a unit replaces the first
    item.GetFormula(u"none", formula);
    EXPECT_EQ(formula, u"");
    CString strUnit(u"K");
    // FindIndex compares units with letter case: K is found at 3, k is not found.
    EXPECT_EQ(item.FindIndex(strUnit), 3);
    EXPECT_EQ(item.FindIndex(u"k"), -1);
    CString key(u"stale");
    // key starts out stale, which shows that a unit without a key of its own clears it.
    item.GetUnitKey(u"°C", key);
    EXPECT_EQ(key, u"degC");
    item.GetUnitKey(u"K", key);
    EXPECT_EQ(key, u"");   // a unit key equal to the unit is not a key of its own

    // After RemoveAllFormat the item has no formats, and queries by unit answer as they would for
    // an unknown unit.
    item.RemoveAllFormat();
    EXPECT_EQ(item.GetFormatCount(), 0);
    EXPECT_EQ(item.GetDecimalPlaces(u"K"), -1);
}

TEST_F(ParameterItems, AttributesAndDefaults) {
    // A sets every attribute, B sets only a replacement key and a level, and C has a Length that
    // is not a number.
    Load(R"(<Parameter Key="A" Name="Speed" Length="4" StartByte="3" DataType="OnOff" ParamId="7" Lid="L"
                       RawData="DATA1" ConversionMethod="ASCII" UnitGroup="G" Signal="S" DisplayName="D"/>
            <Parameter Key="B" Key_="NEW_B" Std="2"/>
            <Parameter Key="C" Length="x"/>)");
    const CParameterItem& a = *Item(u"A");
    EXPECT_EQ(a.m_strName, u"Speed");
    EXPECT_EQ(a.m_nLength, 4);
    EXPECT_EQ(a.m_nStartByte, 3);
    EXPECT_EQ(a.m_nStdLevel, 1);   // no "Std"
    // Without Key_ the effective key is the key itself. B's Key_ replaces it, and FindKey maps
    // NEW_B back to B.
    EXPECT_EQ(a.m_strEffectiveKey, u"A");
    // A, which names a DataType, counts as a custom type; B, which names none, does not.
    EXPECT_EQ(a.IsCustomType(), 1);
    EXPECT_EQ(a.m_strConversionMethod, u"ASCII");
    EXPECT_EQ(a.m_bPrior, 0);
    const CParameterItem& b = *Item(u"B");
    EXPECT_EQ(b.m_strEffectiveKey, u"NEW_B");
    EXPECT_EQ(b.m_nStdLevel, 2);
    EXPECT_EQ(b.IsCustomType(), 0);
    EXPECT_EQ(m_pModel->GetParamList()->FindKey(u"NEW_B"), u"B");
    // A Length that is not a number reads as 0.
    EXPECT_EQ(Item(u"C")->m_nLength, 0);
    // GetGroup returns the Group attribute as a single character.
    EXPECT_EQ(m_pModel->GetParamList()->GetGroup(), 'P');
}

TEST_F(ParameterItems, NoNegativeValuesForFourKeysUnderFormatVersionOneOne) {
    struct Case {
        const char* format;
        const char* key;
        int expected;
    };
    // Only format 1.1 sets the flag, and only for some keys. dpA= and DPA= both set it, so letter
    // case does not matter; dpB= does not set it, and neither does dpA= under 1.0 or 2.1.
    const Case cases[] = {
        {"1.1", "dpA=", 1}, {"1.1", "DPA=", 1}, {"1.1", "duEU+g==", 1}, {"1.1", "duEU/g==", 1},
        {"1.1", "dpI=", 1}, {"1.1", "dpB=", 0}, {"1.0", "dpA=", 0}, {"2.1", "dpA=", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.key);
        Load(std::string("<Parameter Key=\"") + c.key + "\"/>", 2, c.format);
        EXPECT_EQ(Item(CString(c.key))->m_bNoNegativeValues, c.expected);
    }
}

TEST_F(ParameterItems, DataTypeComesFromTheModelsList) {
    // The DataTypeList comes in through the more argument, ahead of General.
    Load(R"(<Parameter Key="A" DataType="OnOff"/><Parameter Key="B" DataType="Missing"/><Parameter Key="C"/>)", 2,
         "2.1", R"(<DataTypeList><DataType Name="OnOff"><DataValue DeviceValue="1" DisplayValue="ON" Lid="X"/></DataType></DataTypeList>)");
    ASSERT_NE(Item(u"A")->GetDataType(), nullptr);
    EXPECT_EQ(Item(u"A")->GetDataType()->GetDisplayValue(u"1"), u"ON");
    // A type name that is not in the list and a missing attribute both leave the item with no data
    // type.
    EXPECT_EQ(Item(u"B")->GetDataType(), nullptr);
    EXPECT_EQ(Item(u"C")->GetDataType(), nullptr);
}

// A translation renames the item and, by their lids, its units; the unit order stays.
TEST_F(ParameterItems, TranslationRenamesUnitsByLid) {
    Load(R"(<Parameter Key="K" Lid="P" Name="Speed"><FormatList><Format Unit="rpm" Lid="U1" Formula="F1"/>
            <Format Unit="rps" Lid="U2" Formula="F2"/></FormatList></Parameter>)");
    TempFolder::Write(m_folder.File("lang.xml"),
                      R"(<L><Parameter Lid="P" Name="Drehzahl"><Format Lid="U2" Unit="1/s"/><Format Lid="U9" Unit="x"/></Parameter></L>)");
    CXmlReader reader;
    // Read expects the reader to be on the first child of the root, here the Parameter element.
    ASSERT_TRUE(reader.Open(CString(m_folder.File("lang.xml"))) && reader.SetFirstChild());
    CTParameterList table;
    table.Read(reader);
    CParameterItem& item = *Item(u"K");
    item.TranslateText(table);
    EXPECT_EQ(item.m_strName, u"Drehzahl");
    ASSERT_EQ(item.GetUnits().GetSize(), 2);
    EXPECT_EQ(item.GetUnits()[0], u"rpm");
    // Only U2 is renamed, and it keeps its second place, so the order stays rpm, 1/s.
    EXPECT_EQ(item.GetUnits()[1], u"1/s");
    CString formula;
    // Formulas follow the renamed unit: 1/s finds F2, and the old name rps now finds nothing.
    item.GetFormula(u"1/s", formula);
    EXPECT_EQ(formula, u"F2");
    item.GetFormula(u"rps", formula);
    EXPECT_EQ(formula, u"");
}

// A parameter list released while one of its items is still held stays until the item goes.
TEST_F(ParameterItems, AHeldItemKeepsItsListAlive) {
    Load(R"(<Parameter Key="K" Name="Kept"><FormatList><Format Unit="u"/></FormatList></Parameter>)");
    CParameterItem* pItem = Item(u"K");
    CParameterList* pList = m_pModel->GetParamList();
    // This extra reference is what keeps the item and its list alive across the next Load.
    pItem->AddRef();
    Load(R"(<Parameter Key="Other"/>)");   // the model releases the first list
    EXPECT_EQ(pItem->m_strName, u"Kept");
    EXPECT_EQ(pItem->GetParent(), pList);
    // The list the model released still shows one lock, held through the item.
    EXPECT_EQ(pList->GetLockCount(), 1);
    pItem->Release(0);   // the sanitizer run checks that item and list are gone now
}

TEST_F(ParameterItems, SerialItemsOnTheSerialLineProtocol) {
    Load(R"(<Parameter Key="V" Name="GCU SOFTWARE VERSION" Length="8"><SubParam DataNo="20"/></Parameter>
            <Parameter Key="R" Name="Engine speed"><SubParam DataNo="1"/><SubParam DataNo="11"/></Parameter>)",
         1, "1.0");
    auto* pVersion = dynamic_cast<CSerialParameterItem*>(Item(u"V"));
    auto* pSpeed = dynamic_cast<CSerialParameterItem*>(Item(u"R"));
    ASSERT_NE(pVersion, nullptr);
    ASSERT_NE(pSpeed, nullptr);
    // Engine speed is a plain serial item, not the snowblower variant.
    EXPECT_EQ(dynamic_cast<CSerialSnowblowerParameterItem*>(pSpeed), nullptr);
    // Only V gets a text holder; R has none.
    EXPECT_NE(pVersion->GetTextHolder(), nullptr);
    EXPECT_EQ(pSpeed->GetTextHolder(), nullptr);
    ASSERT_NE(pSpeed->GetFirstSubParam(), nullptr);
    // R has two SubParam elements, and the first one read is DataNo 1.
    EXPECT_EQ(pSpeed->GetFirstSubParam()->GetDataNo(), u"1");

    // The same key read under protocol 2 is not a serial item.
    Load(R"(<Parameter Key="R"/>)", 2);
    EXPECT_EQ(dynamic_cast<CSerialParameterItem*>(Item(u"R")), nullptr);
}

TEST_F(ParameterItems, RawDataFormulaOverTheFieldBytes) {
    Load(R"(<Parameter Key="F" Length="4" RawData="DATA1*256+DATA2"/><Parameter Key="H" Length="2"/>
            <Parameter Key="S" Length="4" RawData="DATA1-DATA2"/><Parameter Key="Z" Length="2" RawData="DATA1/0"/>)",
         1, "1.0");
    struct Case {
        const char16_t* key;
        const char16_t* field;
        int expected;
    };
    // Worked value for S with field 0310: DATA1 is 0x03 and DATA2 is 0x10, so 3 - 16 = -13.
    const Case cases[] = {
        {u"F", u"01F4", 500},   // 0x01 * 256 + 0xF4
        {u"H", u"1F", 31},      // no formula: the field as a hexadecimal number
        {u"S", u"0310", -13},   // truncated towards zero
        {u"F", u"01", 256},     // a short field binds only the bytes it has
    };
    for (const Case& c : cases) {
        CString field(c.field);
        EXPECT_EQ(CSerialParameterItem::GetParameterValue(Item(c.key), field), c.expected) << field.ToUtf8();
    }
    CString field(u"05");
    const int nInfinite = CSerialParameterItem::GetParameterValue(Item(u"Z"), field);
    EXPECT_TRUE(nInfinite == 0 || nInfinite == INT32_MAX);   // held in range, whatever division by 0 gives
}

// Requests of format version "1.1" models, checked against hand-computed checksums.
TEST_F(ParameterItems, SerialRequestsOfAVersionOneOneHistory) {
    const std::string path = m_folder.File("Snow.xml");
    // Under format 1.1 and protocol 1 the history list and its items are built as the serial
    // variants.
    TempFolder::Write(path, R"(<ModelDefinition><Format Version="1.1"/>
        <HistoryList Group="H" Count="3"><HistoryPointer DataNo="01"/>
          <ParameterList><Parameter Key="T" DataNo="52" Name="Temp"/><Parameter Key="E" Name="Empty"/></ParameterList>
        </HistoryList></ModelDefinition>)");
    m_pModel->SetTargetProtocol(1);
    ASSERT_EQ(m_pModel->ReadParameter(CString(path)), 1);
    CHistoryList* pHistory = m_pModel->GetHistoryList();
    ASSERT_NE(dynamic_cast<CSerialHistoryList*>(pHistory), nullptr);
    ASSERT_NE(pHistory->GetParameterList(), nullptr);

    auto* pItem = dynamic_cast<CSerialSnowblowerParameterItem*>(pHistory->GetParameterList()->FindItem(u"T"));
    ASSERT_NE(pItem, nullptr);
    CByteArray frame;
    // The frame is 0x01, the command, H, the two DataNo characters, two '0', the checksum as two
    // upper-case hex characters, and then 0x04.
    EXPECT_EQ(pItem->FormatCommand(frame), 0);
    // 'C' ^ 'H' ^ '5' ^ '2' ^ '0' ^ '0' = 0x43 ^ 0x48 ^ 0x35 ^ 0x32 ^ 0x30 ^ 0x30 = 0x0C
    const std::vector<BYTE> expectedItem = {0x01, 'C', 'H', '5', '2', '0', '0', '0', 'C', 0x04};
    EXPECT_EQ(frame.vector(), expectedItem);

    // An item without "DataNo" reads none of its attributes.
    EXPECT_EQ(pHistory->GetParameterList()->FindItem(u"E"), nullptr);
    // The skipped item stays in the list: because its Key was not read either, it is found under
    // the empty key.
    EXPECT_NE(pHistory->GetParameterList()->FindItem(u""), nullptr);

    // The history pointer is the list's first child, and its frame is built the same way from its
    // DataNo 01.
    const auto* pPointer = dynamic_cast<CSerialHistoryPointer*>(pHistory->GetChildAt(0));
    ASSERT_NE(pPointer, nullptr);
    EXPECT_EQ(pPointer->GetCommand(), 'C');
    CByteArray pointerFrame;
    // FormatCommand is not const, hence the cast on the pointer found through the const view.
    const_cast<CSerialHistoryPointer*>(pPointer)->FormatCommand(pointerFrame);
    // 'C' ^ 'H' ^ '0' ^ '1' ^ '0' ^ '0' = 0x43 ^ 0x48 ^ 0x30 ^ 0x31 ^ 0x30 ^ 0x30 = 0x0A
    const std::vector<BYTE> expectedPointer = {0x01, 'C', 'H', '0', '1', '0', '0', '0', 'A', 0x04};
    EXPECT_EQ(pointerFrame.vector(), expectedPointer);
}

TEST(SerialPacket, ECUInformationRequest) {
    CByteArray frame;
    // The checksum covers the six characters between 0x01 and itself and is written as two hex
    // characters, so 0x02 becomes '0' '2'.
    CSerialPacket::FormatPacket(frame, 'C', 'A', '0', '0', '0', '0');
    // 'C' ^ 'A' = 0x02; the four '0' cancel out.
    const std::vector<BYTE> expected = {0x01, 'C', 'A', '0', '0', '0', '0', '0', '2', 0x04};
    EXPECT_EQ(frame.vector(), expected);
}

TEST(SerialDataNo, ShortTextsReadAsZeroCharacters) {
    struct Case {
        const char16_t* text;
        BYTE first, second;
    };
    // Missing characters read as '0' and characters past the second are ignored: 7 gives 7 and 0,
    // and 123 gives 1 and 2.
    for (const Case& c : {Case{u"52", '5', '2'}, Case{u"7", '7', '0'}, Case{u"", '0', '0'}, Case{u"123", '1', '2'}}) {
        BYTE a = 0, b = 0;
        ReadDataNoCharacters(c.text, a, b);
        EXPECT_EQ(a, c.first);
        EXPECT_EQ(b, c.second);
    }
}

TEST_F(ParameterItems, DataListMarksPriorParameters) {
    const std::string path = m_folder.File("Prior.xml");
    // The DataList names B and C as prior. Its item X has no parameter and does not stop the read,
    // and the root is not ModelDefinition yet the file is still read.
    TempFolder::Write(path, R"(<M><General><ParameterList><Parameter Key="A"/><Parameter Key="B"/><Parameter Key="C"/></ParameterList></General>
        <DataList PriorParamKey1="B" PriorParamKey2="C"><Table><Item Key="A"/><Item Key="B"/><Item Key="C"/><Item Key="X"/></Table></DataList></M>)");
    m_pModel->SetTargetProtocol(3);
    ASSERT_EQ(m_pModel->ReadParameter(CString(path)), 1);
    // Only the keys named by PriorParamKey1 and PriorParamKey2 are marked; A, listed in the same
    // table, is not.
    EXPECT_EQ(Item(u"A")->m_bPrior, 0);
    EXPECT_EQ(Item(u"B")->m_bPrior, 1);
    EXPECT_EQ(Item(u"C")->m_bPrior, 1);
}

}  // namespace
