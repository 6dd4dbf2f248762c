// kvtdiag rewrite and kvtdiag maintenance, run as a technician would against the
// in-process simulator on a pseudo-terminal with the sample LF400: values shown with units
// and choices, writes checked before anything is sent, confirmed by reading back, a
// Ctrl-C that stops after the value under way (every signal at each step of a write:
// InterruptedChangeTest), and the log of every write.
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "env/Utility.h"
#include "pages/PageCommandSupport.h"
#include "platform/Registry.h"
#include "sim/LengthFramedEcu.h"
#include "support/BackgroundRun.h"
#include "support/TempFolder.h"
#include "support/TempInstallation.h"
#include "support/WaitUntil.h"

namespace dtcpagetest {
namespace {

using ecusim::Bytes;
using WriteFault = ecusim::LengthFramedEcu::WriteFault;

// 300 h = 0x012C to addresses 10 and 11 (low byte first); 2026.03.15 = day 0xB410 to 12, 13.
const Bytes kWriteInterval300Low{0x70, 0x06, 0x3C, 0x10, 0x2C, 0x12};
const Bytes kWriteInterval300High{0x70, 0x06, 0x3C, 0x11, 0x01, 0x3C};
const Bytes kWriteDateLow{0x70, 0x06, 0x3C, 0x12, 0x10, 0x2C};
const Bytes kWriteIdle1300{0x70, 0x06, 0x3B, 0x43, 0x82, 0x8A};

class RewriteCommandTest : public PageCommandTest {
protected:
    void SetUp() override {
        PageCommandTest::SetUp();
        InstallSample("LF400");
        m_scenario = ecusim::LoadScenario(std::string(KVTLL_SAMPLE_DIR) + "/sim/lf400.scenario");
        TempInstallation::SetRegText(HKEY_LOCAL_MACHINE, PRODUCT_REGISTRY_KEY, u"Dealer Name", u"Garage Nord");
    }
    // kvtdiag with the test's settings store, so that it reads (and could write) only the
    // test's dealer entries.
    std::string Environment() const {
        return KvtdiagEnvironment() + " KVTLL_MACHINE_REGISTRY='" + GetRegistryFile(HKEY_LOCAL_MACHINE).ToUtf8() +
               "' KVTLL_USER_REGISTRY='" + GetRegistryFile(HKEY_CURRENT_USER).ToUtf8() + "'";
    }
    KvtdiagResult Run(const std::string& arguments) {
        return RunKvtdiag(arguments + Options(), Root() / "stderr.txt", Environment());
    }
    nlohmann::json Json(const std::string& arguments) {
        const KvtdiagResult run = Run("--json " + arguments);
        EXPECT_EQ(run.exitCode, 0) << run.err << run.out;
        return run.exitCode == 0 ? nlohmann::json::parse(run.out) : nlohmann::json::object();
    }
    std::string Options() const {
        return " --port '" + m_pty.ClientPath() + "' --install '" + BaseText() + "' --profile '" +
               (Root() / "host-profile.ini").string() + "'";
    }
    ecusim::LengthFramedEcu& Ecu() { return dynamic_cast<ecusim::LengthFramedEcu&>(m_sim->GetEcu()); }
    size_t Writes() const {
        const std::vector<Bytes> all = m_sim->Requests();
        return static_cast<size_t>(std::count_if(all.begin(), all.end(), [](const Bytes& b) { return b.size() == 6; }));
    }

    ecusim::Scenario m_scenario;
};

TEST_F(RewriteCommandTest, ShowListsValuesWithUnitsAndChoices) {
    PlugIn(m_scenario);
    const nlohmann::json rewrite = Json("rewrite show");
    ASSERT_EQ(rewrite["settings"].size(), 3u);
    EXPECT_EQ(rewrite["settings"][0]["key"], "DEALER_NAME");
    EXPECT_EQ(rewrite["settings"][0]["value"], "Garage Nord");
    EXPECT_EQ(rewrite["settings"][2]["key"], "RW_IDLE");
    EXPECT_EQ(rewrite["settings"][2]["value"], 1200);
    EXPECT_EQ(rewrite["settings"][2]["deviceValue"], 0x78);
    EXPECT_EQ(rewrite["settings"][2]["choices"], (nlohmann::json{"1100 rpm", "1200 rpm", "1300 rpm"}));
    EXPECT_EQ(rewrite["settings"][2]["unit"], "rpm") << "every choice is a number of rpm";

    const KvtdiagResult run = Run("maintenance show");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const char* text : {"MS_OILINT", "Oil change interval", "250", "MS_LASTSVC", "2026.03.14", "year.month.day"})
        EXPECT_NE(run.out.find(text), std::string::npos) << text << "\n" << run.out;
}

// Both values written byte by byte, each read back: old -> new and "confirmed" per value.
TEST_F(RewriteCommandTest, SetWritesReadsBackAndReportsEachValue) {
    PlugIn(m_scenario);
    const nlohmann::json out = Json("maintenance set MS_OILINT=300 ms_lastsvc=2026.03.15 --yes");
    ASSERT_EQ(out["changes"].size(), 2u);
    EXPECT_EQ(out["changes"][0]["old"], 250);
    EXPECT_EQ(out["changes"][0]["new"], 300);
    EXPECT_EQ(out["changes"][0]["confirmed"], true);
    EXPECT_EQ(out["changes"][1]["old"], "2026.03.14");
    EXPECT_EQ(out["changes"][1]["new"], "2026.03.15");
    EXPECT_EQ(out["changes"][1]["confirmed"], true);
    EXPECT_EQ(CountRequests(kWriteInterval300Low), 1u);
    EXPECT_EQ(CountRequests(kWriteInterval300High), 1u);
    EXPECT_EQ(Ecu().GetBlock(0x21, 0x42), (Bytes{0x01, 0x2C, 0xB4, 0x10}));
}

// A value is typed as the table shows it: a choice by its number in the unit shown beside
// it, in any letter case, and an edited number with or without its unit.
TEST_F(RewriteCommandTest, ValuesAreTakenInTheUnitTheTableShows) {
    struct Case {
        const char* arguments;
        std::vector<Bytes> writes;
    };
    const Case cases[] = {
        {"rewrite set RW_IDLE=1300", {kWriteIdle1300}},
        {"rewrite set 'rw_idle=1300 RPM'", {kWriteIdle1300}},
        {"rewrite set 'RW_IDLE= 1300rpm'", {kWriteIdle1300}},
        {"maintenance set 'MS_OILINT=300 h'", {kWriteInterval300Low, kWriteInterval300High}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        PlugIn(m_scenario);
        const nlohmann::json out = Json(std::string(c.arguments) + " --yes");
        ASSERT_EQ(out["changes"].size(), 1u) << out;
        EXPECT_EQ(out["changes"][0]["confirmed"], true) << out;
        for (const Bytes& write : c.writes) EXPECT_EQ(CountRequests(write), 1u);
    }
}

// A dealer entry goes to the settings store and is read back; nothing is sent to the ECU.
TEST_F(RewriteCommandTest, DealerEntriesAreWrittenToTheSettingsStore) {
    PlugIn(m_scenario);
    const nlohmann::json out = Json("rewrite set 'Dealer No=0815' --yes");
    ASSERT_EQ(out["changes"].size(), 1u);
    EXPECT_EQ(out["changes"][0]["key"], "DEALER_NO");
    EXPECT_EQ(out["changes"][0]["confirmed"], true);
    CString stored;
    EXPECT_TRUE(CUtility::ReadRegText(HKEY_LOCAL_MACHINE, PRODUCT_REGISTRY_KEY, u"Dealer No", stored));
    EXPECT_EQ(stored, u"0815");
    EXPECT_EQ(Writes(), 0u);
}

// A machine without a settings store: the first dealer entry makes the file and its key
// where this user may write them, and a store without the key gets it.
TEST_F(RewriteCommandTest, DealerEntryMakesTheSettingsStoreAndItsKey) {
    PlugIn(m_scenario);
    const std::filesystem::path fresh = Root() / "etc" / "kvtll" / "machine-settings";
    const std::filesystem::path otherKey = Root() / "other-settings";
    TempFolder::Write(otherKey.string(), "[SOFTWARE\\Other]\nName=sz:x\n");
    for (const std::filesystem::path& store : {fresh, otherKey}) {
        SCOPED_TRACE(store);
        const KvtdiagResult run = RunKvtdiag("--json rewrite set DEALER_NO=0815 --yes" + Options(), Root() / "stderr.txt",
                                             KvtdiagEnvironment() + " KVTLL_MACHINE_REGISTRY='" + store.string() + "'");
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(nlohmann::json::parse(run.out)["changes"][0]["confirmed"], true);
        EXPECT_NE(commtest::ReadFile(store).find("[SOFTWARE\\Varro\\Mk.T]\nDealer No=sz:0815\n"), std::string::npos)
            << commtest::ReadFile(store);
    }
    EXPECT_EQ(Writes(), 0u);
}

// A settings store this user cannot write: the file, the key and the reason are named, with
// what lets the user write it, before anything is asked or written.
TEST_F(RewriteCommandTest, SettingsStoreThatCannotBeWrittenIsNamedBeforeAnythingIsWritten) {
    if (geteuid() != 0) GTEST_SKIP() << "only root gives a file to another user";
    PlugIn(m_scenario);
    const std::string user = getpwuid(geteuid())->pw_name;
    const std::filesystem::path blocker = Root() / "blocker";
    TempFolder::Write(blocker.string(), "a file where the store's folder should be");
    const std::filesystem::path foreign = Root() / "foreign" / "machine-settings";
    std::filesystem::create_directory(foreign.parent_path());
    TempFolder::Write(foreign.string(), "[SOFTWARE\\Varro\\Mk.T]\nDealer No=sz:1\n");
    const uid_t other = 65534;
    ASSERT_EQ(::chown(foreign.c_str(), other, static_cast<gid_t>(-1)), 0);
    const passwd* otherUser = getpwuid(other);
    struct Case {
        std::filesystem::path store;
        std::string reason;
        std::string remedy;
    };
    const Case cases[] = {
        {blocker / "machine-settings", blocker.string() + " is not a folder",
         ", which kvtdiag makes, with the file, once " + user + " may write " + blocker.string() + " ('sudo install -d -o " +
             user + " " + blocker.string() + "')"},
        {foreign, "it belongs to " + (otherUser ? std::string(otherUser->pw_name) : "user " + std::to_string(other)) +
                      ", and only its owner writes it",
         ": run kvtdiag as the file's owner, or give the file and its folder to " + user + " ('sudo chown " + user + " " +
             foreign.parent_path().string() + " " + foreign.string() + "; sudo chmod go-w " +
             foreign.parent_path().string() + " " + foreign.string() + "')"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.store);
        const KvtdiagResult run = RunKvtdiag("--json rewrite set DEALER_NO=0815 --yes" + Options(), Root() / "stderr.txt",
                                             KvtdiagEnvironment() + " KVTLL_MACHINE_REGISTRY='" + c.store.string() + "'");
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_EQ(nlohmann::json::parse(run.out)["error"]["message"],
                  "rewrite set: nothing was written: DEALER_NO: the settings store " + c.store.string() +
                      " cannot be written (" + c.reason +
                      "); the dealer entries are kept there in the key [SOFTWARE\\Varro\\Mk.T]" + c.remedy)
            << run.out;
    }
    EXPECT_EQ(commtest::ReadFile(foreign), "[SOFTWARE\\Varro\\Mk.T]\nDealer No=sz:1\n");
    EXPECT_FALSE(std::filesystem::exists(Root() / "blocker" / "machine-settings"));
}

// A refused write: exit 1, the value reported as not confirmed, never as written, with the
// same outcome as the table says.
TEST_F(RewriteCommandTest, RefusedWriteIsReportedAsNotConfirmed) {
    m_scenario.parameters[0].attributes["write"] = "refuse";   // 3B 43: the idle setting
    PlugIn(m_scenario);
    const KvtdiagResult run = Run("--json rewrite set 'RW_IDLE=1300 rpm' --yes");
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const nlohmann::json out = nlohmann::json::parse(run.out);
    EXPECT_FALSE(out["ok"].get<bool>());
    EXPECT_EQ(out["changes"][0]["confirmed"], false);
    EXPECT_TRUE(out["changes"][0]["written"].is_null()) << out["changes"][0];
    EXPECT_EQ(out["changes"][0]["outcome"], "NOT confirmed (refused, or read back different); the ECU holds 1200 rpm");
    EXPECT_EQ(out["changes"][0]["readBack"], 1200);
    EXPECT_NE(out["error"]["message"].get<std::string>().find("0 of 1"), std::string::npos) << out;
    EXPECT_EQ(CountRequests(kWriteIdle1300), 1u);
    EXPECT_EQ(Ecu().GetBlock(0x21, 0x43), Bytes{0x78});
}

// The ECU's refusal of a write (00 00) is taken at once: the value is sent once and
// reported as refused (result 2, error code 7), and the ECU keeps what it held.
TEST_F(RewriteCommandTest, RefusalOfAWriteIsTakenAtOnce) {
    m_scenario.answers.push_back({ecusim::BytePattern("70 06 3B 43"), {0x00, 0x00}});
    PlugIn(m_scenario);
    const KvtdiagResult run = Run("--json rewrite set 'RW_IDLE=1300 rpm' --yes");
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const nlohmann::json out = nlohmann::json::parse(run.out);
    EXPECT_EQ(out["changes"][0]["result"], 2) << out;
    EXPECT_EQ(out["error"]["code"], 7) << out;
    EXPECT_EQ(CountRequests(kWriteIdle1300), 1u);
    EXPECT_EQ(Ecu().GetBlock(0x21, 0x43), Bytes{0x78});
}

// An ECU that stores its writes at once but answers them only after every attempt of the
// exchange has given up, with the library's own answer window: the interval's write fails
// after its low byte was stored, leaving 44 (0x002C), neither 250 nor 300. The old byte is
// put back and read back, and the run and the log say what the ECU holds.
TEST_F(RewriteCommandTest, AWriteCutShortIsPutBackAndTheRunSaysWhatTheECUHolds) {
    ecusim::Fault late;
    late.kind = ecusim::FaultKind::Late;
    late.match = ecusim::BytePattern("70 06 3C");
    late.count = 0;
    late.delayMs = 5000;
    m_scenario.faults.push_back(late);
    PlugIn(m_scenario);

    const KvtdiagResult run = RunKvtdiag("--json maintenance set MS_OILINT=300 --yes" + Options(),
                                         Root() / "stderr.txt", Environment() + " KVTDIAG_ANSWER_WINDOW=1");

    EXPECT_EQ(run.exitCode, 1) << run.err;
    const nlohmann::json out = nlohmann::json::parse(run.out);
    const nlohmann::json& change = out["changes"][0];
    EXPECT_EQ(change["confirmed"], false) << out;
    EXPECT_EQ(change["readBack"], 250) << out;
    EXPECT_EQ(change["restored"], true) << out;
    EXPECT_EQ(Ecu().GetBlock(0x21, 0x42), (Bytes{0x00, 0xFA, 0xB4, 0x0F}));
    EXPECT_EQ(CountRequests(kWriteInterval300High), 0u);
    const std::vector<std::vector<std::string>> rows = LogRows(out["log"].get<std::string>());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][6], "250") << "the log's Read Back";
    EXPECT_NE(rows[1][8].find("; old value restored"), std::string::npos) << rows[1][8];
}

// Every write is logged under the page's log name, whatever happened: one row per value
// with what it was, what was asked, what the ECU held afterwards and the result; the log
// reads back with the log reader and kvtdiag log show shows it as it is.
TEST_F(RewriteCommandTest, EveryWriteIsLoggedWithWhatHappened) {
    using Row = std::vector<std::string>;   // Name .. Result, without the time stamp
    struct Case {
        const char* name;
        size_t nFaulty;      // the scenario parameter given the write fault
        const char* fault;   // "" for none
        const char* arguments;
        int exitCode;
        std::vector<Row> rows;
    };
    const char* confirmed = "written and confirmed";
    const char* different = "not confirmed (refused, or read back different)";
    const Row oilInterval{"Oil change interval", "LF_OILINT", "MS_OILINT", "250", "300"};
    const Row serviceDate{"Last service date", "LF_LASTSVC", "MS_LASTSVC", "2026.03.14", "2026.03.15", "2026.03.15",
                          "1", confirmed};
    const auto with = [](Row row, std::initializer_list<std::string> rest) {
        row.insert(row.end(), rest);
        return row;
    };
    const Case cases[] = {
        {"confirmed", 0, "", "maintenance set MS_OILINT=300 MS_LASTSVC=2026.03.15", 0,
         {with(oilInterval, {"300", "1", confirmed}), serviceDate}},
        {"refused", 0, "refuse", "rewrite set 'RW_IDLE=1300 rpm'", 1,
         {{"Idle speed", "LF_IDLE", "RW_IDLE", "1200 rpm", "1300 rpm", "1200 rpm", "2", different}}},
        // The low byte stored as 2D (45), and the old one put back as FB: the ECU now holds
        // 251, neither old nor new, and the next value still goes.
        {"corrupted", 1, "corrupt", "maintenance set MS_OILINT=300 MS_LASTSVC=2026.03.15", 1,
         {with(oilInterval, {"251", "2", std::string(different) + "; old value NOT restored"}), serviceDate}},
        // A dealer entry: what the settings store holds after the write.
        {"dealer", 0, "", "rewrite set 'DEALER_NAME=Garage Süd, Halle 2'", 0,
         {{"Dealer name", "Dealer Name", "", "Garage Nord", "Garage Süd, Halle 2", "Garage Süd, Halle 2", "1",
           confirmed}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ecusim::Scenario scenario = m_scenario;
        if (*c.fault) scenario.parameters[c.nFaulty].attributes["write"] = c.fault;
        PlugIn(scenario);
        const KvtdiagResult run = Run(std::string("--json ") + c.arguments + " --yes");
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        const nlohmann::json out = nlohmann::json::parse(run.out);
        ASSERT_TRUE(out["log"].is_string()) << out;
        const std::string log = out["log"];
        EXPECT_EQ(std::filesystem::path(log).parent_path(), m_install->Base() / "CONF/LF400/Log/Device Configuration");
        EXPECT_NE(log.find("_LOG_REWRITE_MODE_02_LF400_"), std::string::npos) << log;

        std::vector<Row> rows = LogRows(log);
        ASSERT_EQ(rows.size(), c.rows.size() + 1);
        EXPECT_EQ(rows[0], (Row{"TimeStamp", "Name", "Key", "Lid", "Before", "Requested", "Read Back", "Code",
                                "Result"}));
        for (size_t i = 0; i < c.rows.size(); ++i)
            EXPECT_EQ(Row(rows[i + 1].begin() + 1, rows[i + 1].end()), c.rows[i]) << "row " << i;

        const KvtdiagResult shown = ShowLog(log);
        ASSERT_EQ(shown.exitCode, 0) << shown.err;
        const nlohmann::json document = nlohmann::json::parse(shown.out);
        EXPECT_EQ(document["titles"], rows[0]);
        EXPECT_EQ(document["rows"].size(), c.rows.size());
        EXPECT_FALSE(document.contains("tables") || document.contains("dtcs")) << "read as another page's log";
    }
}

// Every value is checked before anything is sent; without a terminal only --yes confirms.
TEST_F(RewriteCommandTest, WrongValuesOrNoConfirmationSendNothing) {
    PlugIn(m_scenario);
    struct Case {
        const char* arguments;
        const char* message;
    };
    const Case cases[] = {
        {"maintenance set MS_OILINT=300 MS_LASTSVC=2026.02.30 --yes", "MS_LASTSVC: not a date"},
        {"maintenance set MS_OILINT=3x --yes", "not a whole number"},
        {"maintenance set MS_OILINT=70000 --yes", "does not fit 2 byte(s)"},
        {"rewrite set 'RW_IDLE=1250 rpm' --yes", "not one of the choices"},
        {"rewrite set NOPE=1 --yes", "RW_IDLE"},
        {"maintenance set MS_OILINT=300", "--yes"},
    };
    for (const Case& c : cases) {
        const KvtdiagResult run = Run(c.arguments);
        EXPECT_EQ(run.exitCode, 2) << c.arguments << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.arguments << "\n" << run.err;
    }
    EXPECT_EQ(Writes(), 0u);
}

// Ctrl-C while the first value is being stored: it is finished and confirmed, the second is
// never sent, and the report and the log say what was not written. (Every signal at every
// step of a write, and what the ECU is left holding: InterruptedChangeTest.)
TEST_F(RewriteCommandTest, CtrlCStopsAfterTheValueUnderWay) {
    m_scenario.lengthFramed["e2pBusy"] = "40";   // each byte keeps the memory busy a while
    PlugIn(m_scenario);
    const std::string command = Environment() + " exec '" + std::string(KVTDIAG_PATH) +
                                "' --json maintenance set MS_OILINT=300 MS_LASTSVC=2026.03.15 --yes" + Options() +
                                " >'" + (Root() / "out.txt").string() + "' 2>'" + (Root() / "err.txt").string() + "'";
    testsupport::BackgroundRun run(command);
    ASSERT_TRUE(run.Started());
    const bool bWriting = testsupport::WaitUntil([&] { return Ecu().WritesAccepted() >= 1; });
    run.Signal(SIGINT);
    const int exitCode = run.WaitForExit();
    ASSERT_TRUE(bWriting);
    ASSERT_NE(exitCode, -1) << "the write went on after Ctrl-C";
    EXPECT_EQ(exitCode, 130) << commtest::ReadFile(Root() / "err.txt");
    const nlohmann::json out = nlohmann::json::parse(commtest::ReadFile(Root() / "out.txt"));
    EXPECT_EQ(out["cancelled"], true);
    EXPECT_EQ(out["changes"][0]["confirmed"], true);
    EXPECT_EQ(out["changes"][1]["written"], false);
    EXPECT_NE(out["error"]["message"].get<std::string>().find("1 value(s) not written"), std::string::npos) << out;
    EXPECT_EQ(CountRequests(kWriteInterval300High), 1u);
    EXPECT_EQ(CountRequests(kWriteDateLow), 0u);
    // The log says what was done and what was not.
    const std::vector<std::vector<std::string>> rows = LogRows(out["log"].get<std::string>());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].back(), "written and confirmed");
    EXPECT_EQ(rows[2][3], "MS_LASTSVC");
    EXPECT_EQ(rows[2].back(), "not written (cancelled)");
}

}  // namespace
}  // namespace dtcpagetest
