// What the serial-line and CAN ECUs keep of function tests, request by request on the
// pseudo-terminal: the serial line's function-test mode with the actuators driven in it,
// and the CAN tests running; neither ends because the client goes away.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "SimClient.h"
#include "sim/Scenario.h"
#include "sim/Simulator.h"
#include "support/WaitUntil.h"

namespace {

using ecusim::Bytes;
using testsupport::kEventBound;

using simtest::Frame;

// The SL200's commands (list Z) and tests (list T); each confirming answer repeats the request.
const Bytes kModeOn = Frame("ZZF00177");
const Bytes kModeOff = Frame("ZZF00076");
const Bytes kClear = Frame("ZZE00174");
const Bytes kPumpOn = Frame("TZ600109");
const Bytes kGlowOn = Frame("TZ610108");

// The entries of the ECU's state whose names start with one of the prefixes.
ecusim::EcuState Entries(const ecusim::Simulator& sim, std::initializer_list<std::string> prefixes) {
    ecusim::EcuState picked;
    for (const auto& [name, value] : sim.State())
        for (const std::string& prefix : prefixes)
            if (name.rfind(prefix, 0) == 0) picked[name] = value;
    return picked;
}

class SerialTestModeTest : public ::testing::Test {
protected:
    SerialTestModeTest() : m_sim(ecusim::LoadScenario(std::string(KVTLL_SAMPLE_DIR) + "/sim/sl200.scenario")) {
        m_sim.Start();
        m_client = std::make_unique<simtest::SimClient>(m_sim);
    }
    Bytes Exchange(const Bytes& request, size_t answerSize) { return m_client->Exchange(request, answerSize); }
    ecusim::EcuState TestState() const { return Entries(m_sim, {"testMode", "driven.", "clears"}); }

    ecusim::Simulator m_sim;
    std::unique_ptr<simtest::SimClient> m_client;
};

TEST_F(SerialTestModeTest, ActuatorsRunUntilTestModeEnds) {
    using State = ecusim::EcuState;
    EXPECT_EQ(TestState(), (State{{"testMode", "off"}, {"clears", "0"}}));
    EXPECT_EQ(Exchange(kModeOn, 10), kModeOn);
    EXPECT_EQ(Exchange(kPumpOn, 10), kPumpOn);
    EXPECT_EQ(Exchange(kGlowOn, 10), kGlowOn);
    EXPECT_EQ(Exchange(kClear, 10), kClear);
    const State left{{"testMode", "on"}, {"driven.T60", "01"}, {"driven.T61", "01"}, {"clears", "1"}};
    EXPECT_EQ(TestState(), left);

    // The client goes away in the middle: the ECU stays as it was left.
    m_client.reset();
    ASSERT_TRUE(m_sim.WaitForClientsLeft(1, kEventBound.count()));
    m_client = std::make_unique<simtest::SimClient>(m_sim);
    EXPECT_EQ(TestState(), left);

    EXPECT_EQ(Exchange(kModeOff, 10), kModeOff);
    EXPECT_EQ(TestState(), (State{{"testMode", "off"}, {"clears", "1"}}));

    // A test sent outside the mode still drives its actuator (nothing in the protocol
    // refuses it), and the mode's end stops it.
    EXPECT_EQ(Exchange(kPumpOn, 10), kPumpOn);
    EXPECT_EQ(TestState(), (State{{"testMode", "off"}, {"driven.T60", "01"}, {"clears", "1"}}));
    EXPECT_EQ(Exchange(kModeOff, 10), kModeOff);
    EXPECT_EQ(TestState(), (State{{"testMode", "off"}, {"clears", "1"}}));
}

// CAN: the starter relay (item 40 10 01) and the warning beacon (40 10 02) of the CN600,
// method byte 01 ON and 00 OFF, answered on 0x7B2.
TEST(CanTestModeTest, TestsRunUntilTheirOffMethodAlsoWithoutTheClient) {
    ecusim::Simulator sim(ecusim::ParseScenario(R"(<EcuScenario><Interface protocol="C"/>
        <Tests><Test d0="40" recId="7B2"/></Tests></EcuScenario>)"));
    sim.Start();
    auto client = std::make_unique<simtest::SimClient>(sim);
    using State = ecusim::EcuState;

    EXPECT_EQ(client->Exchange({0x01, 0x07, 0xC0, 0x40, 0x10, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x97, 0x04}, 13),
              (Bytes{0x01, 0x07, 0xB2, 0x40, 0x10, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0xE5, 0x04}));
    EXPECT_EQ(client->Exchange({0x01, 0x07, 0xC0, 0x40, 0x10, 0x02, 0x00, 0x00, 0x00, 0x00, 0x01, 0x94, 0x04}, 13),
              (Bytes{0x01, 0x07, 0xB2, 0x40, 0x10, 0x02, 0x00, 0x00, 0x00, 0x00, 0x01, 0xE6, 0x04}));
    const State both{{"test.40 10 01 00 00 00 00", "01"}, {"test.40 10 02 00 00 00 00", "01"}};
    EXPECT_EQ(Entries(sim, {"test."}), both);

    client.reset();
    ASSERT_TRUE(sim.WaitForClientsLeft(1, kEventBound.count()));
    client = std::make_unique<simtest::SimClient>(sim);
    EXPECT_EQ(Entries(sim, {"test."}), both);

    EXPECT_EQ(client->Exchange({0x01, 0x07, 0xC0, 0x40, 0x10, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x96, 0x04}, 13),
              (Bytes{0x01, 0x07, 0xB2, 0x40, 0x10, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE4, 0x04}));
    EXPECT_EQ(Entries(sim, {"test."}), (State{{"test.40 10 02 00 00 00 00", "01"}}));
}

}  // namespace
