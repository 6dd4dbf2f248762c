// The history pages with handlers that answer as a test needs: the sample LF400 started up
// against the simulator, then the target protocol switched to a family of this test, whose
// handlers hand over the records (and results) each case sets.
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pages/HistoryPageSupport.h"
#include "protocols/ProtocolFamily.h"
#include "session/SessionState.h"
#include "files/CSVWriter.h"
#include "support/TempFolder.h"

namespace historypagetest {
namespace {

constexpr int kTestProtocol = 7;

// What the handlers of the test family answer, and what became of them.
struct SScript {
    std::vector<std::pair<CString, std::vector<UINT>>> records;
    int nReadResult = -2;    // -2: the number of records
    int nClearResult = 1;
    int nClears = 0;
    int nLiveSnapshotRecords = 0;
};
SScript g_script;

class CScriptedDTCHandler : public CDTCDataHandler {
public:
    int ReadHistory(CPtrArray& records) override {
        for (const auto& [code, values] : g_script.records) {
            auto* pRecord = new SHistoryRecord;
            pRecord->strCode = code;
            for (UINT value : values) pRecord->arrValues.Add(value);
            records.Add(pRecord);
        }
        return g_script.nReadResult == -2 ? records.GetSize() : g_script.nReadResult;
    }
    int FillDTCNameMap(CMapStringToString& map) override {
        map.SetAt(u"12-3", u"Low oil pressure");
        map.SetAt(u"15-1", u"Coolant sensor");
        return map.GetCount();
    }
    int ClearHistory() override {
        ++g_script.nClears;
        return g_script.nClearResult;
    }
    bool CanClearHistory() const override { return true; }
};

// Records that count themselves, so a test sees whether the page released them.
struct SCountedRecord : CDriveRecorderDataHandler::SDriveRecorderRecord {
    SCountedRecord() { ++g_script.nLiveSnapshotRecords; }
    ~SCountedRecord() { --g_script.nLiveSnapshotRecords; }
};

class CScriptedDriveRecorderHandler : public CDriveRecorderDataHandler {
public:
    int ReadDriveRecorder(CDriveRecorderItemValueArray& records) override {
        for (const auto& [code, values] : g_script.records) {
            auto* pRecord = new SCountedRecord;
            pRecord->strCode = code;
            for (UINT value : values) pRecord->arrValues.Add(value);
            records.Add(pRecord);
        }
        return g_script.nReadResult == -2 ? records.GetSize() : g_script.nReadResult;
    }
    int GetRecordCount() override { return static_cast<int>(g_script.records.size()); }
    int FillDTCNameMap(CMapStringToString& map) override {
        map.SetAt(u"12-3", u"Low oil pressure");
        return map.GetCount();
    }
};

const bool g_bRegistered = CProtocolFamilyTable::Register({
    .nProtocol = kTestProtocol,
    .pfnCreateIdentificationReader = nullptr,
    .pfnCreateDataHandler = nullptr,
    .pfnCreateDTCDataHandler = []() -> CDTCDataHandler* { return new CScriptedDTCHandler; },
    .pfnCreateDriveRecorderDataHandler = []() -> CDriveRecorderDataHandler* {
        return new CScriptedDriveRecorderHandler;
    },
});

// A log as the pages write it: eight header rows, then the rows given.
CString WriteLog(const std::filesystem::path& path, const std::vector<std::vector<std::string>>& rows) {
    CCSVWriter writer;
    const CString file = CString::FromUtf8(path.string());
    EXPECT_TRUE(writer.CreateCSV(file));
    for (int i = 0; i < 8; ++i) {
        writer.AddColumn(CString(u"::"));
        writer.NextRow();
    }
    for (const auto& row : rows) {
        for (const std::string& field : row) writer.AddColumn(CString::FromUtf8(field));
        writer.NextRow();
    }
    writer.CloseCSV();
    return file;
}

class HistoryPageHandlerTest : public HistoryPageTest {
protected:
    void SetUp() override {
        HistoryPageTest::SetUp();
        ASSERT_TRUE(g_bRegistered);
        g_script = SScript();
        InstallSample("LF400");
        PlugIn(SampleScenario("lf400.scenario"));
        StartUp();
        CSessionState::Get().SetTargetProtocol(kTestProtocol);
    }
    CAllHistoryPageLogic* History() { return Manager()->GetAllHistoryPageLogic(); }
    CDriveRecorderPageLogic* Snapshot() { return Manager()->GetDriveRecorderPageLogic(); }
};

// A record with one value too few: reported with status -1 and hidden values, logged with
// empty cells, and the debug output names its index, the expected and the received count.
TEST_F(HistoryPageHandlerTest, RecordWithTooFewValuesIsReportedWithStatusMinusOne) {
    g_script.records = {{u"15-1", {0x0E10, 0x6E}}, {u"12-3", {0x1CE8}}};

    HistoryReports reports;
    testing::internal::CaptureStderr();
    History()->ReadAllHistory(&HistoryReports::Callback, &reports);
    const std::string debug = testing::internal::GetCapturedStderr();

    ASSERT_EQ(reports.records.size(), 2u);
    EXPECT_EQ(reports.records[0]->m_nStatus, 0);
    EXPECT_EQ(reports.records[1]->m_nStatus, -1);
    ASSERT_EQ(reports.records[1]->m_arrValues.GetSize(), 2);
    for (void* pValue : reports.records[1]->m_arrValues)
        EXPECT_FALSE(static_cast<CParameterItemValue*>(pValue)->GetParamVisible());
    EXPECT_NE(debug.find("Skipping History 1 because parameter count not equal\nExpected: 2, Received: 1\n"),
              std::string::npos)
        << debug;

    const auto rows = dtcpagetest::LogRows(History()->GetLastLogFile().ToUtf8());
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(rows[3].begin() + 1, rows[3].end()),
              (std::vector<std::string>{"12-3", "Low oil pressure", "", ""}));
}

// Records of DTCs the model does not know are not shown; the first record shown names
// the latest DTC.
TEST_F(HistoryPageHandlerTest, UnknownDTCIsDroppedFromTheReadButKeptInTheBackup) {
    g_script.records = {{u"99-9", {1, 2}}, {u"12-3", {0x1CE8, 0x88}}};

    HistoryReports reports;
    History()->ReadAllHistory(&HistoryReports::Callback, &reports);
    EXPECT_EQ(reports.Codes(), (std::vector<CString>{u"12-3"}));
    EXPECT_EQ(Manager()->GetLatestDTCNum(), CString(u"Low oil pressure - 12-3"));
    EXPECT_EQ(dtcpagetest::LogRows(History()->GetLastLogFile().ToUtf8()).size(), 3u);

    ASSERT_EQ(History()->ClearHistory(), 1);
    const auto backup = dtcpagetest::LogRows(History()->GetLastLogFile().ToUtf8());
    ASSERT_EQ(backup.size(), 4u);
    EXPECT_EQ(backup[2][1], "99-9");
}

struct ClearCase {
    const char* name;
    int nReadResult;
    int nClearResult;
    bool bLogFolderBlocked;
    int nExpectedClears;
};

void PrintTo(const ClearCase& c, std::ostream* out) { *out << c.name; }

class HistoryClearResultTest : public HistoryPageHandlerTest, public ::testing::WithParamInterface<ClearCase> {};

const ClearCase kClearCases[] = {
    // Only 1 is the ECU's confirmation.
    {"HandlerMinusOneIsFailure", -2, -1, false, 1},
    {"HandlerTwoIsFailure", -2, 2, false, 1},
    // No clear after a failed read, nor without a backup of the records.
    {"FailedReadClearsNothing", -1, 1, false, 0},
    {"BackupThatCannotBeWrittenClearsNothing", -2, 1, true, 0},
};

TEST_P(HistoryClearResultTest, ClearSucceedsOnlyOnConfirmationAfterABackup) {
    const ClearCase& c = GetParam();
    g_script.records = {{u"12-3", {0x1CE8, 0x88}}};
    g_script.nReadResult = c.nReadResult;
    g_script.nClearResult = c.nClearResult;
    if (c.bLogFolderBlocked) {
        // A file where the log folder should be.
        const std::filesystem::path folder = HistoryLogFolder();
        std::filesystem::create_directories(folder.parent_path());
        std::ofstream(folder) << "not a folder";
    }

    EXPECT_EQ(History()->ClearHistory(), 0);

    EXPECT_EQ(g_script.nClears, c.nExpectedClears);
    EXPECT_NE(Manager()->GetErrorCode(), 0);
    EXPECT_EQ(Manager()->GetCommunicationBusy(), 0);
}

INSTANTIATE_TEST_SUITE_P(Results, HistoryClearResultTest, ::testing::ValuesIn(kClearCases),
                         [](const ::testing::TestParamInfo<ClearCase>& test) { return std::string(test.param.name); });

// Snapshot records are released on every way out: a failed read that appended records, a
// read whose records all name unknown DTCs, a null callback.
TEST_F(HistoryPageHandlerTest, SnapshotRecordsAreReleasedOnEveryExit) {
    g_script.records = {{u"12-3", {0x0C80, 0x5A}}, {u"99-9", {1, 2}}};
    g_script.nReadResult = -1;
    SnapshotReports failed;
    Snapshot()->ReadDriveRecorder(&SnapshotReports::Callback, &failed);
    EXPECT_TRUE(failed.records.empty());
    EXPECT_EQ(Manager()->GetErrorCode(), -1);
    EXPECT_EQ(g_script.nLiveSnapshotRecords, 0);

    g_script.records = {{u"99-9", {1, 2}}};
    g_script.nReadResult = -2;
    SnapshotReports unknown;
    Snapshot()->ReadDriveRecorder(&SnapshotReports::Callback, &unknown);
    EXPECT_TRUE(unknown.records.empty());
    EXPECT_EQ(g_script.nLiveSnapshotRecords, 0);

    g_script.records = {{u"12-3", {0x0C80, 0x5A}}};
    Snapshot()->ReadDriveRecorder(nullptr, nullptr);
    EXPECT_EQ(g_script.nLiveSnapshotRecords, 0);
    EXPECT_FALSE(Snapshot()->GetLastLogFile().IsEmpty());
}

// The snapshot's time stamp column: quotes removed, the last character dropped, the number
// after the last comma.
TEST_F(HistoryPageHandlerTest, SnapshotLogLineGivesItsTimeStamp) {
    TempFolder folder;
    const CString file = WriteLog(folder.path() / "snapshot.csv",
                                  {{"TimeStamp", "DTCCode", "DTC Name", "Engine speed (rpm)", "Manifold pressure (kPa)",
                                    "FreezeDataTimeStamp"},
                                   {" ", " ", " ", "LF_D_RPM", "LF_D_MAP", " "},
                                   {"10:00:00 000", "12-3", "Low oil pressure", "800", "90", "1234"}});

    SnapshotReports reports;
    Snapshot()->ReadDriveRecorderLog(&SnapshotReports::Callback, &reports, file);

    EXPECT_EQ(reports.codes, (Codes{{4, 0}}));
    EXPECT_EQ(reports.TimeStamps(), (std::vector<int>{1234}));
    EXPECT_EQ(reports.Texts(), (std::vector<std::vector<std::string>>{{"800", "90"}}));
}

// An all-history log without "TimeStamp" in its names row: the DTC code is its first field.
TEST_F(HistoryPageHandlerTest, HistoryLogWithoutTimeStampColumnReadsTheCodeFirst) {
    TempFolder folder;
    const CString file =
        WriteLog(folder.path() / "history.csv", {{"DTCCode", "DTC Name", "Engine speed (rpm)", "Coolant temperature (°C:<degC>)"},
                                                  {" ", " ", "LF_H_RPM", "LF_H_ECT"},
                                                  {"15-1", "Coolant sensor", "900", "70"}});

    HistoryReports reports;
    History()->ReadAllHistoryLog(&HistoryReports::Callback, &reports, file);

    EXPECT_EQ(reports.codes, (Codes{{7, 0}}));
    EXPECT_EQ(reports.Codes(), (std::vector<CString>{u"15-1"}));
    EXPECT_EQ(reports.Texts(), (std::vector<std::vector<std::string>>{{"900", "70"}}));
}

// A log that is missing, or not named, gives the end code alone.
TEST_F(HistoryPageHandlerTest, MissingLogGivesOnlyTheEndCode) {
    HistoryReports history;
    History()->ReadAllHistoryLog(&HistoryReports::Callback, &history, CString(u"/nonexistent/history.csv"));
    History()->ReadAllHistoryLog(&HistoryReports::Callback, &history, CString());
    EXPECT_EQ(history.codes, (Codes{{7, 0}, {7, 0}}));
    SnapshotReports snapshot;
    Snapshot()->ReadDriveRecorderLog(&SnapshotReports::Callback, &snapshot, CString());
    EXPECT_EQ(snapshot.codes, (Codes{{4, 0}}));
}

}  // namespace
}  // namespace historypagetest
