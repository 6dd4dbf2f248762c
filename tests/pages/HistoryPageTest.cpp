// The all-history and on-board snapshot pages end to end: the sample products behind the
// simulator's interface on a pseudo-terminal, started up as the host does. Each case names
// the requests its reading must put on the wire, as laid out for its protocol.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim/LengthFramedEcu.h"
#include "pages/HistoryPageSupport.h"
#include "support/SimFaults.h"
#include "support/TempFolder.h"

namespace historypagetest {
namespace {

using ecusim::Bytes;

using dtcpagetest::SerialFrame;

// LF400: the first history record (command 15, PPID 01), the clear of the history
// (command 18, bit 0) and the first drive-recorder record (command 19, PPID 01).
const Bytes kFramedHistoryRecord1{0x70, 0x05, 0x15, 0x01, 0x75};
const Bytes kFramedHistoryRecord2{0x70, 0x05, 0x15, 0x11, 0x65};
const Bytes kFramedClear{0x70, 0x05, 0x18, 0x01, 0x72};
const Bytes kFramedSnapshotRecord1{0x70, 0x05, 0x19, 0x01, 0x71};

struct HistoryCase {
    const char* name;
    const char* product;
    const char* scenario;   // in the sample's sim folder
    int count;              // records the history list keeps
    std::vector<CString> codes;
    std::vector<std::vector<std::string>> texts;   // per record
    std::vector<Bytes> requests;                   // among what the ECU received
    const char* historyRequest;                    // pattern of the first history request
};

void PrintTo(const HistoryCase& c, std::ostream* out) { *out << c.name; }

const HistoryCase kCases[] = {
    // Entry 1 of the error-number list names 1A327; its record: 1850 * 0.25 rpm, 96 - 40 °C,
    // 24680 * 0.05 h.
    {"CAN",
     "CN600",
     "default.scenario",
     8,
     {u"1A327"},
     {{"462", "56", "1234.0"}},
     {{0x01, 0x07, 0xC0, 0x02, 0x00, 0x00, 0x00, 0xB0, 0x11, 0x00, 0x00, 0x64, 0x04},
      {0x01, 0x07, 0xC0, 0x08, 0x01, 0x00, 0x00, 0xB1, 0x31, 0x00, 0x00, 0x4E, 0x04}},
     "01 07 C0 02 00 00 00 B0"},
    // Pointer 2: slot 2 (code 03) is the newest, then slot 1 (01); slots 3 and 4 are empty.
    {"SerialLine",
     "SL200",
     "sl200.scenario",
     4,
     {u"03", u"01"},
     {{"850", "60", "805.0"}, {"1860", "96", "800.0"}},
     {SerialFrame("BH01000B"), SerialFrame("CH51000F"), SerialFrame("CH50000E")},
     "01 42 48"},
    // One record per history group: 12-3 (1850 rpm, 96 °C) and 15-1 (900 rpm, 70 °C).
    {"LengthFramed",
     "LF400",
     "lf400.scenario",
     2,
     {u"12-3", u"15-1"},
     {{"1850", "96"}, {"900", "70"}},
     {kFramedHistoryRecord1, kFramedHistoryRecord2},
     "70 05 15"},
};

class HistoryProtocolsTest : public HistoryPageTest, public ::testing::WithParamInterface<HistoryCase> {};

TEST_P(HistoryProtocolsTest, ReportsLogsAndReadsTheLogBackTheSame) {
    const HistoryCase& c = GetParam();
    InstallSample(c.product);
    PlugIn(SampleScenario(c.scenario));
    CAllHistoryPageLogic* page = StartUpHistory();

    HistoryReports online;
    page->ReadAllHistory(&HistoryReports::Callback, &online);

    EXPECT_EQ(online.PageCodes(), (Codes{{5, c.count}, {7, 0}}));
    const size_t nRecordDone =
        static_cast<size_t>(std::count(online.codes.begin(), online.codes.end(), std::pair<int, int>{6, 1}));
    EXPECT_GE(nRecordDone, c.codes.size());
    ASSERT_EQ(online.Codes(), c.codes);
    EXPECT_EQ(online.Texts(), c.texts);
    for (const auto& record : online.records) EXPECT_EQ(record->m_nStatus, 0);
    for (const Bytes& request : c.requests) EXPECT_GE(CountRequests(request), 1u) << ecusim::ToHex(request);
    EXPECT_EQ(Manager()->GetErrorCode(), 0);
    EXPECT_EQ(Manager()->GetCommunicationBusy(), 0);
    EXPECT_EQ(Manager()->GetLatestDTCNum(), online.records[0]->m_strName + u" - " + c.codes[0]);

    ASSERT_FALSE(page->GetLogFailed());
    const std::filesystem::path log(page->GetLastLogFile().ToUtf8());
    EXPECT_EQ(log.parent_path(), HistoryLogFolder());
    EXPECT_NE(log.filename().string().find("_LOG_ALL DTC HISTORY_"), std::string::npos) << log;
    const auto rows = dtcpagetest::LogRows(log);
    ASSERT_EQ(rows.size(), 2 + c.codes.size());
    EXPECT_EQ(std::vector<std::string>(rows[0].begin(), rows[0].begin() + 3),
              (std::vector<std::string>{"TimeStamp", "DTCCode", "DTC Name"}));
    EXPECT_EQ(std::vector<std::string>(rows[1].begin(), rows[1].begin() + 3), (std::vector<std::string>{" ", " ", " "}));
    EXPECT_EQ(rows[2][1], c.codes[0].ToUtf8());

    HistoryReports offline;
    page->ReadAllHistoryLog(&HistoryReports::Callback, &offline, page->GetLastLogFile());
    EXPECT_EQ(offline.codes, (Codes{{7, 0}}));
    EXPECT_EQ(offline.Codes(), c.codes);
    EXPECT_EQ(offline.Texts(), c.texts);
}

// An ECU that leaves the history unanswered: a failure, never an empty history.
TEST_P(HistoryProtocolsTest, SilentECUFailsTheRead) {
    const HistoryCase& c = GetParam();
    InstallSample(c.product);
    ecusim::Scenario scenario = SampleScenario(c.scenario);
    scenario.faults.push_back(testsupport::SilentOn(ecusim::BytePattern(c.historyRequest)));
    PlugIn(scenario);
    CAllHistoryPageLogic* page = StartUpHistory();

    HistoryReports reports;
    page->ReadAllHistory(&HistoryReports::Callback, &reports);

    EXPECT_TRUE(reports.records.empty());
    EXPECT_NE(Manager()->GetErrorCode(), 0);
    EXPECT_EQ(Manager()->GetCommunicationBusy(), 0);
    EXPECT_EQ(reports.codes.back(), (std::pair<int, int>{7, 0}));
    EXPECT_TRUE(page->GetLastLogFile().IsEmpty());
}

// A read within the second of an earlier log never replaces that log.
TEST_P(HistoryProtocolsTest, ALogOfTheSameSecondIsNeverReplaced) {
    const HistoryCase& c = GetParam();
    InstallSample(c.product);
    PlugIn(SampleScenario(c.scenario));
    CAllHistoryPageLogic* page = StartUpHistory();
    CString taken;
    page->GetLogFileName(taken);
    std::filesystem::create_directories(HistoryLogFolder());
    TempFolder::Write(taken.ToUtf8(), "earlier log");
    HistoryReports online;
    page->ReadAllHistory(&HistoryReports::Callback, &online);
    ASSERT_FALSE(page->GetLogFailed());
    EXPECT_NE(page->GetLastLogFile(), taken);
    EXPECT_EQ(TempFolder::Read(taken.ToUtf8()), "earlier log");
    EXPECT_EQ(dtcpagetest::LogRows(page->GetLastLogFile().ToUtf8()).size(), 2 + c.codes.size());
}

INSTANTIATE_TEST_SUITE_P(Protocols, HistoryProtocolsTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<HistoryCase>& test) { return std::string(test.param.name); });

// CAN ECUs offer no history clear: the page says so and sends nothing.
TEST_F(HistoryPageTest, ClearOnCANIsNotSupported) {
    InstallSample("CN600");
    PlugIn(SampleScenario("default.scenario"));
    CAllHistoryPageLogic* page = StartUpHistory();
    m_sim->ClearRequests();

    EXPECT_EQ(page->ClearHistory(), 0);

    EXPECT_EQ(Manager()->GetErrorCode(), CSessionState::ERROR_NO_PROTOCOL);
    EXPECT_EQ(Manager()->GetCommunicationBusy(), 0);
    EXPECT_TRUE(page->GetLastLogFile().IsEmpty());
}

// A model without a history list: the end code, and an error code that says why.
TEST_F(HistoryPageTest, ModelWithoutHistoryListEndsWithItsEndCode) {
    InstallSample("LF400");
    EditModel("<HistoryList CC=\"15\"", "<NoHistoryList CC=\"15\"");
    EditModel("</HistoryList>", "</NoHistoryList>");
    PlugIn(SampleScenario("lf400.scenario"));
    CAllHistoryPageLogic* page = StartUpHistory();
    m_sim->ClearRequests();

    HistoryReports reports;
    page->ReadAllHistory(&HistoryReports::Callback, &reports);
    EXPECT_EQ(reports.codes, (Codes{{7, 0}}));
    EXPECT_EQ(Manager()->GetErrorCode(), CSessionState::ERROR_NO_PROTOCOL);

    EXPECT_EQ(page->ClearHistory(), 0);
    EXPECT_EQ(Manager()->GetErrorCode(), CSessionState::ERROR_NO_PROTOCOL);
    EXPECT_EQ(Manager()->GetCommunicationBusy(), 0);
    EXPECT_TRUE(m_sim->Requests().empty());
}

class FramedClearTest : public HistoryPageTest {
protected:
    void SetUp() override {
        HistoryPageTest::SetUp();
        InstallSample("LF400");
        m_scenario = SampleScenario("lf400.scenario");
    }
    ecusim::LengthFramedEcu& Ecu() { return dynamic_cast<ecusim::LengthFramedEcu&>(m_sim->GetEcu()); }
    // Position of the first request equal to bytes, or the number of requests.
    size_t FirstRequest(const Bytes& bytes) const {
        const std::vector<Bytes> all = m_sim->Requests();
        return static_cast<size_t>(std::find(all.begin(), all.end(), bytes) - all.begin());
    }
    size_t LastRequest(const Bytes& bytes) const {
        const std::vector<Bytes> all = m_sim->Requests();
        const auto it = std::find(all.rbegin(), all.rend(), bytes);
        return it == all.rend() ? all.size() : static_cast<size_t>(all.rend() - it - 1);
    }
    // The records the backup log holds, read back through the page.
    std::vector<CString> BackupCodes(CAllHistoryPageLogic* page) {
        HistoryReports backup;
        page->ReadAllHistoryLog(&HistoryReports::Callback, &backup, page->GetLastLogFile());
        return backup.Codes();
    }

    ecusim::Scenario m_scenario;
};

// The history is backed up, then cleared through the ECU's busy phase; afterwards the ECU
// holds no record.
TEST_F(FramedClearTest, ConfirmedClearBacksUpFirstAndEmptiesTheHistory) {
    PlugIn(m_scenario);
    CAllHistoryPageLogic* page = StartUpHistory();

    EXPECT_EQ(page->ClearHistory(), 1);

    EXPECT_EQ(Manager()->GetErrorCode(), 0);
    EXPECT_EQ(Manager()->GetCommunicationBusy(), 0);
    EXPECT_EQ(BackupCodes(page), (std::vector<CString>{u"12-3", u"15-1"}));
    // Two busy answers, then done.
    EXPECT_EQ(CountRequests(kFramedClear), 3u);
    EXPECT_LT(LastRequest(kFramedHistoryRecord2), FirstRequest(kFramedClear));
    EXPECT_EQ(Ecu().ClearsDone(), 1);
    EXPECT_EQ(page->GetHistoryRecordCount(), 0);
}

// An empty history is no failed read: the clear goes ahead, without a backup log.
TEST_F(FramedClearTest, EmptyHistoryIsClearedWithoutBackup) {
    PlugIn(m_scenario);
    CAllHistoryPageLogic* page = StartUpHistory();
    ASSERT_EQ(page->ClearHistory(), 1);

    EXPECT_EQ(page->ClearHistory(), 1);
    EXPECT_TRUE(page->GetLastLogFile().IsEmpty());
    EXPECT_EQ(Ecu().ClearsDone(), 2);
}

// A backup read that fails (the ECU refuses a record) clears nothing.
TEST_F(FramedClearTest, FailedBackupReadSendsNoClear) {
    ecusim::Fault refuse;
    refuse.kind = ecusim::FaultKind::Refuse;
    refuse.match = ecusim::BytePattern(ecusim::ToHex(kFramedHistoryRecord2));
    refuse.count = 0;
    m_scenario.faults.push_back(refuse);
    PlugIn(m_scenario);
    CAllHistoryPageLogic* page = StartUpHistory();

    EXPECT_EQ(page->ClearHistory(), 0);

    EXPECT_EQ(Manager()->GetErrorCode(), 7);
    EXPECT_EQ(CountRequests(kFramedClear), 0u);
    EXPECT_EQ(Manager()->GetCommunicationBusy(), 0);
}

struct ClearFault {
    const char* name;
    void (*apply)(ecusim::Scenario&);
    bool bLinkStays;   // the history can be read again afterwards
    int nErrorCode;    // 7: refused, -1: no (confirming) answer
};

void PrintTo(const ClearFault& c, std::ostream* out) { *out << c.name; }

const ClearFault kClearFaults[] = {
    // The length-framed refusal 00 00 instead of the clear's answer.
    {"Refused",
     [](ecusim::Scenario& scenario) { scenario.answers.push_back({ecusim::BytePattern("70 05 18"), {0x00, 0x00}}); },
     true, 7},
    {"StaysBusy", [](ecusim::Scenario& scenario) { scenario.lengthFramed["clearBusy"] = "forever"; }, true, -1},
    {"LinkDropped",
     [](ecusim::Scenario& scenario) { scenario.faults.push_back(testsupport::HangUpOn(ecusim::BytePattern("70 05 18"))); },
     false, -1},
};

class FramedClearFaultTest : public FramedClearTest, public ::testing::WithParamInterface<ClearFault> {};

// A clear the ECU does not confirm fails, and loses no record: the backup log holds them
// all, and the ECU still does.
TEST_P(FramedClearFaultTest, UnconfirmedClearFailsAndLosesNoRecord) {
    GetParam().apply(m_scenario);
    PlugIn(m_scenario);
    CAllHistoryPageLogic* page = StartUpHistory();

    EXPECT_EQ(page->ClearHistory(), 0);

    EXPECT_EQ(Manager()->GetErrorCode(), GetParam().nErrorCode);
    EXPECT_EQ(Manager()->GetCommunicationBusy(), 0);
    EXPECT_GE(CountRequests(kFramedClear), 1u);
    EXPECT_EQ(BackupCodes(page), (std::vector<CString>{u"12-3", u"15-1"}));
    EXPECT_EQ(Ecu().ClearsDone(), 0);
    if (GetParam().bLinkStays) {
        EXPECT_EQ(page->GetHistoryRecordCount(), 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, FramedClearFaultTest, ::testing::ValuesIn(kClearFaults),
                         [](const ::testing::TestParamInfo<ClearFault>& test) { return std::string(test.param.name); });

// SL200: the clear goes through the history list's named commands: start of test mode,
// the clear, end of test mode (list 'Z', sub-command 'Z').
const Bytes kSerialStart = SerialFrame("ZZF00177");
const Bytes kSerialClear = SerialFrame("ZZE00174");
const Bytes kSerialEnd = SerialFrame("ZZF00076");

class SerialClearTest : public FramedClearTest {
protected:
    void SetUp() override {
        HistoryPageTest::SetUp();
        InstallSample("SL200");
        m_scenario = SampleScenario("sl200.scenario");
    }
    // The ECU answers requests that start like pattern with its refusal 01 15 04.
    void Refuse(const char* pattern) { m_scenario.answers.push_back({ecusim::BytePattern(pattern), {0x01, 0x15, 0x04}}); }
};

TEST_F(SerialClearTest, ConfirmedClearSendsTheThreeCommandsInOrder) {
    PlugIn(m_scenario);
    CAllHistoryPageLogic* page = StartUpHistory();

    EXPECT_EQ(page->ClearHistory(), 1);

    EXPECT_EQ(Manager()->GetErrorCode(), 0);
    EXPECT_EQ(BackupCodes(page), (std::vector<CString>{u"03", u"01"}));
    EXPECT_LT(FirstRequest(kSerialStart), FirstRequest(kSerialClear));
    EXPECT_LT(FirstRequest(kSerialClear), FirstRequest(kSerialEnd));
    EXPECT_EQ(CountRequests(kSerialEnd), 1u);
    EXPECT_EQ(page->GetHistoryRecordCount(), 0);
}

// A refused clear still ends the test mode it started, and fails.
TEST_F(SerialClearTest, RefusedClearStillEndsTheTestMode) {
    Refuse("01 5A 5A 45 30");
    PlugIn(m_scenario);
    CAllHistoryPageLogic* page = StartUpHistory();

    EXPECT_EQ(page->ClearHistory(), 0);

    EXPECT_EQ(Manager()->GetErrorCode(), 7);
    EXPECT_EQ(CountRequests(kSerialEnd), 1u);
    EXPECT_EQ(BackupCodes(page), (std::vector<CString>{u"03", u"01"}));
    EXPECT_EQ(page->GetHistoryRecordCount(), 2);
}

// A refused start sends neither the clear nor the end.
TEST_F(SerialClearTest, RefusedStartSendsNothingMore) {
    Refuse("01 5A 5A 46 30 30 31");
    PlugIn(m_scenario);
    CAllHistoryPageLogic* page = StartUpHistory();

    EXPECT_EQ(page->ClearHistory(), 0);

    EXPECT_EQ(Manager()->GetErrorCode(), 7);
    EXPECT_EQ(CountRequests(kSerialClear), 0u);
    EXPECT_EQ(CountRequests(kSerialEnd), 0u);
}

// The drive recorder of the LF400: three records of 12-3, 10 s, 5 s and 0 s before it.
TEST_F(HistoryPageTest, SnapshotReportsLogsAndReadsTheLogBackTheSame) {
    InstallSample("LF400");
    PlugIn(SampleScenario("lf400.scenario"));
    CDriveRecorderPageLogic* page = StartUpSnapshot();

    SnapshotReports online;
    page->ReadDriveRecorder(&SnapshotReports::Callback, &online);

    EXPECT_EQ(online.codes, (Codes{{2, 3}, {3, 1}, {3, 1}, {3, 1}, {4, 0}}));
    EXPECT_EQ(online.Codes(), (std::vector<CString>(3, u"12-3")));
    const std::vector<std::vector<std::string>> texts{{"800", "90"}, {"1600", "120"}, {"2400", "140"}};
    EXPECT_EQ(online.Texts(), texts);
    EXPECT_EQ(online.TimeStamps(), (std::vector<int>{-10, -5, 0}));
    EXPECT_GE(CountRequests(kFramedSnapshotRecord1), 1u);
    EXPECT_EQ(Manager()->GetErrorCode(), 0);
    EXPECT_EQ(Manager()->GetCommunicationBusy(), 0);

    const std::filesystem::path log(page->GetLastLogFile().ToUtf8());
    EXPECT_EQ(log.parent_path(), SnapshotLogFolder());
    EXPECT_NE(log.filename().string().find("_LOG_ONBOARD SNAPSHOT_"), std::string::npos) << log;
    const auto rows = dtcpagetest::LogRows(log);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].back(), "FreezeDataTimeStamp");
    EXPECT_EQ(rows[1].back(), " ");
    EXPECT_EQ(rows[2].back(), "-10");

    SnapshotReports offline;
    page->ReadDriveRecorderLog(&SnapshotReports::Callback, &offline, page->GetLastLogFile());
    EXPECT_EQ(offline.codes, (Codes{{4, 0}}));
    EXPECT_EQ(offline.Codes(), online.Codes());
    EXPECT_EQ(offline.Texts(), texts);
    EXPECT_EQ(offline.TimeStamps(), (std::vector<int>{-10, -5, 0}));
}

// A drive-recorder record that cannot be read (the ECU refuses it) fails the read: no
// record, no log.
TEST_F(HistoryPageTest, SnapshotReadThatFailsReportsNoRecord) {
    InstallSample("LF400");
    ecusim::Scenario scenario = SampleScenario("lf400.scenario");
    ecusim::Fault refuse;
    refuse.kind = ecusim::FaultKind::Refuse;
    refuse.match = ecusim::BytePattern("70 05 19 21");
    refuse.count = 0;
    scenario.faults.push_back(refuse);
    PlugIn(scenario);
    CDriveRecorderPageLogic* page = StartUpSnapshot();

    SnapshotReports reports;
    page->ReadDriveRecorder(&SnapshotReports::Callback, &reports);

    EXPECT_EQ(reports.codes, (Codes{{2, 3}, {4, 0}}));
    EXPECT_TRUE(reports.records.empty());
    EXPECT_EQ(Manager()->GetErrorCode(), 7);
    EXPECT_TRUE(page->GetLastLogFile().IsEmpty());
}

// Only the length-framed family keeps a drive recorder.
TEST_F(HistoryPageTest, SnapshotOnCANIsNotServed) {
    InstallSample("CN600");
    PlugIn(SampleScenario("default.scenario"));
    CDriveRecorderPageLogic* page = StartUpSnapshot();

    SnapshotReports reports;
    page->ReadDriveRecorder(&SnapshotReports::Callback, &reports);

    EXPECT_EQ(reports.codes, (Codes{{4, 0}}));
    EXPECT_EQ(Manager()->GetErrorCode(), CSessionState::ERROR_NO_PROTOCOL);
    EXPECT_EQ(Manager()->GetCommunicationBusy(), 0);
}

}  // namespace
}  // namespace historypagetest
