// The DTC page end to end on CAN: the sample CN600 behind the simulator's interface on a
// pseudo-terminal, started up as the host does. The ECU's status frame names the current
// DTCs; their freeze values come from the history's request batches.
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "model/ParameterItem.h"
#include "pages/DTCPageSupport.h"
#include "support/SimFaults.h"
#include "support/TempFolder.h"
#include "support/WaitUntil.h"

namespace dtcpagetest {
namespace {

using ecusim::Bytes;

// Error-number page 0 of the history pointer 0x1B0 and page 0 of history record 1 on 0x1B1.
const Bytes kErrorNumberPage0{0x01, 0x07, 0xC0, 0x02, 0x00, 0x00, 0x00, 0xB0, 0x11, 0x00, 0x00, 0x64, 0x04};
const Bytes kRecord1Page0{0x01, 0x07, 0xC0, 0x08, 0x01, 0x00, 0x00, 0xB1, 0x31, 0x00, 0x00, 0x4E, 0x04};

size_t FilesIn(const std::filesystem::path& folder) {
    std::error_code ec;
    size_t count = 0;
    for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
         ++it)
        ++count;
    return count;
}

class DTCPageCANTest : public DTCPageTest {
protected:
    void SetUp() override {
        DTCPageTest::SetUp();
        InstallSample("CN600");
        m_scenario = ecusim::LoadScenario(std::string(KVTLL_SAMPLE_DIR) + "/sim/default.scenario");
    }

    // The sample ECU reports 1A327 (with a history record) and 1A300 (without one).
    void PlugInTwoDTCs() {
        m_scenario.dtcs.push_back({"Dtc", {{"recId", "1A3"}, {"byte", "0"}, {"bit", "0"}}, {}});
        PlugIn(m_scenario);
    }

    ecusim::Scenario m_scenario;
    startuptest::ConnectionEvents m_events;   // outlives the manager, which calls it
};

// Read right after the start-up, as a host may: the first status broadcast is waited for.
TEST_F(DTCPageCANTest, ReportsEachDTCWithItsFreezeValuesAndLogsThem) {
    PlugInTwoDTCs();
    CDTCPageLogic* page = StartUp();

    Reports reports;
    page->ReadDTCItems(&Reports::Callback, &reports);

    // Two DTC groups, a history of 8 records, the end.
    EXPECT_EQ(reports.PageCodes(), (std::vector<std::pair<int, int>>{{3, 2}, {6, 8}, {2, 0}}));
    ASSERT_EQ(reports.DTCCodes(), (std::vector<CString>{u"1A300", u"1A327"}));
    EXPECT_TRUE(reports.records[0]->m_arrValues.IsEmpty()) << "1A300 has no history record";
    const Record& rail = *reports.records[1];
    EXPECT_EQ(rail.GetDTCItem()->m_strName, CString(u"Rail pressure"));
    ASSERT_EQ(rail.m_arrValues.GetSize(), 3);
    const double expected[] = {1850 * 0.25, 96 - 40, 24680 * 0.05};
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(static_cast<CParameterItemValue*>(rail.m_arrValues[i])->GetDisplayValue(), expected[i]) << i;
    EXPECT_EQ(Texts(rail)[2], "1234.0");
    EXPECT_GE(CountRequests(kErrorNumberPage0), 1u);
    EXPECT_GE(CountRequests(kRecord1Page0), 1u);

    CLogicalManager* manager = Manager();
    EXPECT_EQ(manager->GetErrorCode(), 0);
    EXPECT_EQ(manager->GetDTCCount(), 2);
    EXPECT_EQ(manager->GetCommunicationBusy(), 0);

    // Title row, key row, one row per DTC; a DTC without record ends after "Description".
    ASSERT_FALSE(page->GetLogFailed());
    const std::filesystem::path log(page->GetLastLogFile().ToUtf8());
    EXPECT_EQ(log.parent_path(), DTCLogFolder());
    EXPECT_NE(log.filename().string().find("_LOG_DTC_03_CN600_NULLNULL.csv"), std::string::npos) << log;
    const auto rows = LogRows(log);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"TimeStamp", "DTCCode", "DTCName", "Lid", "Description",
                                                 "Engine speed (rpm)", "Coolant temperature (°C:<degC>)",
                                                 "Operating hours (h)"}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"", "", "", "", "", "CN_H_RPM", "CN_H_ECT", "CN_H_HRS"}));
    EXPECT_EQ(std::vector<std::string>(rows[2].begin() + 1, rows[2].end()),
              (std::vector<std::string>{"1A300", "Coolant temperature sensor", "DTC_1A300", ""}));
    EXPECT_EQ(std::vector<std::string>(rows[3].begin() + 1, rows[3].end()),
              (std::vector<std::string>{"1A327", "Rail pressure", "DTC_1A327", "", Texts(rail)[0], "56", "1234.0"}));
}

// The log the page wrote reads back the same through its offline reader, texts outside
// ASCII included, and fits the model it was written with (no code 5).
TEST_F(DTCPageCANTest, WrittenLogReadsBackTheSame) {
    EditModel("Name=\"Rail pressure\"", "Name=\"Raildruck über Grenzwert – Ölkühler\"");
    EditModel("Name=\"Engine speed\" Rec_ID=\"1B1\"", "Name=\"Motordrehzahl größer\" Rec_ID=\"1B1\"");
    PlugInTwoDTCs();
    CDTCPageLogic* page = StartUp();
    Reports online;
    page->ReadDTCItems(&Reports::Callback, &online);
    ASSERT_EQ(online.records.size(), 2u);

    Reports offline;
    page->ReadDTCLogItems(&Reports::Callback, &offline, page->GetLastLogFile());

    EXPECT_EQ(offline.PageCodes(), (std::vector<std::pair<int, int>>{{2, 0}}));
    ASSERT_EQ(offline.DTCCodes(), online.DTCCodes());
    for (size_t i = 0; i < online.records.size(); ++i) {
        EXPECT_EQ(offline.records[i]->GetDTCItem()->m_strName, online.records[i]->GetDTCItem()->m_strName);
        EXPECT_EQ(Texts(*offline.records[i]), Texts(*online.records[i])) << i;
    }
    EXPECT_EQ(offline.records[1]->GetDTCItem()->m_strName.ToUtf8(), "Raildruck über Grenzwert – Ölkühler");
    const auto* pSpeed = static_cast<CParameterItemValue*>(offline.records[1]->m_arrValues[0]);
    EXPECT_EQ(pSpeed->GetParameterItem()->m_strName.ToUtf8(), "Motordrehzahl größer");
}

// An ECU without DTCs broadcasts its status frames with no bit set.
TEST_F(DTCPageCANTest, NoDTCsGiveTheCountsThenTheEndAndNoLog) {
    m_scenario.dtcs = {{"Dtc", {{"recId", "1A3"}}, {}}, {"Dtc", {{"recId", "1A4"}}, {}}};
    PlugIn(m_scenario);
    CDTCPageLogic* page = StartUp();

    Reports reports;
    page->ReadDTCItems(&Reports::Callback, &reports);

    EXPECT_EQ(reports.PageCodes(), (std::vector<std::pair<int, int>>{{3, 2}, {6, 8}, {2, 0}}));
    EXPECT_TRUE(reports.records.empty());
    EXPECT_EQ(Manager()->GetErrorCode(), 0);
    EXPECT_EQ(Manager()->GetDTCCount(), 0);
    EXPECT_TRUE(page->GetLastLogFile().IsEmpty());
    EXPECT_EQ(FilesIn(DTCLogFolder()), 0u);
    EXPECT_EQ(CountRequests(kErrorNumberPage0), 0u) << "no freeze values are asked for without DTCs";
}

TEST_F(DTCPageCANTest, ModelWithoutHistoryListReadsNoFreezeValues) {
    EditModel("<HistoryList ", "<NoHistoryList ");
    EditModel("</HistoryList>", "</NoHistoryList>");
    PlugInTwoDTCs();
    CDTCPageLogic* page = StartUp();

    Reports reports;
    page->ReadDTCItems(&Reports::Callback, &reports);

    EXPECT_EQ(reports.PageCodes(), (std::vector<std::pair<int, int>>{{3, 2}, {6, -1}, {2, 0}}));
    ASSERT_EQ(reports.records.size(), 2u);
    EXPECT_TRUE(reports.records[1]->m_arrValues.IsEmpty());
    EXPECT_EQ(CountRequests(kErrorNumberPage0), 0u);
    const auto rows = LogRows(page->GetLastLogFile().ToUtf8());
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1], (std::vector<std::string>{"", "", "", ""}));
}

// A host without a callback still gets the DTCs counted and logged.
TEST_F(DTCPageCANTest, NullCallbackStillReadsAndLogs) {
    PlugInTwoDTCs();
    CDTCPageLogic* page = StartUp();
    page->ReadDTCItems(nullptr, nullptr);
    EXPECT_EQ(Manager()->GetDTCCount(), 2);
    EXPECT_EQ(LogRows(page->GetLastLogFile().ToUtf8()).size(), 4u);
}

// A read within the second of an earlier log never replaces that log: the page takes the
// next second's name.
TEST_F(DTCPageCANTest, ALogOfTheSameSecondIsNeverReplaced) {
    PlugInTwoDTCs();
    CDTCPageLogic* page = StartUp();
    CString taken;
    page->GetLogFileName(taken);
    std::filesystem::create_directories(DTCLogFolder());
    TempFolder::Write(taken.ToUtf8(), "earlier log");
    page->ReadDTCItems(nullptr, nullptr);
    ASSERT_FALSE(page->GetLogFailed());
    EXPECT_NE(page->GetLastLogFile(), taken);
    EXPECT_EQ(TempFolder::Read(taken.ToUtf8()), "earlier log");
    EXPECT_EQ(LogRows(page->GetLastLogFile().ToUtf8()).size(), 4u);
}

// Freeze values that cannot be read leave the DTCs listed, each with its values unread
// (not the empty set of a DTC without a record), and the error code tells the host why.
TEST_F(DTCPageCANTest, UnansweredHistoryLeavesTheDTCsWithTheirValuesUnread) {
    m_scenario.faults.push_back(testsupport::SilentOn(ecusim::BytePattern("01 07 C0 02")));
    PlugInTwoDTCs();
    CDTCPageLogic* page = StartUp();

    Reports reports;
    page->ReadDTCItems(&Reports::Callback, &reports);

    EXPECT_EQ(reports.DTCCodes(), (std::vector<CString>{u"1A300", u"1A327"}));
    for (const auto& record : reports.records) {
        EXPECT_FALSE(record->m_arrValues.IsEmpty());
        for (void* pValue : record->m_arrValues) EXPECT_FALSE(static_cast<CParameterItemValue*>(pValue)->IsRead());
    }
    EXPECT_EQ(page->GetFreezeError(), -1);
    EXPECT_EQ(Manager()->GetErrorCode(), -1);
    EXPECT_EQ(Manager()->GetDTCCount(), 2);
    EXPECT_EQ(reports.codes.back(), (std::pair<int, int>{2, 0}));
}

// An interface unplugged after the start-up: the link goes down, the re-establishment
// finds no interface, and the read fails - it does not look like an ECU without DTCs.
TEST_F(DTCPageCANTest, UnpluggedInterfaceFailsTheReadWithoutAHang) {
    PlugInTwoDTCs();
    CDTCPageLogic* page = StartUp();
    KeepLibraryWindows();   // the re-establishment's inquiries go unanswered
    Manager()->SetConnectionEventCallBack(&startuptest::ConnectionEvents::Callback, &m_events);
    m_sim.reset();
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        const std::vector<int> states = m_events.States();
        return !states.empty() && states.back() == 0;
    }));

    Reports reports;
    page->ReadDTCItems(&Reports::Callback, &reports);

    EXPECT_TRUE(reports.records.empty());
    EXPECT_NE(Manager()->GetErrorCode(), 0);
    EXPECT_EQ(Manager()->GetDTCCount(), -1);
    EXPECT_EQ(Manager()->GetCommunicationBusy(), 0);
    EXPECT_EQ(reports.codes.back(), (std::pair<int, int>{2, 0}));
    EXPECT_EQ(FilesIn(DTCLogFolder()), 0u);
    EXPECT_EQ(page->GetCurrentDTCCount(), -1);
}

// The log's folder cannot be made (a file stands in its place): the DTCs are reported all
// the same and the page says the log failed.
TEST_F(DTCPageCANTest, LogThatCannotBeCreatedIsReportedAndTheDTCsStillShown) {
    m_install->WriteFile("CONF/CN600/Log/DTC", "not a folder");
    PlugInTwoDTCs();
    CDTCPageLogic* page = StartUp();

    Reports reports;
    page->ReadDTCItems(&Reports::Callback, &reports);

    EXPECT_EQ(reports.records.size(), 2u);
    EXPECT_EQ(page->GetLogFailed(), 1);
    EXPECT_NE(page->GetLastLogFile().Find(CString(u"/CONF/CN600/Log/DTC/")), -1);
    EXPECT_EQ(Manager()->GetErrorCode(), 0);
    EXPECT_EQ(reports.codes.back(), (std::pair<int, int>{2, 0}));
}

// The target protocol has no DTC handler: the page ends cleanly at once.
TEST_F(DTCPageCANTest, ProtocolWithoutHandlerEndsWithItsErrorCode) {
    CDTCPageLogic* page = Manager()->GetDTCPageLogic();
    ASSERT_NE(page, nullptr);
    Manager()->SetTargetProtocol(4);

    Reports reports;
    page->ReadDTCItems(&Reports::Callback, &reports);

    EXPECT_EQ(reports.codes, (std::vector<std::pair<int, int>>{{2, 0}}));
    EXPECT_EQ(Manager()->GetErrorCode(), CLogicalManager::ERROR_NO_PROTOCOL);
    EXPECT_EQ(Manager()->GetDTCCount(), -1);
    EXPECT_EQ(Manager()->GetCommunicationBusy(), 0);
    EXPECT_EQ(page->GetCurrentDTCCount(), -1);
}

}  // namespace
}  // namespace dtcpagetest
