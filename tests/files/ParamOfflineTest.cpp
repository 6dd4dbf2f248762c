// Parameter columns of the logs: titles, keys, values, and reading them back offline.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TempInstallation.h"
#include "files/CSVReader.h"
#include "files/CSVWriter.h"
#include "files/LogDataNode.h"
#include "files/ParamOfflineUtility.h"
#include "support/Utf16LeBytes.h"
#include "model/ParameterItem.h"
#include "platform/HostProfile.h"
#include "utillib/CSVData.h"
#include "support/TempFile.h"
#include "values/OfflineParameterItemValue.h"
#include "values/ParameterItemValue.h"

namespace {

struct UnitSpec {
    const char16_t* unit;
    const char16_t* unitKey;   // as read from a model: the unit itself when not given
    int decimalPlaces;
    const char16_t* formula;
};

// A parameter item as the model loader builds it, released at the end of the test.
class Item {
public:
    // Takes one reference on the new item so that the destructor's Release(0) balances it. Each
    // UnitSpec becomes a CParameterItemFormat handed to AddFormat in vector order, and later tests
    // rely on that order: kSpeedUnits gives the item the units rpm, U/s and krpm, in that order.
    Item(const char16_t* name, const char16_t* key, const std::vector<UnitSpec>& units) : m_item(new CParameterItem) {
        m_item->AddRef();
        m_item->m_strName = name;
        m_item->m_strKey = key;
        for (const UnitSpec& spec : units) {
            auto* format = new CParameterItemFormat;
            format->m_strUnit = spec.unit;
            format->m_strUnitKey = spec.unitKey;
            format->m_nDecimalPlaces = spec.decimalPlaces;
            format->m_strFormula = spec.formula;
            m_item->AddFormat(format);
        }
    }
    // Runs the three-argument constructor first, so the data type is set on an item whose formats
    // already exist. The Fan item in the round trip uses this with the type "OnOff".
    Item(const char16_t* name, const char16_t* key, const char16_t* dataType, const std::vector<UnitSpec>& units)
        : Item(name, key, units) {
        m_item->m_strDataType = dataType;
    }
    ~Item() { m_item->Release(0); }
    // Copying is deleted, so each Item makes exactly one Release call for its one AddRef.
    Item(const Item&) = delete;
    Item& operator=(const Item&) = delete;
    CParameterItem* get() const { return m_item; }

private:
    CParameterItem* m_item;
};

// One title and one key column per unit. A unit whose key equals its text gets "<name> (<unit>)".
// A unit with its own key gets "<name> (<unit>:<<key>>)", so "U/min" with key "RPM2" gives "Engine
// Speed (U/min:<RPM2>)". An item with no units, or a null item, adds no column to either row.
TEST(ParamOfflineUtility, HeaderNamesAndKeysOneColumnPerUnit) {
    const Item speed(u"Engine Speed", u"dpA=", {{u"rpm", u"rpm", -1, u"DATA"}, {u"U/min", u"RPM2", -1, u"DATA"}});
    const Item none(u"Nothing", u"k0", {});
    TempFile file("titles.csv");
    CCSVWriter writer;
    ASSERT_NE(writer.CreateCSV(file.Path()), 0);
    CParamOfflineUtility::WriteHeaderName(speed.get(), writer);
    CParamOfflineUtility::WriteHeaderName(none.get(), writer);
    CParamOfflineUtility::WriteHeaderName(nullptr, writer);
    writer.NextRow();
    CParamOfflineUtility::WriteHeaderKey(speed.get(), writer);
    CParamOfflineUtility::WriteHeaderKey(none.get(), writer);
    CParamOfflineUtility::WriteHeaderKey(nullptr, writer);
    writer.NextRow();
    writer.CloseCSV();
    // The file begins with the UTF-16 little-endian byte order mark. Each field is quoted and
    // followed by a comma, including the last. The key row repeats "dpA=" once for each of the
    // item's two units.
    EXPECT_EQ(file.Read(), "\xFF\xFE" + Le(u"\"Engine Speed (rpm)\",\"Engine Speed (U/min:<RPM2>)\",\n"
                                           u"\"dpA=\",\"dpA=\",\n"));
}

// The expected indexes show an exact, case-sensitive search that returns the first match. "rpm"
// gives 0 although index 3 also holds it, "degc" and "rpm " give -1, and the empty string is found
// at 4. An empty array gives -1.
TEST(ParamOfflineUtility, GetIndexOfElement) {
    CStringArray array;
    for (const char16_t* text : {u"rpm", u"degC", u"RPM", u"rpm", u""}) array.Add(text);
    struct Case {
        const char16_t* text;
        int index;
    };
    const Case cases[] = {{u"rpm", 0}, {u"RPM", 2}, {u"degC", 1}, {u"", 4}, {u"degc", -1}, {u"rpm ", -1}};
    for (const Case& c : cases) {
        CString text(c.text);
        EXPECT_EQ(CParamOfflineUtility::GetIndexOfElement(array, text), c.index) << text.ToUtf8();
    }
    CStringArray empty;
    CString text(u"rpm");
    EXPECT_EQ(CParamOfflineUtility::GetIndexOfElement(empty, text), -1);
}

using OfflineValue = COfflineParameterItemValue<CParameterItemValue>;

// Engine speed in three units: whole rpm, revolutions per second without decimal places
// of its own ("%g"), and krpm with three places and its own unit key.
const std::vector<UnitSpec> kSpeedUnits = {
    {u"rpm", u"rpm", 0, u"DATA"}, {u"U/s", u"U/s", -1, u"DATA/60"}, {u"krpm", u"KRPM", 3, u"DATA/1000"}};

// Writes a one-column "first" row and then the value's columns on the next row. It reads the file
// back, skips the first line, and splits the second line into UTF-8 fields until GetCSVField
// reports no further field. A value with no columns therefore yields an empty vector.
std::vector<std::string> RowOf(CParameterItemValue& value) {
    TempFile file("row.csv");
    CCSVWriter writer;
    EXPECT_NE(writer.CreateCSV(file.Path()), 0);
    writer.AddColumn(CString(u"first"));
    writer.NextRow();
    CParamOfflineUtility::WriteParamValue(&value, writer);
    writer.NextRow();
    writer.CloseCSV();
    CCSVReader reader;
    EXPECT_TRUE(reader.Open(file.Path()));
    CString line;
    reader.ReadLine(line, 1024);
    reader.ReadLine(line, 4096);
    std::vector<std::string> fields;
    CString field;
    for (int i = 0; CCSVData::GetCSVField(line, field, i); ++i) fields.push_back(field.ToUtf8());
    return fields;
}

// Worked numbers for 1700. rpm with 0 places gives "1700". U/s is 1700/60 = 28.3333…, which shows
// as "28.3333" under -1. krpm is 1700/1000 with 3 places, giving "1.700".
TEST(ParamOfflineUtility, WriteParamValueUsesEachUnitsDecimalPlaces) {
    const Item speed(u"Engine Speed", u"k1", kSpeedUnits);
    CParameterItemValue value;
    value.SetParameterItem(speed.get());
    value.SetDeviceValue(1700, 1);
    EXPECT_EQ(RowOf(value), (std::vector<std::string>{"1700", "28.3333", "1.700"}));
    // For -61: -61/60 = -1.016666… shows as "-1.01667", and -61/1000 with 3 places gives "-0.061".
    // The sign survives both the division and the rounding.
    value.SetDeviceValue(-61, 1);
    EXPECT_EQ(RowOf(value), (std::vector<std::string>{"-61", "-1.01667", "-0.061"}));

    CParameterItemValue unbound;   // no parameter item: no columns
    EXPECT_TRUE(RowOf(unbound).empty());
}

// The maps a log reader builds from a key row, a title row and one data line.
class LogMaps {
public:
    // Texts allocates a CStringArray behind every entry of both maps, so each one is deleted here.
    // The maps themselves only hold void pointers.
    ~LogMaps() {
        for (CMapStringToPtr* map : {&m_values, &m_unitKeys})
            for (auto& [key, entry] : *map) delete static_cast<CStringArray*>(entry);
    }
    // Appends to both arrays of the key, so index i in the values and in the unit keys always
    // describes the same column.
    void Add(const CString& key, const CString& unitKey, const CString& text) {
        Texts(m_values, key).Add(text);
        Texts(m_unitKeys, key).Add(unitKey);
    }
    // A column that the line is too short to hold.
    void AddWithoutText(const CString& key, const CString& unitKey) { Texts(m_unitKeys, key).Add(unitKey); }
    CMapStringToPtr& Values() { return m_values; }
    CMapStringToPtr& UnitKeys() { return m_unitKeys; }

private:
    // The first use of a key finds a null slot through map[key] and fills it with a new array.
    // Later uses return that same array.
    static CStringArray& Texts(CMapStringToPtr& map, const CString& key) {
        void*& entry = map[key];
        if (!entry) entry = new CStringArray;
        return *static_cast<CStringArray*>(entry);
    }
    CMapStringToPtr m_values;
    CMapStringToPtr m_unitKeys;
};

// The unit key of a column title "<name> (<unit>)" or "<name> (<unit>:<<key>>)".
CString UnitKeyOfTitle(const CString& title) {
    // Takes the text between the last '(' and the final character, which is assumed to be ')'. For
    // "Engine Speed (U/min:<RPM2>)" the unit is "U/min:<RPM2>". ":<" is found at 5, so the key is
    // taken from index 7 with length 12-5-3 = 4, giving "RPM2" and dropping the trailing '>'.
    // Without ":<" the unit itself is the key, as with "(rpm)" giving "rpm".
    const int open = title.ReverseFind(u'(');
    CString unit = title.Mid(open + 1, title.GetLength() - open - 2);
    const int marker = unit.Find(CString(u":<"));
    return marker < 0 ? unit : unit.Mid(marker + 2, unit.GetLength() - marker - 3);
}

// Installs an in-memory host profile for the length of each test and removes it again in TearDown.
// m_install supplies the folder the log file is written to.
class ParamRoundTripTest : public ::testing::Test {
protected:
    void SetUp() override { SetHostProfile(&m_profile); }
    void TearDown() override { SetHostProfile(nullptr); }

    TempInstallation m_install;
    CMemoryHostProfile m_profile;
};

// Values written to a log by a page come back as offline values with the same numbers.
TEST_F(ParamRoundTripTest, ValuesComeBackThroughALog) {
    const Item speed(u"Engine Speed", u"k1", kSpeedUnits);
    const Item mode(u"Fan", u"k2", u"OnOff", {{u"-", u"-", -1, u""}});
    CParameterItemValue speedValue;
    speedValue.SetParameterItem(speed.get());
    speedValue.SetDeviceValue(1700, 1);
    CParameterItemValue modeValue;
    modeValue.SetParameterItem(mode.get());
    modeValue.SetDeviceValue(1, 1);

    const CString path(m_install.BaseText() + "/params.csv");
    CCSVWriter writer;
    ASSERT_NE(writer.CreateCSV(path), 0);
    // Puts the log header ahead of the parameter rows. The reading side below skips eight lines to
    // reach the title row, so that count has to match what WriteLogHeader writes.
    CLogDataNode().WriteLogHeader(&writer);
    // The first column holds the time stamp. This is why the key row starts with an empty field
    // and why the reading loop starts at field 1.
    writer.AddColumn(CString(u"TimeStamp"));
    for (const Item* item : {&speed, &mode}) CParamOfflineUtility::WriteHeaderName(item->get(), writer);
    writer.NextRow();
    writer.AddColumn(CString());
    for (const Item* item : {&speed, &mode}) CParamOfflineUtility::WriteHeaderKey(item->get(), writer);
    writer.NextRow();
    writer.AddColumn(CString(u"12:00:00   0"));
    for (CParameterItemValue* value : {&speedValue, &modeValue}) CParamOfflineUtility::WriteParamValue(value, writer);
    writer.NextRow();
    writer.CloseCSV();

    CCSVReader reader;
    ASSERT_TRUE(reader.Open(path));
    CString titles, keys, line;
    // Skips the header lines. The next two lines are the title row and the key row, then the
    // single data line follows.
    for (int i = 0; i < 8; ++i) reader.ReadLine(line, 1024);
    reader.ReadLine(titles, 1024);
    reader.ReadLine(keys, 1024);
    ASSERT_GT(reader.ReadLine(line, 4096), 0);
    LogMaps maps;
    CString key, title, text;
    // Walks the key row and requires a title and a value at the same index. "k1" ends up with
    // three columns (rpm, U/s, KRPM) and "k2" with one ("-").
    for (int i = 1; CCSVData::GetCSVField(keys, key, i); ++i) {
        ASSERT_TRUE(CCSVData::GetCSVField(titles, title, i));
        ASSERT_TRUE(CCSVData::GetCSVField(line, text, i));
        maps.Add(key, UnitKeyOfTitle(title), text);
    }

    OfflineValue offlineSpeed;
    offlineSpeed.SetParameterItem(speed.get());
    CParamOfflineUtility::ReadParamValues(&offlineSpeed, maps.Values(), maps.UnitKeys());
    const struct {
        const char16_t* unit;
        double value;
    } expected[] = {{u"rpm", 1700.0}, {u"U/s", 28.3333}, {u"krpm", 1.7}};
    for (const auto& e : expected) {
        double physical = 0.0;
        offlineSpeed.GetDisplayValue(CString(e.unit), physical);
        EXPECT_DOUBLE_EQ(physical, e.value) << CString(e.unit).ToUtf8();
    }
    CString shown;
    // The text shown without naming a unit is "1700", the logged text of the item's first unit.
    offlineSpeed.GetDisplayValue(shown);
    EXPECT_EQ(shown, CString(u"1700"));
    EXPECT_EQ(offlineSpeed.GetUnitCount(), 3);
    EXPECT_EQ(offlineSpeed.GetParamVisible(), 1);

    OfflineValue offlineMode;
    offlineMode.SetParameterItem(mode.get());
    CParamOfflineUtility::ReadParamValues(&offlineMode, maps.Values(), maps.UnitKeys());
    // The OnOff item logged device value 1 under the unit "-". That column's text "1" is kept per
    // unit and is reachable through LookupValueText.
    EXPECT_EQ(offlineMode.GetDeviceValue(), 1);
    CString logged;
    EXPECT_TRUE(offlineMode.LookupValueText(u"-", logged));
    EXPECT_EQ(logged, CString(u"1"));
}

// A log written with fewer units than the model now has: the offline value keeps the
// logged units, the model's item keeps all of its own.
TEST(ParamOfflineUtility, ReadParamValuesKeepsTheModelsUnits) {
    // The log holds KRPM and rpm columns with texts, and a U/s column whose text is missing.
    const Item speed(u"Engine Speed", u"k1", kSpeedUnits);
    LogMaps maps;
    maps.Add(u"k1", u"KRPM", u"1.250");
    maps.Add(u"k1", u"rpm", u"1250");
    maps.AddWithoutText(u"k1", u"U/s");   // the line ends before this column

    OfflineValue value;
    value.SetParameterItem(speed.get());
    CParamOfflineUtility::ReadParamValues(&value, maps.Values(), maps.UnitKeys());
    CStringArray units;
    value.GetUnits(units);
    // The offline value keeps only units that have a logged text. It lists them in the item's own
    // order, rpm before krpm, although the log had KRPM first.
    ASSERT_EQ(units.GetSize(), 2);
    EXPECT_EQ(units[0], CString(u"rpm"));   // in the item's order, not the log's
    EXPECT_EQ(units[1], CString(u"krpm"));
    EXPECT_EQ(value.GetUnitCount(), 2);
    // Reading offline values leaves the model's item with all three of its formats.
    EXPECT_EQ(speed.get()->GetUnits().GetSize(), 3);
    double physical = 0.0;
    value.GetDisplayValue(CString(u"krpm"), physical);
    EXPECT_DOUBLE_EQ(physical, 1.25);
    // A unit that was not logged reads back as -1.0, the value this test expects for U/s.
    value.GetDisplayValue(CString(u"U/s"), physical);
    EXPECT_DOUBLE_EQ(physical, -1.0);
    EXPECT_EQ(value.GetParamVisible(), 1);
}

TEST(ParamOfflineUtility, ReadParamValuesWithoutMatchingColumns) {
    const Item speed(u"Engine Speed", u"k1", kSpeedUnits);
    struct Case {
        const char* name;
        std::vector<std::pair<const char16_t*, const char16_t*>> columns;   // (key, unit key)
        int visible;
        int unitCount;
    };
    // In the first case no column carries the item's key "k1", and the value keeps its defaults:
    // visible, with three units. In the second case columns for "k1" exist but none of their unit
    // keys matches. "RPM" differs from "rpm" only in case and still does not match, so the value
    // is hidden with no units. Neither case stores any value text.
    const Case cases[] = {
        {"no column for the key: untouched", {{u"k9", u"rpm"}}, 1, 3},
        {"columns of unknown units: hidden", {{u"k1", u"mph"}, {u"k1", u"RPM"}}, 0, 0},
    };
    for (const Case& c : cases) {
        LogMaps maps;
        for (const auto& [key, unitKey] : c.columns) maps.Add(key, unitKey, u"5");
        OfflineValue value;
        value.SetParameterItem(speed.get());
        CParamOfflineUtility::ReadParamValues(&value, maps.Values(), maps.UnitKeys());
        EXPECT_EQ(value.GetParamVisible(), c.visible) << c.name;
        EXPECT_EQ(value.GetUnitCount(), c.unitCount) << c.name;
        EXPECT_TRUE(value.GetValueTexts().IsEmpty()) << c.name;
        EXPECT_EQ(speed.get()->GetUnits().GetSize(), 3) << c.name;
    }
    LogMaps maps;
    // A null value must be accepted without touching the maps. The test only requires that this
    // call returns.
    CParamOfflineUtility::ReadParamValues(nullptr, maps.Values(), maps.UnitKeys());
}

}  // namespace
