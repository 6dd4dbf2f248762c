// kvtdiag test list, test run and test command, run as a technician would against the
// in-process simulator on a pseudo-terminal: the actuator driven on each protocol, and
// test mode ended on every way out (the simulator's record of requests tells).
#include <signal.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pages/PageCommandSupport.h"
#include "support/BackgroundRun.h"
#include "support/SimFaults.h"
#include "support/WaitUntil.h"

namespace dtcpagetest {
namespace {

using Bytes = std::vector<uint8_t>;

const Bytes kStartMode = SerialFrame("ZZF00177");
const Bytes kEndMode = SerialFrame("ZZF00076");
const Bytes kPumpOn = SerialFrame("TZ600109");

ecusim::Fault FaultOn(ecusim::FaultKind kind, const Bytes& request) {
    ecusim::Fault fault;
    fault.kind = kind;
    fault.match = ecusim::BytePattern(ecusim::ToHex(request));
    fault.count = 0;
    return fault;
}

class FunctionTestCommandTest : public PageCommandTest {
protected:
    void PlugInSample(const std::string& product, const std::string& scenarioFile) {
        InstallSample(product);
        m_scenario = ecusim::LoadScenario(std::string(KVTLL_SAMPLE_DIR) + "/sim/" + scenarioFile);
    }
    // The ECU requests after the start-up's, with repeats of a request right after itself
    // counted once (the protocol's retries are not what these tests are about).
    std::vector<Bytes> TestRequests(const Bytes& first) const {
        const std::vector<Bytes> all = m_sim->Requests();
        std::vector<Bytes> out;
        auto it = std::find(all.begin(), all.end(), first);
        for (; it != all.end(); ++it)
            if (out.empty() || out.back() != *it) out.push_back(*it);
        return out;
    }

    ecusim::Scenario m_scenario;
};

TEST_F(FunctionTestCommandTest, ListShowsTestsMethodsAndCommandsOffline) {
    InstallSample("SL200");
    const KvtdiagResult run = RunKvtdiag("--json test list SL200 --install '" + BaseText() + "'", Root() / "stderr.txt");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const nlohmann::json out = nlohmann::json::parse(run.out);
    ASSERT_EQ(out["tests"].size(), 3u);
    EXPECT_EQ(out["tests"][0]["name"], "Fuel pump");
    EXPECT_EQ(out["tests"][0]["lid"], "FT_PUMP");
    EXPECT_EQ(out["tests"][0]["methods"], nlohmann::json::parse(R"([{"number":0,"name":"ON"},{"number":1,"name":"OFF"}])"));
    // The service pull (level 2) is not offered in the standard mode.
    EXPECT_EQ(out["tests"][2]["methods"].size(), 1u);
    EXPECT_EQ(out["commands"], nlohmann::json::parse(R"(["Function Test Mode Ending","Function Test Mode Starting"])"));
}

struct RunCase {
    const char* name;
    const char* product;
    const char* scenario;
    const char* arguments;
    std::vector<Bytes> requests;   // from the first of them on
};

class FunctionTestRunTest : public FunctionTestCommandTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(FunctionTestRunTest, DrivesTheActuatorAndEndsTestMode) {
    PlugInSample(GetParam().product, GetParam().scenario);
    PlugIn(m_scenario);
    const nlohmann::json out = Json(std::string("test run ") + GetParam().arguments + " --yes");
    EXPECT_EQ(out["result"], 1);
    EXPECT_EQ(out["text"], "Command Success");
    EXPECT_EQ(out["testModeEnded"], true);
    EXPECT_EQ(TestRequests(GetParam().requests.front()), GetParam().requests);
}

INSTANTIATE_TEST_SUITE_P(
    Protocols, FunctionTestRunTest,
    ::testing::Values(
        RunCase{"SerialLine", "SL200", "sl200.scenario", "'Fuel pump' --method ON", {kStartMode, kPumpOn, kEndMode}},
        // Test and method named in any letter case.
        RunCase{"AnyLetterCase", "SL200", "sl200.scenario", "' FUEL PUMP' --method on", {kStartMode, kPumpOn, kEndMode}},
        RunCase{"LengthFramed", "LF400", "lf400.scenario", "FT_INJ --method 'Cylinder 1'",
                {ecusim::ParseHex("70 06 30 01 01 58")}},
        RunCase{"CAN", "CN600", "default.scenario", "'Starter relay' --method 0",
                {ecusim::ParseHex("01 07 C0 40 10 01 00 00 00 00 01 97 04")}}),
    [](const auto& test) { return std::string(test.param.name); });

// A test the ECU refuses: its text, exit 1, and test mode ended all the same.
TEST_F(FunctionTestCommandTest, TestModeIsEndedAfterAFailedTest) {
    PlugInSample("SL200", "sl200.scenario");
    m_scenario.faults.push_back(FaultOn(ecusim::FaultKind::Refuse, kPumpOn));
    PlugIn(m_scenario);
    const KvtdiagResult run = Run("test run 'Fuel pump' --method ON --yes");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.out.find("Fuel pump (ON): Invalid Commmand"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("error code 7"), std::string::npos) << run.err;
    EXPECT_EQ(TestRequests(kStartMode), (std::vector<Bytes>{kStartMode, kPumpOn, kEndMode}));
}

// A start the ECU refuses: nothing is driven, and the end goes out in case the ECU
// entered test mode after all.
TEST_F(FunctionTestCommandTest, AFailedStartDrivesNothingAndEndsTestMode) {
    PlugInSample("SL200", "sl200.scenario");
    m_scenario.faults.push_back(FaultOn(ecusim::FaultKind::Refuse, kStartMode));
    PlugIn(m_scenario);
    const KvtdiagResult run = Run("test run 'Fuel pump' --method ON --yes");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("starting test mode failed: the ECU refused the start of test mode (error code 7)"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(TestRequests(kStartMode), (std::vector<Bytes>{kStartMode, kEndMode}));
}

// kvtdiag test run in the background.
class FunctionTestInterruptTest : public FunctionTestCommandTest {
protected:
    // The ECU answers the test and the end of test mode 3 s late.
    void PlugInLateECU() {
        PlugInSample("SL200", "sl200.scenario");
        for (const Bytes& request : {kPumpOn, kEndMode}) {
            ecusim::Fault late = FaultOn(ecusim::FaultKind::Late, request);
            late.delayMs = 3000;
            m_scenario.faults.push_back(late);
        }
        PlugIn(m_scenario);
    }
    std::unique_ptr<testsupport::BackgroundRun> Start() {
        return std::make_unique<testsupport::BackgroundRun>(KvtdiagInBackground(
            KvtdiagEnvironment(), "test run 'Fuel pump' --method ON --yes --port '" + m_pty.ClientPath() +
                                      "' --install '" + BaseText() + "' --profile '" +
                                      (Root() / "host-profile.ini").string() + "'"));
    }
    bool WaitForError(const std::string& text) {
        return testsupport::WaitUntil([&] { return Err().find(text) != std::string::npos; });
    }
    std::string Err() const { return commtest::ReadFile(Root() / "err.txt"); }
    bool WaitForRequest(const Bytes& request) {
        return testsupport::WaitUntil([&] {
            const auto all = m_sim->Requests();
            return std::find(all.begin(), all.end(), request) != all.end();
        }, std::chrono::seconds(30));
    }
};

// The line lost while the actuator is driven: the run ends at once and says that test mode
// may still be on, and what ends it.
TEST_F(FunctionTestInterruptTest, LostLineSaysTestModeMayStillBeOn) {
    PlugInSample("SL200", "sl200.scenario");
    m_scenario.faults.push_back(testsupport::HangUpOn(ecusim::BytePattern(ecusim::ToHex(kPumpOn))));
    PlugIn(m_scenario);
    const auto run = Start();
    const int exitCode = run->WaitForExit();
    EXPECT_EQ(exitCode, 1) << Err();
    EXPECT_NE(Err().find("the interface went away"), std::string::npos) << Err();
    EXPECT_NE(Err().find("the ECU may still be in test mode: switching it off and on ends it, and so does "
                              "'kvtdiag test command \"Function Test Mode Ending\"'"),
              std::string::npos)
        << Err();
}

// A second Ctrl-C while the run finishes does not cut it short: the actuator is not left
// in test mode. (Every signal at every step: InterruptedChangeTest.)
TEST_F(FunctionTestInterruptTest, AnotherCtrlCStillEndsTestMode) {
    PlugInLateECU();
    const auto run = Start();
    const bool bTesting = WaitForRequest(kPumpOn);
    run->Signal(SIGINT);
    const bool bStopping = WaitForError("kvtdiag: stopping after");
    run->Signal(SIGINT);
    const bool bTold = WaitForError("kvtdiag: still finishing");
    const int exitCode = run->WaitForExit();
    ASSERT_TRUE(bTesting && bStopping) << Err();
    EXPECT_TRUE(bTold) << Err();
    EXPECT_EQ(exitCode, 130) << Err();
    EXPECT_NE(Err().find("interrupted (Ctrl-C): test mode was ended"), std::string::npos) << Err();
    EXPECT_EQ(TestRequests(kStartMode), (std::vector<Bytes>{kStartMode, kPumpOn, kEndMode}));
    EXPECT_EQ(m_sim->State().at("testMode"), "off");
}

// Without a terminal and without --yes nothing is sent; unknown tests and methods are
// refused before anything is sent.
TEST_F(FunctionTestCommandTest, NothingIsSentWithoutConfirmationOrAKnownTest) {
    PlugInSample("SL200", "sl200.scenario");
    PlugIn(m_scenario);
    const struct {
        const char* arguments;
        int exitCode;
        const char* message;
    } cases[] = {
        {"test run 'Fuel pump' --method ON", 2, "--yes"},
        {"test command 'Function Test Mode Ending'", 2, "--yes"},
        {"test run 'Fuel pmup' --method ON --yes", 2, "did you mean 'Fuel pump'?"},
        {"test run 'Fuel pump' --method ONN --yes", 2, "its methods: 0 ON, 1 OFF"},
        {"test command 'Function Test Mode Stopping' --yes", 2, "no named command"},
        // It would end the run with the ECU in test mode.
        {"test command 'Function Test Mode Starting' --yes", 2, "would leave the ECU in test mode"},
        {"test command 'function test mode STARTING' --yes", 2, "would leave the ECU in test mode"},
    };
    for (const auto& c : cases) {
        m_sim->ClearRequests();
        const KvtdiagResult run = Run(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.arguments << "\n" << run.err;
        const auto all = m_sim->Requests();
        for (const Bytes& request : {kStartMode, kPumpOn, kEndMode})
            EXPECT_EQ(std::count(all.begin(), all.end(), request), 0) << c.arguments;
    }
}

TEST_F(FunctionTestCommandTest, CommandShowsTheResultText) {
    PlugInSample("SL200", "sl200.scenario");
    ecusim::Fault refuseSecond = FaultOn(ecusim::FaultKind::Refuse, kEndMode);
    refuseSecond.skip = 1;
    m_scenario.faults.push_back(refuseSecond);
    PlugIn(m_scenario);
    const nlohmann::json out = Json("test command 'Function Test Mode Ending' --yes");
    EXPECT_EQ(out["result"], 1);
    EXPECT_EQ(out["text"], "Command Success");

    const KvtdiagResult refused = Run("test command 'Function Test Mode Ending' --yes");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.out.find("Function Test Mode Ending: Invalid Commmand"), std::string::npos) << refused.out;
    EXPECT_NE(refused.err.find("error code 7"), std::string::npos) << refused.err;
}

}  // namespace
}  // namespace dtcpagetest
