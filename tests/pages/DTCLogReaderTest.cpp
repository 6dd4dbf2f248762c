// The DTC page's offline reader on small logs written here, read with the sample CN600
// model loaded offline: the layouts logs come in, logs that do not fit the model, and
// files that are no log at all.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/ParameterItem.h"
#include "pages/DTCPageSupport.h"
#include "support/CANModelSupport.h"
#include "support/TempFolder.h"
#include "support/Utf16LeBytes.h"
#include "values/OfflineParameterItemValue.h"

namespace dtcpagetest {
namespace {

// One log row: each field quoted and followed by a comma.
std::u16string Row(const std::vector<std::u16string>& fields) {
    std::u16string row;
    for (const std::u16string& field : fields) row += u"\"" + field + u"\",";
    return row;
}

// A log file's bytes: the mark, eight header rows, the title and key rows and the lines.
std::string LogBytes(const std::vector<std::u16string>& lines) {
    std::u16string text = Row({u"Model Name", u"CN600"}) + u"\n";
    for (int i = 1; i < 8; ++i) text += Row({u"Row"}) + u"\n";
    for (const std::u16string& line : lines) text += line + u"\n";
    return "\xFF\xFE" + Le(text);
}

const std::u16string kTitlesNow = Row({u"TimeStamp", u"DTCCode", u"DTCName", u"Lid", u"Description",
                                       u"Engine speed (rpm)", u"Coolant temperature (°C:<degC>)",
                                       u"Operating hours (h)"});
const std::u16string kKeysNow = Row({u"", u"", u"", u"", u"", u"CN_H_RPM", u"CN_H_ECT", u"CN_H_HRS"});

struct LogCase {
    const char* name;
    std::vector<std::u16string> lines;   // title row, key row, data lines
    std::vector<std::pair<int, int>> codes;
    std::vector<CString> dtcs;
    std::vector<std::vector<std::string>> texts;   // per record, its values' texts
};

void PrintTo(const LogCase& c, std::ostream* out) { *out << c.name; }

const LogCase kLogCases[] = {
    // The "Lid" column names the DTC; its code field is not used then.
    {"CurrentLayoutMatchesByLid",
     {kTitlesNow, kKeysNow,
      Row({u"10:11:12 123", u"old code", u"Rail pressure", u"DTC_1A327", u"", u"462", u"56", u"1234.0"})},
     {{2, 0}},
     {u"1A327"},
     {{"462", "56", "1234.0"}}},
    {"BeforeTheLidColumnMatchesByCode",
     {Row({u"TimeStamp", u"DTCCode", u"DTCName", u"Description", u"Engine speed (rpm)",
           u"Coolant temperature (°C:<degC>)", u"Operating hours (h)"}),
      Row({u"", u"", u"", u"", u"CN_H_RPM", u"CN_H_ECT", u"CN_H_HRS"}),
      Row({u"10:11:12 123", u"1A327", u"Rail pressure", u"", u"462", u"56", u"1234.0"})},
     {{2, 0}},
     {u"1A327"},
     {{"462", "56", "1234.0"}}},
    {"WithoutTimeStampEveryColumnMovesLeft",
     {Row({u"DTCCode", u"DTCName", u"Lid", u"Description", u"Engine speed (rpm)",
           u"Coolant temperature (°C:<degC>)", u"Operating hours (h)"}),
      Row({u"", u"", u"", u"", u"CN_H_RPM", u"CN_H_ECT", u"CN_H_HRS"}),
      Row({u"1A327", u"Rail pressure", u"DTC_1A327", u"", u"900", u"-10", u"0.5"})},
     {{2, 0}},
     {u"1A327"},
     {{"900", "-10", "0.5"}}},
    // Unknown DTCs are skipped; a DTC without freeze values has none.
    {"UnknownDTCSkippedAndDTCWithoutValues",
     {kTitlesNow, kKeysNow, Row({u"10:11:12 123", u"9Z999", u"Other ECU", u"DTC_9Z999", u"", u"1", u"2", u"3"}),
      Row({u"10:11:12 124", u"1A300", u"Coolant temperature sensor", u"DTC_1A300", u""})},
     {{2, 0}},
     {u"1A300"},
     {{}}},
    // A key the model does not know: code 5 once, the rest is still read.
    {"UnknownParameterWarnsOnce",
     {Row({u"TimeStamp", u"DTCCode", u"DTCName", u"Lid", u"Description", u"Engine speed (rpm)", u"Boost (kPa)",
           u"Coolant temperature (°C:<degC>)", u"Operating hours (h)"}),
      Row({u"", u"", u"", u"", u"", u"CN_H_RPM", u"CN_H_BOOST", u"CN_H_ECT", u"CN_H_HRS"}),
      Row({u"10:11:12 123", u"1A327", u"Rail pressure", u"DTC_1A327", u"", u"462", u"120", u"56", u"1234.0"}),
      Row({u"10:11:12 124", u"1A327", u"Rail pressure", u"DTC_1A327", u"", u"463", u"121", u"57", u"1234.5"})},
     {{5, 0}, {2, 0}},
     {u"1A327", u"1A327"},
     {{"462", "56", "1234.0"}, {"463", "57", "1234.5"}}},
    // A parameter the log lacks is hidden (and shows nothing).
    {"MissingParameterWarnsAndIsHidden",
     {Row({u"TimeStamp", u"DTCCode", u"DTCName", u"Lid", u"Description", u"Engine speed (rpm)",
           u"Coolant temperature (°C:<degC>)"}),
      Row({u"", u"", u"", u"", u"", u"CN_H_RPM", u"CN_H_ECT"}),
      Row({u"10:11:12 123", u"1A327", u"Rail pressure", u"DTC_1A327", u"", u"462", u"56"})},
     {{5, 0}, {2, 0}},
     {u"1A327"},
     {{"462", "56", ""}}},
    // Another unit key than the model's.
    {"OtherUnitWarns",
     {Row({u"TimeStamp", u"DTCCode", u"DTCName", u"Lid", u"Description", u"Engine speed (rpm)",
           u"Coolant temperature (°F:<degF>)", u"Operating hours (h)"}),
      kKeysNow, Row({u"10:11:12 123", u"1A327", u"Rail pressure", u"DTC_1A327", u"", u"462", u"133", u"1234.0"})},
     {{5, 0}, {2, 0}},
     {u"1A327"},
     {{"462", "", "1234.0"}}},
};

class DTCLogReaderTest : public ::testing::TestWithParam<LogCase> {
protected:
    void SetUp() override { m_page.SetModelParameter(m_model.get()); }

    std::string WriteLog(const std::vector<std::u16string>& lines) {
        const std::string path = m_folder.File("log.csv");
        TempFolder::Write(path, LogBytes(lines));
        return path;
    }

    cantest::SampleModel m_model{/*offline=*/true};
    CDTCPageLogic m_page;
    TempFolder m_folder;
};

TEST_P(DTCLogReaderTest, ReadsTheRecordsOfTheLog) {
    const LogCase& c = GetParam();
    Reports reports;
    m_page.ReadDTCLogItems(&Reports::Callback, &reports, CString::FromUtf8(WriteLog(c.lines)));

    EXPECT_EQ(reports.codes, c.codes);
    ASSERT_EQ(reports.DTCCodes(), c.dtcs);
    for (size_t i = 0; i < c.texts.size(); ++i) EXPECT_EQ(Texts(*reports.records[i]), c.texts[i]) << i;
}

INSTANTIATE_TEST_SUITE_P(Layouts, DTCLogReaderTest, ::testing::ValuesIn(kLogCases),
                         [](const ::testing::TestParamInfo<LogCase>& test) { return std::string(test.param.name); });

// Files that give no records still end with the end code.
TEST_F(DTCLogReaderTest, NoLogGivesOnlyTheEndCode) {
    const std::string headerOnly = WriteLog({kTitlesNow});
    for (const CString& file : {CString(), CString::FromUtf8(m_folder.File("missing.csv")),
                                CString::FromUtf8(headerOnly)}) {
        Reports reports;
        m_page.ReadDTCLogItems(&Reports::Callback, &reports, file);
        EXPECT_EQ(reports.codes, (std::vector<std::pair<int, int>>{{2, 0}})) << file.ToUtf8();
        EXPECT_TRUE(reports.records.empty());
    }
}

// Without a callback the records would have no owner: nothing is read, and the next
// reading is not disturbed.
TEST_F(DTCLogReaderTest, NullCallbackReadsNothing) {
    const CString file = CString::FromUtf8(WriteLog(kLogCases[0].lines));
    m_page.ReadDTCLogItems(nullptr, nullptr, file);
    Reports reports;
    m_page.ReadDTCLogItems(&Reports::Callback, &reports, file);
    EXPECT_EQ(reports.DTCCodes(), kLogCases[0].dtcs);
}

// A log with fewer units than the model keeps the reduction in its values: the model's
// parameter item, which live pages share, keeps every unit.
TEST(DTCLogReaderUnits, LogWithFewerUnitsLeavesTheModelsUnitsAlone) {
    TempFolder folder;
    std::string model = commtest::ReadFile(cantest::kSampleCANModel);
    const std::string degC = R"(<Format Unit="°C" UnitKey="degC" Lid="U_DEGC" Formula="DATA-40" DecimalPlaces="0"/>)";
    const size_t at = model.find(degC, model.find("CN_H_ECT"));
    ASSERT_NE(at, std::string::npos);
    model.insert(at + degC.size(),
                 R"(<Format Unit="°F" UnitKey="degF" Lid="U_DEGF" Formula="(DATA-40)*1.8+32" DecimalPlaces="0"/>)");
    TempFolder::Write(folder.File("CN600.xml"), model);
    cantest::SampleModel offline(/*offline=*/true, folder.File("CN600.xml"));
    CDTCPageLogic page;
    page.SetModelParameter(offline.get());
    TempFolder::Write(folder.File("log.csv"),
                      LogBytes({Row({u"TimeStamp", u"DTCCode", u"DTCName", u"Lid", u"Description", u"Engine speed (rpm)",
                                     u"Coolant temperature (°F:<degF>)", u"Operating hours (h)"}),
                                kKeysNow,
                                Row({u"10:11:12 123", u"1A327", u"Rail pressure", u"DTC_1A327", u"", u"462", u"133",
                                     u"1234.0"})}));

    Reports reports;
    page.ReadDTCLogItems(&Reports::Callback, &reports, CString::FromUtf8(folder.File("log.csv")));

    ASSERT_EQ(reports.records.size(), 1u);
    auto* pCoolant = static_cast<COfflineParameterItemValue<CParameterItemValue>*>(reports.records[0]->m_arrValues[1]);
    CStringArray units;
    pCoolant->GetUnits(units);
    ASSERT_EQ(units.GetSize(), 1);
    EXPECT_EQ(units[0].ToUtf8(), "°F");
    EXPECT_EQ(Text(pCoolant), "133");
    EXPECT_EQ(pCoolant->GetParameterItem()->GetUnits().GetSize(), 2) << "the model's item keeps both units";
}

}  // namespace
}  // namespace dtcpagetest
