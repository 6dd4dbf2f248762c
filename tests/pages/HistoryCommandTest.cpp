// kvtdiag history, history clear, snapshot and log show of their logs, run as a technician
// would against the in-process simulator on a pseudo-terminal with the sample LF400 (the
// length-framed ECU that keeps a history with a clear and a drive recorder), SL200 (a
// serial-line history ring) and CN600.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pages/PageCommandSupport.h"
#include "support/SimFaults.h"

namespace dtcpagetest {
namespace {

// The clear of the LF400's history (command 18, bit 0).
const ecusim::Bytes kFramedClear{0x70, 0x05, 0x18, 0x01, 0x72};

class HistoryCommandTest : public PageCommandTest {
protected:
    void PlugInSample(const std::string& product, const std::string& scenarioFile) {
        InstallSample(product);
        m_scenario = ecusim::LoadScenario(std::string(KVTLL_SAMPLE_DIR) + "/sim/" + scenarioFile);
    }
    void PlugInLF400() {
        PlugInSample("LF400", "lf400.scenario");
        PlugIn(m_scenario);
    }

    ecusim::Scenario m_scenario;
};

TEST_F(HistoryCommandTest, HistoryListsTheRecordsAndTheLogReadsBackTheSame) {
    PlugInLF400();

    const nlohmann::json out = Json("history");

    ASSERT_EQ(out["count"], 2);
    const nlohmann::json& records = out["records"];
    EXPECT_EQ(records[0]["code"], "12-3");
    EXPECT_EQ(records[0]["status"], "ok");
    EXPECT_EQ(records[0]["values"][0]["value"], 1850);
    EXPECT_EQ(records[0]["values"][0]["unit"], "rpm");
    EXPECT_EQ(records[1]["code"], "15-1");
    EXPECT_EQ(records[1]["values"][1]["value"], 70);
    const std::string log = out["log"].get<std::string>();
    EXPECT_NE(log.find("/Log/All DTC History/"), std::string::npos) << log;

    const KvtdiagResult shown = ShowLog(log);
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    const nlohmann::json back = nlohmann::json::parse(shown.out);
    EXPECT_EQ(back["records"], records);
    EXPECT_FALSE(back.contains("warnings")) << back["warnings"];
}

TEST_F(HistoryCommandTest, SnapshotListsTheRecordsWithTimeStampsAndTheLogReadsBackTheSame) {
    PlugInLF400();

    const nlohmann::json out = Json("snapshot");

    ASSERT_EQ(out["count"], 3);
    const nlohmann::json& records = out["records"];
    EXPECT_EQ(records[0]["timeStamp"], -10);
    EXPECT_EQ(records[2]["timeStamp"], 0);
    EXPECT_EQ(records[2]["values"][0]["value"], 2400);
    const std::string log = out["log"].get<std::string>();
    EXPECT_NE(log.find("/Log/Onboard Snapshot/"), std::string::npos) << log;

    const KvtdiagResult shown = ShowLog(log);
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_EQ(nlohmann::json::parse(shown.out)["records"], records);
}

TEST_F(HistoryCommandTest, TableShowsValuesWithUnitsAndTheLogPath) {
    PlugInLF400();
    const KvtdiagResult run = Run("history");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Engine speed 1850 rpm; Coolant temperature 96 °C"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("History log: "), std::string::npos) << run.out;
}

TEST_F(HistoryCommandTest, ClearWithYesBacksUpClearsAndFindsNoRecordLeft) {
    PlugInLF400();

    const KvtdiagResult run = Run("history clear --yes");

    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    EXPECT_NE(run.out.find("History cleared: the ECU holds no records now."), std::string::npos) << run.out;
    const size_t at = run.out.find("Backup log: ");
    ASSERT_NE(at, std::string::npos) << run.out;
    const std::string backup = run.out.substr(at + 12, run.out.find('\n', at) - at - 12);
    const KvtdiagResult shown = ShowLog(backup);
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_EQ(nlohmann::json::parse(shown.out)["records"].size(), 2u);
}

// The clear erases the fault history only, which is what its backup holds: the on-board
// snapshot is still there afterwards.
TEST_F(HistoryCommandTest, ClearLeavesTheOnBoardSnapshot) {
    PlugInLF400();

    const KvtdiagResult run = Run("history clear --yes");

    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    EXPECT_EQ(Json("history")["count"], 0);
    EXPECT_EQ(Json("snapshot")["count"], 3);
}

// Without a terminal to ask on, only --yes confirms: nothing is read or sent for the clear.
TEST_F(HistoryCommandTest, ClearWithoutConfirmationSendsNothing) {
    PlugInLF400();

    const KvtdiagResult run = Run("history clear");

    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_NE(run.err.find("--yes"), std::string::npos) << run.err;
    EXPECT_EQ(CountRequests(kFramedClear), 0u);
}

// An ECU that refuses the clear (00 00): failure, said so at once, with the backup log that
// holds every record.
TEST_F(HistoryCommandTest, RefusedClearFailsAndNamesTheBackup) {
    PlugInSample("LF400", "lf400.scenario");
    m_scenario.answers.push_back({ecusim::BytePattern("70 05 18"), {0x00, 0x00}});
    PlugIn(m_scenario);

    const KvtdiagResult run = Run("--json history clear --yes");

    EXPECT_EQ(run.exitCode, 1) << run.err;
    const nlohmann::json out = nlohmann::json::parse(run.out);
    EXPECT_FALSE(out["ok"].get<bool>());
    const std::string message = out["error"]["message"];
    EXPECT_NE(message.find("the ECU refused the request"), std::string::npos) << message;
    EXPECT_EQ(CountRequests(kFramedClear), 1u) << "a refused clear is not sent again";
    const size_t at = message.find("backup log ");
    ASSERT_NE(at, std::string::npos) << message;
    EXPECT_NE(message.find("/Log/All DTC History/", at), std::string::npos) << message;
}

// A clear that loses its line after the request went out says the clear may have happened
// and where the backup is; one whose backup read fails says that no clear was sent.
TEST_F(HistoryCommandTest, AClearCutShortSaysWhatMayBeLeft) {
    struct Case {
        const char* name;
        ecusim::Fault fault;
        std::vector<std::string> said;
        size_t clears;   // clear requests the ECU received
    };
    ecusim::Fault silentRead = testsupport::SilentOn(ecusim::BytePattern("70 05 15"));
    // The hang-up last: the line does not come back.
    const Case cases[] = {
        {"backup not read", silentRead,
         {"the backup read of the history failed", "did not answer the history request", "no clear was sent"}, 0},
        {"line lost after the clear", testsupport::HangUpOn(ecusim::BytePattern("70 05 18")),
         {"the interface went away", "the clear may have reached the ECU", "/Log/All DTC History"}, 1},
    };
    PlugInSample("LF400", "lf400.scenario");
    KeepLibraryWindows();   // the unanswered exchanges wait them out
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ecusim::Scenario scenario = m_scenario;
        scenario.faults.push_back(c.fault);
        PlugIn(scenario);

        const KvtdiagResult run = Run("history clear --yes");

        EXPECT_EQ(run.exitCode, 1) << run.err;
        for (const std::string& text : c.said)
            EXPECT_NE(run.err.find(text), std::string::npos) << text << "\n" << run.err;
        EXPECT_EQ(CountRequests(kFramedClear), c.clears);
    }
}

// SL200 with an empty history ring (pointer 0): no records is a good read, not an ECU
// that did not answer; the DTCs are listed without freeze values and without a warning.
TEST_F(HistoryCommandTest, SerialEmptyRingIsNoRecords) {
    PlugInSample("SL200", "sl200.scenario");
    for (ecusim::ScenarioItem& item : m_scenario.history)
        if (item.element == "Pointer") item.attributes["value"] = "0";
    PlugIn(m_scenario);

    const KvtdiagResult history = Run("history");
    EXPECT_EQ(history.exitCode, 0) << history.err;
    EXPECT_NE(history.out.find("No records."), std::string::npos) << history.out;

    const nlohmann::json dtcs = Json("dtc");
    EXPECT_EQ(dtcs["count"], 3);
    EXPECT_FALSE(dtcs.contains("warnings")) << dtcs["warnings"];
}

// The SL200 empties its ring on the clear (pointer 0): the read after the clear finds no
// record, and the clear is a success.
TEST_F(HistoryCommandTest, SerialClearFindsTheRingEmptyAfterwards) {
    PlugInSample("SL200", "sl200.scenario");
    PlugIn(m_scenario);

    const KvtdiagResult run = Run("history clear --yes");

    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    EXPECT_NE(run.out.find("History cleared: the ECU holds no records now."), std::string::npos) << run.out;
}

// A CAN ECU that refuses its history records: the read fails naming the refusal, rather
// than listing records without values, and nothing is logged.
TEST_F(HistoryCommandTest, RefusedRecordsOnCANFailTheRead) {
    PlugInSample("CN600", "default.scenario");
    m_scenario.faults.push_back(testsupport::RefuseOn(ecusim::BytePattern("01 07 C0 08")));
    PlugIn(m_scenario);

    const KvtdiagResult run = Run("--json history");

    EXPECT_EQ(run.exitCode, 1) << run.err << run.out;
    const nlohmann::json out = nlohmann::json::parse(run.out);
    EXPECT_EQ(out["error"]["code"], 7) << out;
    EXPECT_NE(out["error"]["message"].get<std::string>().find("the ECU refused the history request"), std::string::npos)
        << out;
    const std::filesystem::path logs = m_install->Base() / "CONF/CN600/Log/All DTC History";
    EXPECT_FALSE(std::filesystem::exists(logs) && !std::filesystem::is_empty(logs));
}

TEST_F(HistoryCommandTest, ClearOnCANIsNotSupported) {
    PlugInSample("CN600", "default.scenario");
    PlugIn(m_scenario);

    const KvtdiagResult run = Run("history clear --yes");

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("not supported"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace dtcpagetest
