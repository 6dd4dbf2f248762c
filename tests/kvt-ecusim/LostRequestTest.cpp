// A fault that keeps the request from the ECU, against one that loses what goes back: the
// serial-line clear of the history under each, as the client sees it and as the ECU holds
// it afterwards.
#include <gtest/gtest.h>

#include <string>

#include "SimClient.h"
#include "sim/Bytes.h"
#include "sim/Scenario.h"
#include "sim/Simulator.h"
#include "support/WaitUntil.h"

namespace {

using ecusim::Bytes;
using ecusim::FaultKind;

// The SL200 clear of the history; without a fault its answer repeats it and it sets clears to 1,
// pointer H.01 to 0 and all H slots to 00.
const Bytes kClear{0x01, 'Z', 'Z', 'E', '0', '0', '0', '7', '5', 0x04};
const Bytes kInquiry{0x01, 0x50, 0x54, 0x04};
// The three bytes the client receives under a Refuse fault.
const Bytes kRefusal{0x01, 0x15, 0x04};

// A fault kind and whether it keeps the request from the ECU; each kind appears once with each
// setting.
struct Case {
    const char* name;
    FaultKind kind;
    bool requestLost;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

const Case kCases[] = {
    {"RefusedAfterTheEcuCleared", FaultKind::Refuse, false},
    {"RefusedBeforeTheEcuSawIt", FaultKind::Refuse, true},
    {"UnansweredAfterTheEcuCleared", FaultKind::NoAnswer, false},
    {"UnansweredBeforeTheEcuSawIt", FaultKind::NoAnswer, true},
    {"HungUpAfterTheEcuCleared", FaultKind::HangUp, false},
    {"HungUpBeforeTheEcuSawIt", FaultKind::HangUp, true},
};

class LostRequestTest : public ::testing::TestWithParam<Case> {};

TEST_P(LostRequestTest, TheEcuHoldsWhatItRan) {
    const Case& c = GetParam();
    // The fault is built in code and added before Start instead of coming from scenario text; its
    // other fields keep their defaults.
    ecusim::Fault fault;
    fault.kind = c.kind;
    fault.requestLost = c.requestLost;
    ecusim::Simulator sim(ecusim::LoadScenario(KVTLL_SAMPLE_DIR "/sim/sl200.scenario"));
    sim.AddFault(fault);
    sim.Start();
    simtest::SimClient client(sim);

    client.Send(kClear);
    // What the client sees depends on the kind alone, not on requestLost: Refuse sends kRefusal,
    // NoAnswer sends nothing so the next inquiry's answer is the first bytes read, and HangUp
    // drops the line.
    switch (c.kind) {
    case FaultKind::Refuse:
        EXPECT_EQ(client.Receive(kRefusal.size()), kRefusal);
        break;
    case FaultKind::NoAnswer:
        // The next answer is the first thing on the line.
        EXPECT_EQ(client.Exchange(kInquiry, 4), (Bytes{0x01, 0x55, 'S', 0x04}));
        break;
    default:
        EXPECT_TRUE(client.FindsLineGone());
        break;
    }

    // The client's view does not show when the record is written, above all after a hang-up, so
    // the test waits for the first log entry.
    ASSERT_TRUE(sim.WaitForRequests(1, testsupport::kEventBound.count()));
    const ecusim::RequestRecord record = sim.RequestLog().front();
    EXPECT_EQ(record.request, kClear);
    EXPECT_EQ(record.fault, ecusim::FaultKindName(c.kind));
    EXPECT_EQ(record.reachedEcu, !c.requestLost);
    // A lost request reaches no ECU and so records no changes; one that ran records the clear's
    // changes.
    EXPECT_EQ(record.changes.empty(), c.requestLost);
    const ecusim::EcuState state = sim.State();
    // With the request lost the sample's values stay (2 and 01 03 FF 00); otherwise the clear has
    // emptied them.
    EXPECT_EQ(state.at("clears"), c.requestLost ? "0" : "1");
    EXPECT_EQ(state.at("pointer.H.01"), c.requestLost ? "2" : "0");
    EXPECT_EQ(state.at("slots.H"), c.requestLost ? "01 03 FF 00" : "00 00 00 00");
}

INSTANTIATE_TEST_SUITE_P(Sl200Clear, LostRequestTest, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(LostRequestScenarioTest, SaysWhichFaultsLoseTheirRequest) {
    // lost="request" sets requestLost, while lost="answer" and no lost attribute leave it false.
    const ecusim::Scenario s = ecusim::ParseScenario(R"(<EcuScenario><Faults>
        <Fault kind="refuse" lost="request"/>
        <Fault kind="none" lost="answer"/>
        <Fault kind="hangup"/>
      </Faults></EcuScenario>)");
    ASSERT_EQ(s.faults.size(), 3u);
    EXPECT_TRUE(s.faults[0].requestLost);
    EXPECT_FALSE(s.faults[1].requestLost);
    EXPECT_FALSE(s.faults[2].requestLost);
    // Kinds late, cut and garbage cannot take lost="request", and "both" is no value of lost; each
    // must throw.
    for (const char* xml : {"<EcuScenario><Faults><Fault kind='late' lost='request'/></Faults></EcuScenario>",
                            "<EcuScenario><Faults><Fault kind='cut' lost='request'/></Faults></EcuScenario>",
                            "<EcuScenario><Faults><Fault kind='garbage' lost='request'/></Faults></EcuScenario>",
                            "<EcuScenario><Faults><Fault kind='none' lost='both'/></Faults></EcuScenario>"})
        EXPECT_THROW(ecusim::ParseScenario(xml), std::runtime_error) << xml;
}

}  // namespace
