// kvtdiag runs that change the ECU, ended by a signal at each of their steps, against the
// in-process simulator on a pseudo-terminal: a function test on the serial-line SL200 (test
// mode on, the actuator driven, test mode off) and a maintenance write of two values of two
// bytes each on the length-framed LF400 (each byte written, then read back until the ECU
// has stored it). The answer of the step's request is held back until the run has taken
// the signal, so the signal comes while that step is under way. Whatever the signal and
// the step, the run exits with 128 + the signal's number and leaves the ECU, as the
// simulator's state shows it, out of test mode with every value the old one or the new
// one, whole.
#include <signal.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "pages/PageCommandSupport.h"
#include "platform/Registry.h"
#include "support/AnswerWindows.h"
#include "support/BackgroundRun.h"
#include "support/WaitUntil.h"

namespace dtcpagetest {
namespace {

// Every signal whose default action ends a process and that the process can catch, but
// for those that report a fault of the program itself (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGTRAP, SIGSYS, SIGABRT). The real-time signals are served as one range: its ends stand
// for it.
std::vector<int> EndingSignals() {
    return {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGUSR1,  SIGUSR2, SIGALRM,  SIGVTALRM,
            SIGPROF, SIGPOLL, SIGPWR,  SIGXCPU, SIGXFSZ,  SIGSTKFLT, SIGRTMIN, SIGRTMAX};
}

std::string SignalIdentifier(int signal) {
    if (signal == SIGRTMIN) return "RTMIN";
    if (signal == SIGRTMAX) return "RTMAX";
    const char* abbreviation = sigabbrev_np(signal);
    return abbreviation ? abbreviation : std::to_string(signal);
}

// A step of a run: the request whose answer is held back while the signal comes.
struct Step {
    const char* name;
    const char* request;   // a pattern of the request
    int skip;              // requests like it answered first
};

// What a key of the ECU's state may hold after the run; any key not named keeps its value.
struct Outcome {
    std::string key;
    std::vector<std::string> values;   // empty: any
};

struct ChangingRun {
    const char* name;
    const char* product;
    const char* scenario;
    const char* arguments;
    std::vector<Step> steps;
    size_t everySignalStep;   // the step that every signal is sent at
    std::vector<Outcome> outcomes;
};

// The SL200's requests of a function test: start of test mode, the fuel pump on, end of
// test mode; before them the identification of the start-up.
const ChangingRun kFunctionTest{"FunctionTest",
                        "SL200",
                        "sl200.scenario",
                        "test run 'Fuel pump' --method ON --yes",
                        {{"Startup", "01 43 41 30 30", 0},
                         {"TestModeStart", "01 5A 5A 46 30 30 31", 0},
                         {"Test", "01 54 5A 36 30 30 31", 0},
                         {"TestModeEnd", "01 5A 5A 46 30 30 30", 0}},
                        2,
                        {}};

// The LF400's oil change interval (250 h: 00 FA) becomes 300 h (01 2C), low byte to address
// 10 first, and the last service date (day B40F) becomes 2026.03.15 (B410); block 21 42
// holds both, high byte first, block 21 41 reads 01 while the memory stores a byte. The
// values are read twice (21 42) before the first write; after each byte the memory (21 41)
// and the value are read in turn three times, and after a value's last byte the value
// twice more, which ends that value.
const ChangingRun kMaintenanceWrite{"MaintenanceWrite",
                            "LF400",
                            "lf400.scenario",
                            "maintenance set MS_OILINT=300 MS_LASTSVC=2026.03.15 --yes",
                            {{"ValuesRead", "70 05 21 42", 0},
                             {"FirstByte", "70 06 3C 10", 0},
                             {"FirstByteReadBack", "70 05 21 41", 0},
                             {"SecondByte", "70 06 3C 11", 0},
                             {"SecondByteReadBack", "70 05 21 41", 3},
                             {"BetweenValues", "70 05 21 42", 9},
                             {"SecondValue", "70 06 3C 12", 0}},
                            1,
                            {{"block.21.42", {"00 FA B4 0F", "01 2C B4 0F", "00 FA B4 10", "01 2C B4 10"}},
                             {"writesAccepted", {}}}};

struct Cell {
    const ChangingRun* run;
    size_t step;
    int signal;
    bool stderrToClosedPipe;
};

void PrintTo(const Cell& cell, std::ostream* out) {
    *out << cell.run->name << " at " << cell.run->steps[cell.step].name << ", SIG" << SignalIdentifier(cell.signal);
}

// Every step with SIGHUP (a closed terminal), every signal at one step, and Ctrl-C there
// with the run's messages going to a pipe nobody reads.
std::vector<Cell> Cells() {
    std::vector<Cell> cells;
    for (const ChangingRun* run : {&kFunctionTest, &kMaintenanceWrite}) {
        for (size_t step = 0; step < run->steps.size(); ++step) cells.push_back({run, step, SIGHUP, false});
        for (int signal : EndingSignals())
            if (signal != SIGHUP) cells.push_back({run, run->everySignalStep, signal, false});
        cells.push_back({run, run->everySignalStep, SIGINT, true});
    }
    return cells;
}

std::string CellName(const ::testing::TestParamInfo<Cell>& info) {
    return std::string(info.param.run->name) + "_" + info.param.run->steps[info.param.step].name + "_SIG" +
           SignalIdentifier(info.param.signal) + (info.param.stderrToClosedPipe ? "_ClosedPipe" : "");
}

class InterruptedChangeTest : public PageCommandTest, public ::testing::WithParamInterface<Cell> {};

TEST_P(InterruptedChangeTest, LeavesTheEcuWhole) {
    const Cell& cell = GetParam();
    const ChangingRun& run = *cell.run;
    const Step& step = run.steps[cell.step];
    InstallSample(run.product);
    ecusim::Scenario scenario = ecusim::LoadScenario(std::string(KVTLL_SAMPLE_DIR) + "/sim/" + run.scenario);
    // Held back until the test lets it go; the run waits as long for it.
    ecusim::Fault held;
    held.kind = ecusim::FaultKind::Late;
    held.match = ecusim::BytePattern(step.request);
    held.skip = step.skip;
    held.delayMs = 10 * 60 * 1000;
    scenario.faults.push_back(held);
    PlugIn(scenario);
    const ecusim::EcuState before = m_sim->State();

    const std::string environment = testsupport::KvtdiagAnswerWindows(60000) + " KVTLL_MACHINE_REGISTRY='" +
                                    GetRegistryFile(HKEY_LOCAL_MACHINE).ToUtf8() + "' KVTLL_USER_REGISTRY='" +
                                    GetRegistryFile(HKEY_CURRENT_USER).ToUtf8() + "'";
    testsupport::BackgroundRun kvtdiag(
        KvtdiagInBackground(environment,
                            std::string(run.arguments) + " --port '" + m_pty.ClientPath() + "' --install '" +
                                BaseText() + "' --profile '" + (Root() / "host-profile.ini").string() + "'",
                            cell.stderrToClosedPipe),
        cell.stderrToClosedPipe);
    const ecusim::BytePattern pattern(step.request);
    const bool bAtStep = testsupport::WaitUntil(
        [&] {
            const std::vector<ecusim::Bytes> all = m_sim->Requests();
            return std::count_if(all.begin(), all.end(), [&](const ecusim::Bytes& r) { return pattern.Matches(r); }) >
                   step.skip;
        },
        std::chrono::seconds(30));
    kvtdiag.Signal(cell.signal);
    const bool bTaken = kvtdiag.WaitUntilTaken(cell.signal);
    m_sim->SendHeldNow();
    const int exitCode = kvtdiag.WaitForExit();

    const std::string err = commtest::ReadFile(Root() / "err.txt");
    ASSERT_TRUE(bAtStep) << "the run never reached the step\n" << err;
    EXPECT_TRUE(bTaken) << "the signal was not taken";
    EXPECT_EQ(exitCode, 128 + cell.signal) << "(-1: killed by it, or no end)\n" << err;
    const ecusim::EcuState after = m_sim->State();
    for (const auto& [key, value] : before) {
        const auto outcome = std::find_if(run.outcomes.begin(), run.outcomes.end(),
                                          [&](const Outcome& o) { return o.key == key; });
        const auto now = after.find(key);
        ASSERT_NE(now, after.end()) << key;
        if (outcome == run.outcomes.end()) {
            EXPECT_EQ(now->second, value) << "the ECU's " << key << " changed";
        } else if (!outcome->values.empty()) {
            EXPECT_THAT(outcome->values, ::testing::Contains(now->second)) << "the ECU's " << key;
        }
    }
    EXPECT_EQ(after.size(), before.size()) << "the ECU holds more than before (test mode's actuators driven?)";
}

INSTANTIATE_TEST_SUITE_P(Steps, InterruptedChangeTest, ::testing::ValuesIn(Cells()), CellName);

}  // namespace
}  // namespace dtcpagetest
