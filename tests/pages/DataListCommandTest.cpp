// kvtdiag datalist, simple-diag, initial-settings, ecm-reset and log show of their logs,
// run as a technician would against the in-process simulator on a pseudo-terminal with
// the sample installation's catalogue and models.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pages/DataListCommandSupport.h"
#include "support/BackgroundRun.h"
#include "support/KvtdiagDocument.h"
#include "support/KvtdiagRun.h"
#include "support/KvtdiagTerminal.h"
#include "support/SimFaults.h"
#include "support/WaitUntil.h"

extern char** environ;

namespace datalisttest {
namespace {

using ecusim::Bytes;

const Bytes kSerialEngineBlock{0x01, 'C', 'P', '1', '0', '0', '0', '1', '2', 0x04};
// The SL200's answer for block P20: software version 01020304, injector trim 85.
const std::string kSerialP20Text = "\x01" "CP200102030485000000000000000000000018" "\x04";
const Bytes kSerialP20Answer(kSerialP20Text.begin(), kSerialP20Text.end());
const Bytes kFramedECMReset{0x70, 0x05, 0x18, 0x02, 0x71};

TEST_F(DataListCommandTest, ReadsEveryTableOnceWithNamesValuesAndUnits) {
    PlugInSample("SL200", "sl200.scenario");
    const nlohmann::json out = Json("datalist");
    ASSERT_EQ(out["tables"].size(), 2u);
    EXPECT_EQ(out["tables"][0]["table"], "Engine");
    EXPECT_EQ(out["tables"][0]["values"],
              (nlohmann::json{Value("SL_RPM", "Engine speed", 820, "rpm"),
                              Value("SL_ECT", "Coolant temperature", 82, "°C"),
                              Value("SL_TPS", "Throttle position", 20.0, "%"),
                              Value("SL_RUN", "Engine state", "Running", "")}));
    EXPECT_EQ(out["tables"][1]["values"][0], Value("SL_VB", "Battery voltage", 13.8, "V"));
    EXPECT_EQ(out["refreshes"], 1);
    EXPECT_TRUE(out["log"].is_null());
    // Both tables have values in that block: one refresh of the page asks for it once.
    EXPECT_EQ(CountRequests(kSerialEngineBlock), 1u);
}

// The ECU's well-formed answer for block P20 comes in front of the engine block's answer:
// taken for it, engine speed and coolant would show 258 rpm and -37 °C.
TEST_F(DataListCommandTest, AnswerForAnotherBlockIsNotTakenForTheEngineBlock) {
    InstallSample("SL200");
    ecusim::Scenario scenario = SampleScenario("sl200.scenario");
    ecusim::Fault stray;
    stray.kind = ecusim::FaultKind::Garbage;
    stray.match = ecusim::BytePattern(ecusim::ToHex(kSerialEngineBlock));
    stray.garbage = kSerialP20Answer;
    scenario.faults.push_back(stray);
    PlugIn(scenario);

    const nlohmann::json out = Json("datalist");

    ASSERT_EQ(out["tables"].size(), 2u);
    EXPECT_EQ(out["tables"][0]["values"][0], Value("SL_RPM", "Engine speed", 820, "rpm"));
    EXPECT_EQ(out["tables"][0]["values"][1], Value("SL_ECT", "Coolant temperature", 82, "°C"));
}

TEST_F(DataListCommandTest, ListShowsTheTablesWithoutReading) {
    PlugInSample("SL200", "sl200.scenario");
    // A table named in any letter case, by its name or its lid.
    for (const char* table : {"Electrical", "' electrical'", "t_electric"}) {
        const nlohmann::json out = Json(std::string("datalist --list --table ") + table);
        ASSERT_EQ(out["tables"].size(), 1u) << table;
        EXPECT_EQ(out["tables"][0]["rows"][0]["key"], "SL_VB") << table;
    }
    EXPECT_EQ(CountRequests(kSerialEngineBlock), 0u);

    const KvtdiagResult unknown = Run("datalist --table Gearbox");
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_NE(unknown.err.find("--table Gearbox: the data list has no such table (it has: Engine, Electrical)"),
              std::string::npos)
        << unknown.err;
    const KvtdiagResult misspelt = Run("datalist --table Electrcal");
    EXPECT_EQ(misspelt.exitCode, 2);
    EXPECT_NE(misspelt.err.find("no such table (did you mean 'Electrical'?)"), std::string::npos) << misspelt.err;
}

// A refusal inside a table: the rows read show their values, the rows behind the refusal
// show none (null), the run names them and the refusal and exits 1, and the log holds
// them empty, so it reads back the same.
TEST_F(DataListCommandTest, RowsARefusalLeftUnreadAreNullAndTheRunFails) {
    PlugInSL200RefusingBlockP20();

    const KvtdiagResult run = Run("--json datalist --table Electrical --log");

    EXPECT_EQ(run.exitCode, 1) << run.err;
    const nlohmann::json out = nlohmann::json::parse(run.out);
    EXPECT_EQ(out["ok"], false);
    EXPECT_EQ(out["error"]["code"], 7);
    EXPECT_EQ(out["error"]["message"],
              "1 value was not read: Electrical/GCU SOFTWARE VERSION: the ECU refused the data-list request "
              "(error code 7)");
    ASSERT_EQ(out["tables"].size(), 1u);
    const nlohmann::json& values = out["tables"][0]["values"];
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0], Value("SL_VB", "Battery voltage", 13.8, "V"));
    EXPECT_EQ(values[2]["key"], "SL_VER");
    EXPECT_TRUE(values[2]["value"].is_null()) << values[2];
    EXPECT_NE(run.err.find("kvtdiag: 1 value was not read"), std::string::npos) << run.err;

    const nlohmann::json back = Show(out["log"].get<std::string>());
    ASSERT_EQ(back["tables"].size(), 1u);
    EXPECT_EQ(back["tables"][0], out["tables"][0]);
}

// A watch of a number of refreshes asks the ECU each time and logs every refresh; the log
// reads back through the page with the values shown.
TEST_F(DataListCommandTest, WatchWithLogReadsBackTheSame) {
    PlugInSample("SL200", "sl200.scenario");
    const nlohmann::json out = Json("datalist --table Engine --watch --count 3 --log");
    EXPECT_EQ(out["refreshes"], 3);
    EXPECT_GT(out["rate"].get<double>(), 0.0);
    EXPECT_EQ(CountRequests(kSerialEngineBlock), 3u);
    const std::string log = out["log"].get<std::string>();
    EXPECT_EQ(std::filesystem::path(log).parent_path(), LogFolder("Data List"));

    const nlohmann::json back = Show(log);
    EXPECT_EQ(back["reads"], 3);
    ASSERT_EQ(back["tables"].size(), 1u) << "only the table that was logged";
    EXPECT_EQ(back["tables"][0], out["tables"][0]);
    EXPECT_FALSE(back.contains("warnings")) << back["warnings"];
}

// With --json a watch is JSON Lines: each refresh a line as it comes (a reader has the
// first while the watch goes on), the run's document the last line.
TEST_F(DataListCommandTest, JsonWatchPrintsEachRefreshAsItComes) {
    PlugInSample("LF400", "lf400.scenario");
    const std::filesystem::path outFile = Root() / "out.txt";
    testsupport::BackgroundRun run(KvtdiagEnvironment() + " exec '" + std::string(KVTDIAG_PATH) +
                                   "' --json datalist --table Engine --watch" + Options() + " >'" + outFile.string() +
                                   "' 2>'" + (Root() / "err.txt").string() + "'");
    ASSERT_TRUE(run.Started());
    const bool bFirstLine =
        testsupport::WaitUntil([&] { return commtest::ReadFile(outFile).find('\n') != std::string::npos; });
    run.Signal(SIGINT);
    const int exitCode = run.WaitForExit();
    ASSERT_TRUE(bFirstLine) << "no refresh came out while the watch went on";
    EXPECT_EQ(exitCode, 130) << commtest::ReadFile(Root() / "err.txt");

    std::vector<nlohmann::json> lines;
    std::istringstream out(commtest::ReadFile(outFile));
    for (std::string line; std::getline(out, line);) {
        ASSERT_TRUE(nlohmann::json::accept(line)) << line;
        lines.push_back(nlohmann::json::parse(line));
    }
    ASSERT_GE(lines.size(), 2u);
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        EXPECT_EQ(lines[i]["refresh"], i + 1);
        EXPECT_EQ(lines[i]["tables"][0]["values"][1], Value("LF_ECT", "Coolant temperature", 82, "°C"));
    }
    EXPECT_EQ(lines.back()["ok"], false);
    EXPECT_EQ(lines.back()["refreshes"], lines.size() - 1);
    EXPECT_EQ(lines.back()["tables"], lines[lines.size() - 2]["tables"]);
}

// Ctrl-C ends a watch cleanly: exit 130 as shells expect, the log closed after whole
// refreshes and its path printed.
TEST_F(DataListCommandTest, CtrlCEndsAWatchWithACompleteLog) {
    PlugInSample("LF400", "lf400.scenario");
    const std::string command = KvtdiagEnvironment() + " exec '" + std::string(KVTDIAG_PATH) +
                                "' datalist --table Engine --watch --log" +
                                Options() + " >'" + (Root() / "out.txt").string() + "' 2>'" +
                                (Root() / "err.txt").string() + "'";
    testsupport::BackgroundRun run(command);
    ASSERT_TRUE(run.Started());
    // Four data requests a refresh: a few refreshes.
    const bool bWatching = m_sim->WaitForRequests(20, 10000);
    run.Signal(SIGINT);
    const int exitCode = run.WaitForExit();
    ASSERT_TRUE(bWatching);
    ASSERT_NE(exitCode, -1) << "the watch went on after Ctrl-C";
    EXPECT_EQ(exitCode, 130) << commtest::ReadFile(Root() / "err.txt");
    EXPECT_NE(commtest::ReadFile(Root() / "err.txt").find("stopped by Ctrl-C after "), std::string::npos);
    const std::string out = commtest::ReadFile(Root() / "out.txt");
    const size_t at = out.find("Data-list log: ");
    ASSERT_NE(at, std::string::npos) << out;
    const std::string log = out.substr(at + 15, out.find('\n', at) - at - 15);

    // Every refresh whole: a time-stamp row and five value rows (coolant in two units).
    const auto rows = LogRows(log);
    ASSERT_GE(rows.size(), 6u);
    EXPECT_EQ(rows.size() % 6, 0u);
    for (size_t i = 0; i < rows.size(); i += 6) EXPECT_EQ(rows[i][0].rfind("TimeStamp : ", 0), size_t{0}) << i;
    const nlohmann::json back = Show(log);
    EXPECT_EQ(back["reads"].get<size_t>(), rows.size() / 6);
    EXPECT_EQ(back["tables"][0]["values"][1], Value("LF_ECT", "Coolant temperature", 82, "°C"));
}

// Whether the process's main thread waits in a write to its standard output.
bool WaitsWritingStdout(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    std::string fd;
    return in >> number >> fd && number == SYS_write && fd == "0x1";
}

// Ctrl-C while a refresh that was read is being printed, to a reader that stopped reading:
// the note names that output as what is under way, and a second Ctrl-C ends the run at
// once all the same, without calling the refresh (whose values had all come) unfinished.
TEST_F(DataListCommandTest, CtrlCsDuringTheOutputOfARefreshEndTheRunAndNameTheOutput) {
    PlugInSample("LF400", "lf400.scenario");
    const std::filesystem::path fifo = Root() / "out.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);   // holds the pipe, never reads
    ASSERT_GE(reader, 0);
    ::fcntl(reader, F_SETPIPE_SZ, 4096);
    const char filler = ' ';
    while (::write(reader, &filler, 1) == 1) {
    }
    testsupport::BackgroundRun run(KvtdiagEnvironment() + " exec '" + std::string(KVTDIAG_PATH) +
                                   "' --json datalist --table Engine --watch --count 2" + Options() + " >'" +
                                   fifo.string() + "' 2>'" + (Root() / "err.txt").string() + "'");
    ASSERT_TRUE(run.Started());
    const auto errSays = [&](const char* text) {
        return commtest::ReadFile(Root() / "err.txt").find(text) != std::string::npos;
    };
    const bool bPrinting = testsupport::WaitUntil([&] { return WaitsWritingStdout(run.Pid()); });
    run.Signal(SIGINT);
    const bool bStopping = testsupport::WaitUntil([&] { return errSays("kvtdiag: stopping after"); });
    run.Signal(SIGINT);
    const int exitCode = run.WaitForExit();
    ::close(reader);

    const std::string err = commtest::ReadFile(Root() / "err.txt");
    ASSERT_TRUE(bPrinting) << "the first refresh was never printed\n" << err;
    ASSERT_TRUE(bStopping) << "the note of the first Ctrl-C waited for the output\n" << err;
    EXPECT_EQ(exitCode, 130) << err;
    EXPECT_NE(err.find("stopping after the output of refresh 1 of the data list"), std::string::npos) << err;
    EXPECT_NE(err.find("interrupted (Ctrl-C): the output of refresh 1 of the data list was not finished"),
              std::string::npos)
        << err;
}

// A watch cut off by a lost interface in the middle of a refresh: the log keeps the start of
// the table that was under way, so it reads back as the cut refresh it was, not with the
// values of the refresh before. The software version's block is the one cut off: it is
// unread; the rows of the engine block that refresh asked for show what the ECU sent then,
// or are unread too when the run ended before it logged them (which comes first depends on
// the machine's pace).
TEST_F(DataListCommandTest, AWatchCutOffMidRefreshLogsTheCutTableAsNotRead) {
    InstallSample("SL200");
    ecusim::Scenario scenario = SampleScenario("sl200.scenario");
    ecusim::Fault hangUp = testsupport::HangUpOn(ecusim::BytePattern("01 43 50 32 30"));   // block P20
    hangUp.skip = 1;   // the second refresh's
    scenario.faults.push_back(hangUp);
    PlugIn(scenario);

    const KvtdiagResult run = Run("--json datalist --watch --count 2 --log");

    EXPECT_EQ(run.exitCode, 1) << run.err;
    const std::vector<std::filesystem::path> logs = FilesIn(LogFolder("Data List"));
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(run.err.find("the interface went away"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(logs[0].string()), std::string::npos) << "names the log it kept: " << run.err;
    const nlohmann::json back = Show(logs[0].string());
    EXPECT_EQ(back["reads"], 4);
    ASSERT_EQ(back["tables"].size(), 2u);
    EXPECT_EQ(back["tables"][0]["values"][0], Value("SL_RPM", "Engine speed", 820, "rpm"));
    const nlohmann::json& electrical = back["tables"][1]["values"];
    ASSERT_EQ(electrical.size(), 3u);
    EXPECT_EQ(electrical[2]["key"], "SL_VER");
    EXPECT_TRUE(electrical[2]["value"].is_null()) << electrical[2];
    const nlohmann::json sent[] = {Value("SL_VB", "Battery voltage", 13.8, "V"),
                                   Value("SL_STA", "Starter switch", "ON", "")};
    for (size_t i = 0; i < 2; ++i) {
        if (!electrical[i]["value"].is_null()) {
            EXPECT_EQ(electrical[i], sent[i]);
        }
    }
}

TEST_F(DataListCommandTest, SimpleDiagnosisLogReadsBack) {
    PlugInSample("SL200", "sl200.scenario");
    const nlohmann::json out = Json("simple-diag --log");
    ASSERT_EQ(out["tables"].size(), 1u);
    EXPECT_EQ(out["tables"][0]["values"][2], Value("SL_VB", "Battery voltage", 13.8, "V"));
    const std::string log = out["log"].get<std::string>();
    EXPECT_EQ(std::filesystem::path(log).parent_path(), LogFolder("Simple Diagnosis"));

    const nlohmann::json back = Show(log);
    EXPECT_EQ(back["tables"], out["tables"]);
    ASSERT_EQ(back["info"].size(), 10u);
    EXPECT_EQ(back["info"][3], "SL200");
}

// Read once right after the start-up, as simple-diag does, a CAN ECU's values are those it
// broadcasts (820 / 4 = 205 rpm, 82 - 40 = 42 °C), not a frame it has not sent yet.
TEST_F(DataListCommandTest, CANSimpleDiagnosisShowsTheBroadcastValues) {
    PlugInSample("CN600", "default.scenario");
    const nlohmann::json out = Json("simple-diag");
    ASSERT_EQ(out["tables"].size(), 1u);
    EXPECT_EQ(out["tables"][0]["values"], (nlohmann::json{Value("CN_RPM", "Engine speed", 205, "rpm"),
                                                          Value("CN_ECT", "Coolant temperature", 42, "°C")}));
}

// A watch on CAN logs the ECU's values from its first refresh on.
TEST_F(DataListCommandTest, CANWatchLogsTheBroadcastValuesFromTheFirstRefresh) {
    PlugInSample("CN600", "default.scenario");
    const nlohmann::json out = Json("datalist --watch --count 4 --log");
    EXPECT_EQ(out["refreshes"], 4);
    EXPECT_EQ(out["tables"][0]["values"][0], Value("CN_RPM", "Engine speed", 205, "rpm"));

    // A refresh: the engine's time stamp, speed, coolant in two units, the switches' time
    // stamp, the PTO switch.
    const auto rows = LogRows(out["log"].get<std::string>());
    ASSERT_EQ(rows.size(), 24u);
    EXPECT_EQ(rows[1], (std::vector<std::string>{"Engine speed", "205", "rpm", "CN_RPM"}));
    for (size_t i = 1; i < 6; ++i) {
        if (i == 4) continue;
        EXPECT_EQ(rows[i], rows[18 + i]) << "row " << i << " of the first refresh";
    }
}

TEST_F(DataListCommandTest, InitialSettingsOnCAN) {
    PlugInSample("CN600", "default.scenario");
    const nlohmann::json out = Json("initial-settings");
    ASSERT_EQ(out["tables"].size(), 1u);
    EXPECT_EQ(out["tables"][0]["values"][0], Value("CN_IDLE", "Idle speed setting", 800, "rpm"));
}

TEST_F(DataListCommandTest, SimpleDiagnosisAndInitialSettingsOnLengthFramed) {
    PlugInSample("LF400", "lf400.scenario");
    const nlohmann::json diagnosis = Json("simple-diag");
    ASSERT_EQ(diagnosis["tables"].size(), 1u);
    EXPECT_EQ(diagnosis["tables"][0]["values"][0], Value("LF_RPM", "Engine speed", 800, "rpm"));
    EXPECT_EQ(diagnosis["tables"][0]["values"][1], Value("LF_ECT", "Coolant temperature", 82, "°C"));
    EXPECT_EQ(CountRequests({0x70, 0x05, 0x21, 0x0C, 0x5E}), 1u);
    EXPECT_EQ(CountRequests({0x70, 0x05, 0x21, 0x05, 0x65}), 1u);

    const nlohmann::json settings = Json("initial-settings");
    ASSERT_EQ(settings["tables"].size(), 1u);
    EXPECT_EQ(settings["tables"][0]["values"][0], Value("LF_IDLE", "Idle speed setting", 1200, "rpm"));
    EXPECT_EQ(settings["tables"][0]["values"][1], Value("LF_OILINT", "Oil change interval", 250, "h"));
    EXPECT_EQ(CountRequests({0x70, 0x05, 0x21, 0x43, 0x27}), 1u);
    EXPECT_EQ(CountRequests({0x70, 0x05, 0x21, 0x42, 0x28}), 1u);
}

// Counts and intervals are checked before the port is used, in words, with the command's
// help named; a number that starts with '-' is a value, not an option.
TEST_F(DataListCommandTest, CountAndIntervalOutOfRangeAreUsageErrors) {
    PlugInSample("SL200", "sl200.scenario");
    const struct {
        const char* arguments;
        const char* message;
    } cases[] = {
        {"--count 0", "'0': give a whole number from 1 to 1000000; see kvtdiag datalist --help"},
        {"--count -3", "'-3': give a whole number from 1 to 1000000; see kvtdiag datalist --help"},
        {"--count 2.5", "'2.5': give a whole number from 1 to 1000000; see kvtdiag datalist --help"},
        {"--interval 99999999", "'99999999': give a whole number from 0 to 3600000; see kvtdiag datalist --help"},
        {"--interval -1", "'-1': give a whole number from 0 to 3600000; see kvtdiag datalist --help"},
    };
    for (const auto& c : cases) {
        const KvtdiagResult run = Run(std::string("datalist --watch ") + c.arguments);
        EXPECT_EQ(run.exitCode, 2) << c.arguments;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.arguments << ": " << run.err;
    }
    EXPECT_TRUE(m_sim->Requests().empty()) << "nothing sent";
}

// A watch of N refreshes ends with the last one: no interval follows it (an hour here, so
// a wait would show as the run's time limit ending it).
TEST_F(DataListCommandTest, AWatchEndsWithItsLastRefresh) {
    PlugInSample("SL200", "sl200.scenario");
    const KvtdiagResult run =
        RunKvtdiag("--json datalist --watch --count 1 --interval 3600000" + Options(), Root() / "stderr.txt",
                   KvtdiagEnvironment() + " timeout 120");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(testsupport::RunDocument(run.out)["refreshes"], 1);
}

// The ECM reset changes the ECU: without a terminal it needs --yes, checked before the
// port is touched; the ECU's answer is reported.
TEST_F(DataListCommandTest, ECMResetNeedsYesAndReportsTheAnswer) {
    PlugInSample("LF400", "lf400.scenario");
    const KvtdiagResult refused = Run("ecm-reset");
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("confirm it with --yes"), std::string::npos) << refused.err;
    EXPECT_TRUE(m_sim->Requests().empty()) << "nothing sent";

    const nlohmann::json out = Json("ecm-reset --yes");
    EXPECT_EQ(out["reset"], true);
    EXPECT_EQ(CountRequests(kFramedECMReset), 3u);
}

// Where the ECU has no reset, the technician is told so before being asked to confirm one.
TEST_F(DataListCommandTest, ECMResetWhereTheProtocolHasNoneIsRefusedBeforeAsking) {
    PlugInSample("SL200", "sl200.scenario");
    std::string seen;
    EXPECT_EQ(testsupport::RunKvtdiagOnTerminal("ecm-reset" + Options(), "yes", seen, KvtdiagEnvironment()), 1);
    EXPECT_EQ(seen.find("Type yes"), std::string::npos) << seen;
    EXPECT_NE(seen.find("the ECM reset is not supported on protocol 1 (serial line) for the SL200: nothing was sent"),
              std::string::npos)
        << seen;

    const KvtdiagResult run = Run("--json ecm-reset --yes");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(nlohmann::json::parse(run.out)["error"]["code"], 1) << run.out;
}

}  // namespace
}  // namespace datalisttest
