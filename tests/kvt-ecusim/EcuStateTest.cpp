// What each ECU of the simulator holds, as a test reads it after the fact: the changes each
// request made, request by request, for the four sample ECUs on a real pseudo-terminal.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "sim/Bytes.h"
#include "sim/Scenario.h"
#include "sim/Simulator.h"
#include "sim/StateReport.h"
#include "SimClient.h"

namespace {

using ecusim::Bytes;
using ecusim::StateChanges;

using simtest::Frame;

// Builds a run of n '0' characters to pad the hex text of SL200 history blocks to 32 characters:
// "010744881F40" is 12 characters, so 20 zeros follow it, matching "FF" plus 30 zeros for block
// H.52.
std::string Zeros(size_t n) { return std::string(n, '0'); }

// One request, the whole answer expected on the line, and the changes the request log should
// record for it; an empty changes list means the request left the state as it was, as the second
// busy clear does.
struct Exchange {
    Bytes request;
    Bytes answer;
    StateChanges changes;
};

struct Case {
    const char* name;
    const char* scenario;   // a sample file, or the text of a scenario
    std::vector<Exchange> exchanges;
};

// Text beginning with '<' is parsed as a scenario; anything else is taken as the name of a sample
// file under the sample folder's sim directory.
ecusim::Scenario Load(const std::string& scenario) {
    if (scenario.front() == '<') return ecusim::ParseScenario(scenario);
    return ecusim::LoadScenario(std::string(KVTLL_SAMPLE_DIR) + "/sim/" + scenario);
}

// State name of the CAN function test; its value before "" and after "" stand for the item being
// absent, which the final state check also reads as "".
const std::string kCanTestItem = "test.40 10 01 00 00 00 00";

// Lets gtest print a failing case by its name rather than by its bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

const Case kCases[] = {
    {"SerialLineClearOfTheHistory", "sl200.scenario",
     {{Frame("ZZE00075"), Frame("ZZE00075"),
       {{"block.H.50", {"010744881F40" + Zeros(20), "000744881F40" + Zeros(20)}},
        {"block.H.51", {"030352641F72" + Zeros(20), "000352641F72" + Zeros(20)}},
        {"block.H.52", {"FF" + Zeros(30), Zeros(32)}},
        {"pointer.H.01", {"2", "0"}},
        {"clears", {"0", "1"}},
        {"slots.H", {"01 03 FF 00", "00 00 00 00"}}}}}},
    {"LengthFramedClearBusyTwiceThenDone", "lf400.scenario",
     {{{0x70, 0x05, 0x18, 0x01, 0x72}, {0x00, 0x05, 0x18, 0x01, 0xE2}, {{"clear", {"idle", "busy"}}}},
      {{0x70, 0x05, 0x18, 0x01, 0x72}, {0x00, 0x05, 0x18, 0x01, 0xE2}, {}},
      {{0x70, 0x05, 0x18, 0x01, 0x72},
       {0x00, 0x05, 0x18, 0x00, 0xE3},
       {{"clear", {"busy", "idle"}},
        {"clears", {"0", "1"}},
        {"block.15.01", {"0C 03 1C E8", "00 00 00 00"}},
        {"block.15.02", {"0C 03 88", "00 00 00"}},
        {"block.15.11", {"0F 01 0E 10", "00 00 00 00"}},
        {"block.15.12", {"0F 01 6E", "00 00 00"}},
        {"block.17.00", {"0C 03", "00 00"}}}}}},
    {"EqvDiagnosticModeThenAWrite", "eqv.scenario",
     {{Frame("EB000106"), Frame("EB000106"), {{"diagnosticMode", {"off", "on"}}}},
      {Frame("DBDA0506"), Frame("DBDA0506"), {{"setting.DA", {"00", "05"}}}}}},
    {"CanFirstRequestStartsTheBroadcasts", "default.scenario",
     {{{0x01, 0x07, 0xC0, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC6, 0x04},
       {0x01, 0x07, 0xB0, 0x03, 0x60, 0x05, 0x01, 0x07, 0x00, 0x00, 0x00, 0xD7, 0x04},
       {{"broadcasts", {"off", "on"}}}}}},
    // Without broadcasts, so the answers are all the line carries.
    {"CanFunctionTestRunsUntilItsOffByte",
     R"(<EcuScenario><Interface protocol="C"/><Tests><Test d0="40" recId="7B2"/></Tests></EcuScenario>)",
     {{{0x01, 0x07, 0xC0, 0x40, 0x10, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x97, 0x04},
       {0x01, 0x07, 0xB2, 0x40, 0x10, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0xE5, 0x04},
       {{kCanTestItem, {"", "01"}}}},
      {{0x01, 0x07, 0xC0, 0x40, 0x10, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x96, 0x04},
       {0x01, 0x07, 0xB2, 0x40, 0x10, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE4, 0x04},
       {{kCanTestItem, {"01", ""}}}}}},
};

class EcuStateTest : public ::testing::TestWithParam<Case> {};

TEST_P(EcuStateTest, EachRequestShowsWhatItChanged) {
    const Case& c = GetParam();
    ecusim::Simulator sim(Load(c.scenario));
    sim.Start();
    simtest::SimClient client(sim);

    // The expected answer's length tells Exchange how many bytes to read, and the log is checked
    // after every exchange, so entry i must belong to request i.
    for (size_t i = 0; i < c.exchanges.size(); ++i) {
        const Exchange& e = c.exchanges[i];
        EXPECT_EQ(client.Exchange(e.request, e.answer.size()), e.answer) << i;
        const std::vector<ecusim::RequestRecord> log = sim.RequestLog();
        // ASSERT stops the case if a request went unlogged, before log[i] is read past the end.
        ASSERT_EQ(log.size(), i + 1);
        EXPECT_EQ(log[i].request, e.request) << i;
        EXPECT_EQ(log[i].answer, e.answer) << i;
        EXPECT_EQ(log[i].fault, "") << i;
        EXPECT_TRUE(log[i].reachedEcu) << i;
        EXPECT_EQ(log[i].changes, e.changes) << i;
    }
    // The state read directly holds what the last change of each name left.
    std::map<std::string, std::string> last;
    // A later change of the same name overwrites an earlier one, so the LF400 "clear" ends at
    // "idle" although its first change set "busy".
    for (const Exchange& e : c.exchanges)
        for (const auto& [name, change] : e.changes) last[name] = change.after;
    const ecusim::EcuState state = sim.State();
    // A name missing from the state counts as "", which is how the CAN test item reads once its
    // off byte has run.
    for (const auto& [name, value] : last) EXPECT_EQ(state.count(name) ? state.at(name) : "", value) << name;
}

// Each case's name becomes the test's suffix, so names must be unique and valid as gtest
// identifiers.
INSTANTIATE_TEST_SUITE_P(SampleEcus, EcuStateTest, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
