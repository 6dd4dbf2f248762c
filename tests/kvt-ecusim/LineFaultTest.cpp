// Faults of the line: a hang-up or a silence part-way through an answer, from a request
// on or some time after it, or some time after the client opened the line; what the
// client sees and what the ECU ran meanwhile.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "SimClient.h"
#include "sim/Scenario.h"
#include "sim/Simulator.h"
#include "support/WaitUntil.h"

namespace {

using ecusim::Bytes;
using testsupport::kEventBound;

// The SL200's clear of the history; its answer repeats the request.
const Bytes kClear{0x01, 'Z', 'Z', 'E', '0', '0', '0', '7', '5', 0x04};
const Bytes kInquiry{0x01, 0x50, 0x54, 0x04};
const Bytes kInquiryAnswer{0x01, 0x55, 'S', 0x04};

std::unique_ptr<ecusim::Simulator> Sl200With(const std::string& fault) {
    ecusim::Scenario scenario = ecusim::LoadScenario(KVTLL_SAMPLE_DIR "/sim/sl200.scenario");
    const ecusim::Scenario faults = ecusim::ParseScenario("<EcuScenario><Faults>" + fault + "</Faults></EcuScenario>");
    scenario.faults = faults.faults;
    auto sim = std::make_unique<ecusim::Simulator>(scenario);
    sim->Start();
    return sim;
}

TEST(LineFaultTest, HangUpPartWayThroughAnAnswerSendsThatPartOnly) {
    auto sim = Sl200With(R"(<Fault kind="hangup" match="01 'ZZE0'" at="6"/>)");
    simtest::SimClient client(*sim);
    client.Send(kClear);
    EXPECT_EQ(client.Receive(6), (Bytes{0x01, 'Z', 'Z', 'E', '0', '0'}));
    EXPECT_TRUE(client.FindsLineGone());
    EXPECT_EQ(sim->State().at("clears"), "1");   // the ECU ran the request
}

TEST(LineFaultTest, SilencePartWayThroughAnAnswerLastsUntilTheClientLeaves) {
    auto sim = Sl200With(R"(<Fault kind="silence" match="01 'ZZE0'" at="4"/>)");
    auto client = std::make_unique<simtest::SimClient>(*sim);
    client->Send(kClear);
    EXPECT_EQ(client->Receive(4), (Bytes{0x01, 'Z', 'Z', 'E'}));
    client->Send(kInquiry);
    ASSERT_TRUE(sim->WaitForRequests(2, kEventBound.count()));
    EXPECT_EQ(sim->RequestLog()[1].fault, "silence");
    EXPECT_EQ(sim->Sent(), 1u);   // the part of the clear's answer, nothing since

    client.reset();
    ASSERT_TRUE(sim->WaitForClientsLeft(1, kEventBound.count()));
    client = std::make_unique<simtest::SimClient>(*sim);
    EXPECT_EQ(client->Exchange(kInquiry, 4), kInquiryAnswer);
}

// A silence takes the requests that come while it lasts: the ECU runs them (their answers
// are lost), or with lost="request" never sees them.
TEST(LineFaultTest, SilenceRunsOrLosesTheRequestsItTakes) {
    for (const bool lost : {false, true}) {
        auto sim = Sl200With(std::string(R"(<Fault kind="silence" on="inquiry" lost=")") +
                             (lost ? "request" : "answer") + R"("/>)");
        simtest::SimClient client(*sim);
        client.Send(kInquiry);
        client.Send(kClear);
        ASSERT_TRUE(sim->WaitForRequests(2, kEventBound.count()));
        const auto log = sim->RequestLog();
        EXPECT_EQ(log[1].fault, "silence") << lost;
        EXPECT_EQ(log[1].reachedEcu, !lost);
        EXPECT_EQ(sim->State().at("clears"), lost ? "0" : "1");
        EXPECT_EQ(sim->Sent(), 0u);
    }
}

TEST(LineFaultTest, TimedSilenceEndsAndTheLineSpeaksAgain) {
    auto sim = Sl200With(R"(<Fault kind="silence" on="inquiry" delay="60000"/>)");
    simtest::SimClient client(*sim);
    client.Send(kInquiry);
    ASSERT_TRUE(sim->WaitForRequests(1, kEventBound.count()));
    sim->SkipWaits();
    EXPECT_EQ(client.Exchange(kInquiry, 4), kInquiryAnswer);
}

// The line stays while the fault's time has not come: an exchange goes through, then the
// test lets the time pass at once.
TEST(LineFaultTest, FaultsTimedFromARequestOrTheLineOpeningWaitForTheirTime) {
    for (const char* fault : {R"(<Fault kind="hangup" on="open" after="60000"/>)",
                              R"(<Fault kind="hangup" on="inquiry" after="60000"/>)"}) {
        auto sim = Sl200With(fault);
        simtest::SimClient client(*sim);
        EXPECT_EQ(client.Exchange(kInquiry, 4), kInquiryAnswer) << fault;
        EXPECT_EQ(client.Exchange(kInquiry, 4), kInquiryAnswer) << fault;
        sim->SkipWaits();
        EXPECT_TRUE(client.FindsLineGone());
    }
}

TEST(LineFaultTest, HangUpTimedFromTheLineOpeningComesNoSooner) {
    auto sim = Sl200With(R"(<Fault kind="hangup" on="open" after="300"/>)");
    const auto opened = std::chrono::steady_clock::now();
    simtest::SimClient client(*sim);
    EXPECT_TRUE(client.FindsLineGone());
    EXPECT_GE(std::chrono::steady_clock::now() - opened, std::chrono::milliseconds(300));
}

TEST(LineFaultScenarioTest, ReadsWhenAFaultOfTheLineStrikes) {
    const ecusim::Scenario s = ecusim::ParseScenario(R"(<EcuScenario><Faults>
        <Fault kind="hangup" at="6"/>
        <Fault kind="silence" on="open" after="1500"/>
        <Fault kind="silence" match="01 'C'" delay="200" lost="request"/>
      </Faults></EcuScenario>)");
    ASSERT_EQ(s.faults.size(), 3u);
    EXPECT_EQ(s.faults[0].strikeAt, 6u);
    EXPECT_FALSE(s.faults[0].afterMs);
    EXPECT_EQ(s.faults[1].on, ecusim::FaultTrigger::Open);
    EXPECT_EQ(s.faults[1].afterMs, 1500u);
    EXPECT_EQ(s.faults[1].delayMs, 0u);   // until the client leaves
    EXPECT_EQ(s.faults[2].delayMs, 200u);
    EXPECT_TRUE(s.faults[2].requestLost);
    for (const char* fault : {R"(<Fault kind="refuse" on="open"/>)", R"(<Fault kind="late" after="100"/>)",
                              R"(<Fault kind="hangup" at="3" lost="request"/>)", R"(<Fault kind="silence" after="-1"/>)",
                              R"(<Fault kind="hangup" on="close"/>)"})
        EXPECT_THROW(ecusim::ParseScenario(std::string("<EcuScenario><Faults>") + fault + "</Faults></EcuScenario>"),
                     std::runtime_error)
            << fault;
}

}  // namespace
