// The data-list page end to end on every protocol with a data-list handler: the sample
// products behind the simulator's interface on a pseudo-terminal, started up as the host
// does. Values come from literal answers on the wire through the model's formulas.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/LogicalManager.h"
#include "model/ParameterItem.h"
#include "pages/DataListPageSupport.h"
#include "pages/InitialSettingsPageLogic.h"
#include "pages/SimpleDiagnosisPageLogic.h"
#include "session/SessionState.h"
#include "sim/CanEcu.h"
#include "sim/LengthFramedEcu.h"
#include "sim/SerialLineEcu.h"
#include "support/WaitUntil.h"

namespace datalisttest {
namespace {

using ecusim::Bytes;

// Broadcasts of identifier 0x18F: engine speed (16 bits from byte 0) and coolant
// temperature (byte 2).
const Bytes kCANSpeed400Coolant50{0x01, 0x01, 0x8F, 0x06, 0x40, 0x5A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x92, 0x04};
const Bytes kCANSpeed205Coolant42{0x01, 0x01, 0x8F, 0x03, 0x34, 0x52, 0x00, 0x00, 0x00, 0x00, 0x00, 0xEB, 0x04};

struct LiveCase {
    const char* name;
    const char* product;
    const char* scenario;
    // Puts the first state on the wire (CAN: a broadcast) or nothing (the scenario's).
    std::function<void(ecusim::Ecu&)> first;
    std::vector<std::string> before;   // texts of the first table
    std::function<void(ecusim::Ecu&)> change;
    std::vector<std::string> after;
    Bytes request;                     // asked once per refresh (empty: broadcast)
};

void PrintTo(const LiveCase& c, std::ostream* out) { *out << c.name; }

const LiveCase kLiveCases[] = {
    {"CAN", "CN600", "default.scenario",
     [](ecusim::Ecu& ecu) { dynamic_cast<ecusim::CanEcu&>(ecu).SetBroadcasts({kCANSpeed400Coolant50}, 20); },
     {"400", "50"},
     [](ecusim::Ecu& ecu) { dynamic_cast<ecusim::CanEcu&>(ecu).SetBroadcasts({kCANSpeed205Coolant42}, 20); },
     {"205", "42"},
     {}},
    // Block P/10: 0334 speed, 7A coolant (82 °C); block P/11: throttle 33, state 02.
    {"SerialLine", "SL200", "sl200.scenario", nullptr,
     {"820", "82", "20.0", "Running"},
     [](ecusim::Ecu& ecu) { dynamic_cast<ecusim::SerialLineEcu&>(ecu).SetBlockText('P', "10", 5, "5A"); },
     {"820", "50", "20.0", "Running"},
     SerialFrame("CP100012")},
    {"LengthFramed", "LF400", "lf400.scenario", nullptr,
     {"800", "82", "101", "2468.0"},
     [](ecusim::Ecu& ecu) { dynamic_cast<ecusim::LengthFramedEcu&>(ecu).SetBlock(0x21, 0x05, {0x5A}); },
     {"800", "50", "101", "2468.0"},
     {0x70, 0x05, 0x21, 0x05, 0x65}},
};

class DataListLiveTest : public DataListPageTest, public ::testing::WithParamInterface<LiveCase> {
protected:
    void SetUp() override {
        DataListPageTest::SetUp();
        const LiveCase& c = GetParam();
        InstallSample(c.product);
        PlugIn(SampleScenario(c.scenario));
        StartUp();
        if (c.first) c.first(m_sim->GetEcu());
    }
    CDataListPageLogic& Page() { return *Manager()->GetDataListPageLogic(); }

    // Reads the table; on CAN until the broadcast the test set has arrived.
    std::vector<std::string> ReadUntil(Table& table, const std::vector<std::string>& expected) {
        if (GetParam().request.empty()) {
            testsupport::WaitUntil([&] { return Page().ReadTables(&table, 0) == 1 && Texts(table) == expected; });
        } else {
            EXPECT_EQ(Page().ReadTables(&table, 0), 1);
        }
        return Texts(table);
    }
};

// Each refresh shows what the ECU says then, also where the handler keeps answers.
TEST_P(DataListLiveTest, EachRefreshShowsTheValuesTheECUHasThen) {
    const LiveCase& c = GetParam();
    Tables tables = TablesOf(Page());
    ASSERT_GE(tables.list.size(), 1u);

    EXPECT_EQ(ReadUntil(tables[0], c.before), c.before);
    EXPECT_EQ(Manager()->GetErrorCode(), 0);
    c.change(m_sim->GetEcu());
    EXPECT_EQ(ReadUntil(tables[0], c.after), c.after);
    EXPECT_EQ(Manager()->GetErrorCode(), 0);
    EXPECT_EQ(Manager()->GetCommunicationBusy(), 0);
    if (!c.request.empty()) {
        EXPECT_EQ(CountRequests(c.request), 2u) << ecusim::ToHex(c.request);
    }
    EXPECT_TRUE(FilesIn(LogFolder("Data List")).empty()) << "no log was open";
}

// A log holds a time-stamp row per refresh and a row per unit of each value; it reads back
// with the same values.
TEST_P(DataListLiveTest, LoggedRefreshesReadBackTheSame) {
    const LiveCase& c = GetParam();
    CDataListPageLogic& page = Page();
    Tables tables = TablesOf(page);
    ReadUntil(tables[0], c.before);

    page.StartLog(CDataListPageLogic::DATALIST_TAB_NAME);
    ASSERT_NE(page.GetLogWriter(), nullptr);
    ASSERT_EQ(page.ReadTables(&tables[0], 0), 1);
    c.change(m_sim->GetEcu());
    ReadUntil(tables[0], c.after);
    page.EndLog();
    EXPECT_EQ(page.GetLogWriter(), nullptr);
    const CString log = page.GetLogFilePath();

    const auto rows = LogRows(log.ToUtf8());
    size_t nUnitRows = 0;
    for (void* pValue : tables[0].m_arrValues)
        nUnitRows += std::max(1, static_cast<CParameterItemValue*>(pValue)->GetParameterItem()->GetUnits().GetSize());
    ASSERT_GE(rows.size(), 2 * (1 + nUnitRows));
    const auto& lastRefresh = *(rows.end() - static_cast<long>(1 + nUnitRows));
    ASSERT_EQ(lastRefresh.size(), 2u);
    EXPECT_EQ(lastRefresh[0].rfind("TimeStamp : ", 0), 0u) << lastRefresh[0];
    EXPECT_EQ(lastRefresh[1], "Engine");

    CPtrArray offline;
    CPtrArray samples;
    ASSERT_EQ(page.ReadDataListLog(offline, samples, log), 1);
    Tables read;
    read.Take(offline);
    for (void* pSample : samples) {
        delete static_cast<CArray<double, double>*>(pSample);
    }
    EXPECT_GE(samples.GetSize(), 2);
    ASSERT_GE(read.list.size(), 1u);
    EXPECT_EQ(Texts(read[0]), c.after);
}

INSTANTIATE_TEST_SUITE_P(Protocols, DataListLiveTest, ::testing::ValuesIn(kLiveCases),
                         [](const ::testing::TestParamInfo<LiveCase>& param) { return std::string(param.param.name); });

class DataListSerialTest : public DataListPageTest {
protected:
    void SetUp() override {
        DataListPageTest::SetUp();
        InstallSample("SL200");
        PlugIn(SampleScenario("sl200.scenario"));
        StartUp();
    }
    CDataListPageLogic& Page() { return *Manager()->GetDataListPageLogic(); }
};

// A parameter with two units logs two rows per refresh, in the item's unit order, each
// with the unit's key.
TEST_F(DataListSerialTest, TwoUnitsGiveTwoRowsInUnitOrder) {
    CDataListPageLogic& page = Page();
    Tables tables = TablesOf(page);
    page.StartLog(CDataListPageLogic::DATALIST_TAB_NAME);
    ASSERT_EQ(page.ReadTables(&tables[0], 0), 1);
    page.EndLog();

    const auto rows = LogRows(page.GetLogFilePath().ToUtf8());
    ASSERT_GE(rows.size(), 4u);
    EXPECT_EQ(rows[1], (std::vector<std::string>{"Engine speed", "820", "rpm", "SL_RPM"}));
    EXPECT_EQ(rows[2], (std::vector<std::string>{"Coolant temperature", "82", "°C:<degC>", "SL_ECT"}));
    EXPECT_EQ(rows[3], (std::vector<std::string>{"Coolant temperature", "180", "°F:<degF>", "SL_ECT"}));

    // The host's wide-character path, also beyond 16 bits.
    const std::string folder = LogFolder("Data List").string();   // plain ASCII
    std::filesystem::copy_file(page.GetLogFilePath().ToUtf8(), folder + "/log \xF0\x9F\x9A\x9C.csv");
    const std::wstring wide = std::wstring(folder.begin(), folder.end()) + L"/log \U0001F69C.csv";
    CPtrArray offline;
    CPtrArray samples;
    ASSERT_EQ(page.ReadDataListLog(offline, samples, wide.c_str()), 1);
    Tables read;
    read.Take(offline);
    ASSERT_EQ(samples.GetSize(), 1);
    delete static_cast<CArray<double, double>*>(samples[0]);
    EXPECT_EQ(Texts(read[0])[1], "82");
}

// A text value (the controller's software version) is logged as its text, not as the
// number behind it, and reads back the same, a quote and a comma in it included.
TEST_F(DataListSerialTest, TextValueIsLoggedAsItsText) {
    dynamic_cast<ecusim::SerialLineEcu&>(m_sim->GetEcu()).SetBlockText('P', "20", 3, "\",");
    CDataListPageLogic& page = Page();
    Tables tables = TablesOf(page);
    ASSERT_GE(tables.list.size(), 2u);
    page.StartLog(CDataListPageLogic::DATALIST_TAB_NAME);
    ASSERT_EQ(page.ReadTables(&tables[1], 0), 1);
    page.EndLog();
    const std::vector<std::string> live = Texts(tables[1]);
    ASSERT_FALSE(live.empty());
    EXPECT_EQ(live.back(), "01\",0304");

    const auto rows = LogRows(page.GetLogFilePath().ToUtf8());
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back(), (std::vector<std::string>{"GCU SOFTWARE VERSION", "01\",0304", "", "SL_VER"}));

    CPtrArray offline;
    CPtrArray samples;
    ASSERT_EQ(page.ReadDataListLog(offline, samples, page.GetLogFilePath()), 1);
    Tables read;
    read.Take(offline);
    for (void* pSample : samples) delete static_cast<CArray<double, double>*>(pSample);
    ASSERT_GE(read.list.size(), 2u);
    EXPECT_EQ(Texts(read[1]), live);
}

// A refresh whose first block is refused after a good one: every row is unread (no value,
// never the last refresh's), the error code says refused, and the log has the refresh with
// empty value cells marked "not read"; the log's reader gives NaN for them in the sample
// and unread values, not the earlier refresh's.
TEST_F(DataListSerialTest, ARefusedRefreshLeavesItsRowsUnreadOnScreenAndInTheLog) {
    CDataListPageLogic& page = Page();
    Tables tables = TablesOf(page);
    page.StartLog(CDataListPageLogic::DATALIST_TAB_NAME);
    ASSERT_EQ(page.ReadTables(&tables[0], 0), 1);
    ASSERT_EQ(Texts(tables[0]).front(), "820");

    ecusim::Fault refusal;
    refusal.kind = ecusim::FaultKind::Refuse;
    refusal.match = ecusim::BytePattern("01 43 50 31 30");   // block P10: every row of the table
    m_sim->AddFault(refusal);
    page.ReadTables(&tables[0], 0);
    page.EndLog();

    EXPECT_EQ(Manager()->GetErrorCode(), 7);
    const size_t nRows = static_cast<size_t>(tables[0].m_arrValues.GetSize());
    EXPECT_EQ(CDataListPageLogic::CountUnread(tables[0], 0), static_cast<int>(nRows));
    EXPECT_EQ(Texts(tables[0]), std::vector<std::string>(nRows, "\u2014"));

    const auto rows = LogRows(page.GetLogFilePath().ToUtf8());
    // The last refresh: its time-stamp row, then a row per unit of each value (°C and °F).
    const size_t nUnitRows = nRows + 1;
    ASSERT_GE(rows.size(), 2 * (1 + nUnitRows));
    const auto& stamp = *(rows.end() - static_cast<long>(1 + nUnitRows));
    EXPECT_EQ(stamp, (std::vector<std::string>{stamp[0], "Engine"}));
    for (auto row = rows.end() - static_cast<long>(nUnitRows); row != rows.end(); ++row) {
        ASSERT_EQ(row->size(), 5u);
        EXPECT_EQ((*row)[1], "") << (*row)[0];
        EXPECT_EQ((*row)[4], "not read") << (*row)[0];
    }

    CPtrArray offline;
    CPtrArray samples;
    ASSERT_EQ(page.ReadDataListLog(offline, samples, page.GetLogFilePath()), 1);
    Tables read;
    read.Take(offline);
    ASSERT_EQ(samples.GetSize(), 2);
    const auto* pLast = static_cast<CArray<double, double>*>(samples[1]);
    EXPECT_TRUE(std::isnan((*pLast)[0]));
    EXPECT_FALSE(std::isnan((*static_cast<CArray<double, double>*>(samples[0]))[0]));
    for (void* pSample : samples) delete static_cast<CArray<double, double>*>(pSample);
    EXPECT_EQ(Texts(read[0]), std::vector<std::string>(nRows, "\u2014"));
}

// The tables of one refresh share the blocks asked for in it; nothing outlives the refresh:
// the next one asks again and shows the ECU's new value, and a table read a second time
// within a refresh asks again too.
TEST_F(DataListSerialTest, TablesOfARefreshShareItsBlocksAndOnlyThose) {
    const ecusim::BytePattern engineBlock("01 43 50 31 30");
    const auto blockRequests = [&] {
        const std::vector<Bytes> requests = m_sim->Requests();
        return std::count_if(requests.begin(), requests.end(),
                             [&](const Bytes& request) { return engineBlock.Matches(request); });
    };
    CDataListPageLogic& page = Page();
    Tables tables = TablesOf(page);
    ASSERT_EQ(tables.list.size(), 2u);
    const auto refresh = [&] {
        page.BeginRefresh();
        EXPECT_EQ(page.ReadTables(&tables[0], 0), 1);
        EXPECT_EQ(page.ReadTables(&tables[1], 0), 1);
    };
    const long nBefore = blockRequests();
    refresh();
    EXPECT_EQ(blockRequests() - nBefore, 1);
    EXPECT_EQ(Texts(tables[0])[1], "82");

    dynamic_cast<ecusim::SerialLineEcu&>(m_sim->GetEcu()).SetBlockText('P', "10", 5, "5A");
    refresh();
    EXPECT_EQ(blockRequests() - nBefore, 2);
    EXPECT_EQ(Texts(tables[0])[1], "50");

    dynamic_cast<ecusim::SerialLineEcu&>(m_sim->GetEcu()).SetBlockText('P', "10", 5, "64");
    EXPECT_EQ(page.ReadTables(&tables[0], 0), 1);
    EXPECT_EQ(blockRequests() - nBefore, 3);
    EXPECT_EQ(Texts(tables[0])[1], "60");
}

// After EndLog nothing more reaches the log; a second StartLog keeps the first log whole;
// an unknown kind opens nothing and leaves the last log alone.
TEST_F(DataListSerialTest, LogsAreClosedKeptAndNeverReplaced) {
    CDataListPageLogic& page = Page();
    Tables tables = TablesOf(page);

    page.StartLog(CDataListPageLogic::DATALIST_TAB_NAME);
    ASSERT_EQ(page.ReadTables(&tables[0], 0), 1);
    const CString first = page.GetLogFilePath();
    page.StartLog(CDataListPageLogic::DATALIST_TAB_NAME);   // closes the first
    const CString second = page.GetLogFilePath();
    ASSERT_NE(first, second);
    ASSERT_EQ(page.ReadTables(&tables[1], 0), 1);
    page.EndLog();
    const auto firstRows = LogRows(first.ToUtf8());
    const auto secondRows = LogRows(second.ToUtf8());
    ASSERT_FALSE(firstRows.empty());
    EXPECT_EQ(firstRows[0][1], "Engine");
    ASSERT_FALSE(secondRows.empty());
    EXPECT_EQ(secondRows[0][1], "Electrical");

    ASSERT_EQ(page.ReadTables(&tables[0], 0), 1);   // after EndLog
    page.StartLog(u"SOMETHING ELSE");
    EXPECT_EQ(page.GetLogWriter(), nullptr);
    EXPECT_TRUE(page.GetLogFilePath().IsEmpty());
    ASSERT_EQ(page.ReadTables(&tables[0], 0), 1);
    EXPECT_EQ(LogRows(second.ToUtf8()), secondRows);
    EXPECT_EQ(LogRows(first.ToUtf8()), firstRows);
    EXPECT_EQ(FilesIn(LogFolder("Data List")).size(), 2u);
}

class CachedHandlerPage : public CDataListPageLogic {
public:
    using CDataListPageLogic::GetDataListHandler;
};

TEST_F(DataListSerialTest, TheHandlerIsKeptUntilTheCacheIsCleared) {
    CachedHandlerPage page;
    CDataListDataHandler* pFirst = page.GetDataListHandler();
    ASSERT_NE(pFirst, nullptr);
    EXPECT_EQ(page.GetDataListHandler(), pFirst);
    page.ClearDataListCache();
    // A new handler (the allocator may hand out the same address: the cache must be
    // filled again, which a second clear would show as well).
    EXPECT_NE(page.GetDataListHandler(), nullptr);
}

// The simple diagnosis on the serial line: its log with the host's information rows reads
// back with those texts and the logged values; the model keeps its units.
TEST_F(DataListSerialTest, SimpleDiagnosisLogReadsBack) {
    CSimpleDiagnosisPageLogic& page = *Manager()->GetSimpleDiagnosisPageLogic();
    Tables tables = TablesOf(page);
    ASSERT_EQ(tables.list.size(), 1u);
    page.StartLog(CDataListPageLogic::SIMPLEDIAGNOSIS_TAB_NAME);
    CCSVWriter* writer = page.GetLogWriter();
    ASSERT_NE(writer, nullptr);
    for (int i = 0; i < CSimpleDiagnosisPageLogic::INFO_ROWS; ++i) {
        writer->AddColumn(CString(u"Label"));
        if (i % 2 == 0) writer->AddColumn(CString(u"Text ") + CString(static_cast<char16_t>(u'0' + i)));
        writer->NextRow();
    }
    for (const char16_t* title : {u"Name", u"Value", u"Unit", u"Key"}) writer->AddColumn(CString(title));
    writer->NextRow();
    ASSERT_EQ(page.ReadTables(&tables[0], 0), 1);
    page.EndLog();
    EXPECT_EQ(Texts(tables[0]), (std::vector<std::string>{"820", "82", "13.8"}));

    CStringArray info;
    CPtrArray offline;
    ASSERT_EQ(page.ReadSimpleDiagnosisLog(info, offline, page.GetLogFilePath()), 1);
    Tables read;
    read.Take(offline);
    ASSERT_EQ(info.GetSize(), CSimpleDiagnosisPageLogic::INFO_ROWS);
    EXPECT_EQ(info[0], u"Text 0");
    EXPECT_EQ(info[1], u"") << "a row without a second field";
    ASSERT_EQ(read.list.size(), 1u);
    EXPECT_EQ(Texts(read[0]), (std::vector<std::string>{"820", "82", "13.8"}));
    EXPECT_EQ(InUnit(read[0], 1, u"°F"), 180.0);
    EXPECT_EQ(static_cast<CParameterItemValue*>(tables[0].m_arrValues[1])->GetParameterItem()->GetUnits().GetSize(), 2);

    CStringArray none;
    CPtrArray noTables;
    EXPECT_EQ(page.ReadSimpleDiagnosisLog(none, noTables, CString()), 0);
    EXPECT_EQ(page.ReadSimpleDiagnosisLog(none, noTables, CString(u"/nonexistent/log.csv")), 0);
}

// Protocols and pages without a handler read nothing and say so.
TEST_F(DataListPageTest, PagesWithoutAHandlerFailCleanly) {
    InstallSample("LF400");
    PlugIn(SampleScenario("lf400.scenario"));
    StartUp();
    Manager()->SetTargetProtocol(0);   // a protocol no family serves
    CSimpleDiagnosisPageLogic& simple = *Manager()->GetSimpleDiagnosisPageLogic();
    Tables tables = TablesOf(simple);
    ASSERT_EQ(tables.list.size(), 1u);
    EXPECT_EQ(simple.ReadTables(&tables[0], 0), 0);
    EXPECT_EQ(Manager()->GetErrorCode(), CSessionState::ERROR_NO_PROTOCOL);
    EXPECT_EQ(Manager()->GetCommunicationBusy(), 0);

    CInitialSettingsPageLogic& settings = *Manager()->GetInitialSettingsPageLogic();
    settings.BeginInitSettingRead();
    EXPECT_EQ(Manager()->GetErrorCode(), CSessionState::ERROR_NO_PROTOCOL);
    EXPECT_EQ(settings.GetProgressRange(), 0);
}

// The length-framed ECM reset sends the history list's second clear command (CC 18, bit 1)
// and waits while the ECU is busy.
TEST_F(DataListPageTest, ECMResetOnTheLengthFramedProtocol) {
    InstallSample("LF400");
    PlugIn(SampleScenario("lf400.scenario"));
    StartUp();
    EXPECT_EQ(Manager()->GetDataListPageLogic()->ECMReset(), 1);
    EXPECT_EQ(Manager()->GetErrorCode(), 0);
    EXPECT_EQ(CountRequests({0x70, 0x05, 0x18, 0x02, 0x71}), 3u) << "busy twice, then done";
    EXPECT_EQ(dynamic_cast<ecusim::LengthFramedEcu&>(m_sim->GetEcu()).ClearsDone(), 1);
}

TEST_F(DataListPageTest, ECMResetWhereTheProtocolHasNone) {
    InstallSample("SL200");
    PlugIn(SampleScenario("sl200.scenario"));
    StartUp();
    const size_t nRequests = m_sim->Requests().size();
    EXPECT_EQ(Manager()->GetDataListPageLogic()->ECMReset(), 0);
    EXPECT_EQ(Manager()->GetErrorCode(), CSessionState::ERROR_NO_PROTOCOL);
    EXPECT_EQ(m_sim->Requests().size(), nRequests);
}

// The CAN initial settings: one request per page the table needs, then the table's values.
TEST_F(DataListPageTest, InitialSettingsOnCAN) {
    InstallSample("CN600");
    PlugIn(SampleScenario("default.scenario"));
    StartUp();
    CInitialSettingsPageLogic& page = *Manager()->GetInitialSettingsPageLogic();
    std::vector<std::pair<int, int>> codes;
    SUpdateCB callback{[](int nCode, void* pData, void* pContext) {
                           static_cast<std::vector<std::pair<int, int>>*>(pContext)->push_back(
                               {nCode, CPageProgress::CountOf(pData)});
                       },
                       &codes};
    page.SetUpdateCB(&callback);
    EXPECT_EQ(page.GetProgressRange(), 2);
    page.BeginInitSettingRead();
    EXPECT_EQ(Manager()->GetErrorCode(), 0);
    EXPECT_EQ(codes, (std::vector<std::pair<int, int>>{{5, 2}}));
    EXPECT_EQ(CountRequests({0x01, 0x07, 0xC0, 0x04, 0x00, 0x01, 0x00, 0xD0, 0x21, 0x00, 0x00, 0x33, 0x04}), 1u);
    EXPECT_EQ(CountRequests({0x01, 0x07, 0xC0, 0x04, 0x00, 0x02, 0x00, 0xD0, 0x21, 0x00, 0x00, 0x30, 0x04}), 1u);

    Tables tables = TablesOf(page);
    ASSERT_EQ(tables.list.size(), 1u);
    ASSERT_EQ(page.ReadTables(&tables[0], 0), 1);
    EXPECT_EQ(Texts(tables[0])[0], "800");
    // The serial number has no format (no formula, no unit): its raw value is what counts.
    EXPECT_EQ(static_cast<CParameterItemValue*>(tables[0].m_arrValues[1])->GetDeviceValue(), 6001234);
}

}  // namespace
}  // namespace datalisttest
