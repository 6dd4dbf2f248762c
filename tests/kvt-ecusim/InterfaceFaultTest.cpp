// Faults of the interface itself: one that echoes what it receives in front of its answer,
// and one that stops taking bytes for a while, so the client's writes block.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "SimClient.h"
#include "sim/Scenario.h"
#include "sim/Simulator.h"
#include "support/WaitUntil.h"

namespace {

using ecusim::Bytes;
using testsupport::kEventBound;

const Bytes kClear{0x01, 'Z', 'Z', 'E', '0', '0', '0', '7', '5', 0x04};
const Bytes kPointer{0x01, 'B', 'H', '0', '1', '0', '0', '0', 'B', 0x04};
const Bytes kPointerAnswer{0x01, 'B', 'H', '0', '1', '0', '2', '0', '9', 0x04};
const Bytes kInquiry{0x01, 0x50, 0x54, 0x04};
const Bytes kInquiryAnswer{0x01, 0x55, 'S', 0x04};

Bytes Joined(Bytes first, const Bytes& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

std::unique_ptr<ecusim::Simulator> Sl200With(const std::string& fault) {
    ecusim::Scenario scenario = ecusim::LoadScenario(KVTLL_SAMPLE_DIR "/sim/sl200.scenario");
    scenario.faults = ecusim::ParseScenario("<EcuScenario><Faults>" + fault + "</Faults></EcuScenario>").faults;
    auto sim = std::make_unique<ecusim::Simulator>(scenario);
    sim->Start();
    return sim;
}

struct EchoCase {
    const char* name;
    const char* fault;
    Bytes request;
    Bytes seen;
    const char* clears;   // what the ECU holds afterwards
};

void PrintTo(const EchoCase& c, std::ostream* out) { *out << c.name; }

const EchoCase kEchoCases[] = {
    {"RequestThenItsAnswer", R"(<Fault kind="echo" match="01 'BH'"/>)", kPointer, Joined(kPointer, kPointerAnswer), "0"},
    {"InquiryThenItsAnswer", R"(<Fault kind="echo" on="inquiry"/>)", kInquiry, Joined(kInquiry, kInquiryAnswer), "0"},
    {"ClearThatRan", R"(<Fault kind="echo" match="01 'ZZ'"/>)", kClear, Joined(kClear, kClear), "1"},
    {"ClearTheEcuNeverGot", R"(<Fault kind="echo" match="01 'ZZ'" lost="request"/>)", kClear, kClear, "0"},
};

class EchoTest : public ::testing::TestWithParam<EchoCase> {};

// The echo and the answer come as one; the next exchange finds nothing else on the line.
TEST_P(EchoTest, EchoComesInFrontOfTheAnswer) {
    const EchoCase& c = GetParam();
    auto sim = Sl200With(c.fault);
    simtest::SimClient client(*sim);
    EXPECT_EQ(client.Exchange(c.request, c.seen.size()), c.seen);
    EXPECT_EQ(client.Exchange(kInquiry, 4), kInquiryAnswer);
    EXPECT_EQ(sim->State().at("clears"), c.clears);
}

INSTANTIATE_TEST_SUITE_P(Sl200, EchoTest, ::testing::ValuesIn(kEchoCases),
                         [](const auto& test) { return std::string(test.param.name); });

// A stall set off by the inquiry: its answer still comes, then the client's next write
// cannot go out until the stall ends (the stall is in force before that answer goes out);
// what it writes then reaches the ECU.
TEST(StallTest, ClientWritesBlockUntilTheInterfaceTakesBytesAgain) {
    auto sim = Sl200With(R"(<Fault kind="stall" on="inquiry" delay="60000"/>)");
    simtest::SimClient client(*sim);
    EXPECT_EQ(client.Exchange(kInquiry, 4), kInquiryAnswer);

    CommTimeouts t = client.Port().GetTimeouts();
    t.WriteTotalTimeoutConstant = 200;
    client.Port().SetTimeouts(t);
    DWORD written = 1;
    EXPECT_TRUE(client.Port().Write(kClear.data(), DWORD(kClear.size()), &written));
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(sim->RequestLog().size(), 1u);
    EXPECT_EQ(sim->State().at("clears"), "0");

    sim->SkipWaits();
    EXPECT_EQ(client.Exchange(kClear, kClear.size()), kClear);
    EXPECT_EQ(sim->State().at("clears"), "1");
}

TEST(InterfaceFaultScenarioTest, ReadsEchoAndStall) {
    const ecusim::Scenario s = ecusim::ParseScenario(R"(<EcuScenario><Faults>
        <Fault kind="echo" count="0"/>
        <Fault kind="stall" on="open" after="100"/>
      </Faults></EcuScenario>)");
    ASSERT_EQ(s.faults.size(), 2u);
    EXPECT_EQ(s.faults[0].kind, ecusim::FaultKind::Echo);
    EXPECT_EQ(s.faults[0].count, 0);
    EXPECT_EQ(s.faults[1].kind, ecusim::FaultKind::Stall);
    EXPECT_EQ(s.faults[1].delayMs, 500u);
    EXPECT_EQ(s.faults[1].afterMs, 100u);
    for (const char* fault : {R"(<Fault kind="stall" lost="request"/>)", R"(<Fault kind="echo" on="open"/>)"})
        EXPECT_THROW(ecusim::ParseScenario(std::string("<EcuScenario><Faults>") + fault + "</Faults></EcuScenario>"),
                     std::runtime_error)
            << fault;
}

}  // namespace
