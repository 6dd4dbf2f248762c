// Faults of the CAN ECU's broadcasts: frames of one identifier dropped, garbled (cut short,
// other bytes, a wrong checksum) or sent late, for a window counted in turns or in time,
// after which the broadcasts go on as before.
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>

#include "SimClient.h"
#include "sim/CanEcu.h"
#include "sim/Scenario.h"
#include "sim/Simulator.h"

namespace {

using ecusim::Bytes;

// Engine speed 820 (03 34) on 0x18F and the PTO switch (bit 5) on 0x190.
const Bytes kSpeed{0x01, 0x01, 0x8F, 0x03, 0x34, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xB9, 0x04};
const Bytes kPto{0x01, 0x01, 0x90, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xB1, 0x04};
const Bytes kDeviceCodeRequest{0x01, 0x07, 0xC0, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC6, 0x04};
const Bytes kDeviceCodeAnswer{0x01, 0x07, 0xB0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xB7, 0x04};

std::string Scenario(unsigned periodMs, const std::string& faults) {
    return R"(<EcuScenario><Interface protocol="C"/>
      <Can broadcastPeriod=")" + std::to_string(periodMs) + R"(">)" + faults + R"(</Can>
      <Values>
        <Value recId="18F" byte="0" bit="7" bits="16" raw="820"/>
        <Value recId="190" byte="0" bit="5" bits="1" raw="1"/>
      </Values></EcuScenario>)";
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Windows counted in turns, seen on the line: the turns are told apart by their content,
// so the machine's speed does not matter.
TEST(CanEcuBroadcastFaultTest, WindowsOfTurnsDropAndGarbleFramesThenTheBroadcastsGoOn) {
    ecusim::Simulator sim(ecusim::ParseScenario(Scenario(5, R"(
        <BroadcastFault kind="drop" id="190" afterFrames="1" forFrames="2"/>
        <BroadcastFault kind="garble" id="18F" afterFrames="2" forFrames="1" length="5"/>
        <BroadcastFault kind="garble" id="190" afterFrames="3" forFrames="1" bytes="01 01 90 20 00 04"/>
        <BroadcastFault kind="garble" id="18F" afterFrames="4" forFrames="1"/>)")));
    sim.Start();
    simtest::SimClient client(sim);

    // The broadcasts begin with the client's first request.
    ASSERT_EQ(client.Exchange(kDeviceCodeRequest, 13), kDeviceCodeAnswer);
    Bytes badChecksum = kSpeed;
    badChecksum[11] = 0x46;
    const Bytes expected = Join({
        kSpeed, kPto,                                     // turn 0
        kSpeed,                                           // turn 1: 0x190 dropped
        {0x01, 0x01, 0x8F, 0x03, 0x34},                   // turn 2: 0x18F cut, 0x190 dropped
        kSpeed, {0x01, 0x01, 0x90, 0x20, 0x00, 0x04},     // turn 3: 0x190 other bytes
        badChecksum, kPto,                                // turn 4
        kSpeed, kPto, kSpeed, kPto,                       // turns 5 and 6: all windows closed
    });
    EXPECT_EQ(ecusim::ToHex(client.Receive(expected.size())), ecusim::ToHex(expected));
}

// Windows in time and late frames, turn by turn on the ECU with the times given: turns
// every 10 ms from t0 (far enough ahead to start the cadence there).
TEST(CanEcuBroadcastFaultTest, WindowsInTimeAndLateFrames) {
    ecusim::CanEcu ecu(ecusim::ParseScenario(Scenario(10, R"(
        <BroadcastFault kind="late" id="190" forFrames="1" delay="35"/>
        <BroadcastFault kind="drop" afterMs="100" forMs="50"/>)")));
    ASSERT_EQ(ecu.Answer(kDeviceCodeRequest), kDeviceCodeAnswer);
    const auto t0 = std::chrono::steady_clock::now() + std::chrono::hours(1);
    const auto at = [&](int ms) { return ecu.Broadcasts(t0 + std::chrono::milliseconds(ms)); };
    using Pieces = std::vector<Bytes>;
    const Bytes both = Join({kSpeed, kPto});

    EXPECT_EQ(at(0), Pieces{kSpeed});   // 0x190 held back 35 ms
    EXPECT_EQ(at(10), Pieces{both});
    EXPECT_EQ(at(20), Pieces{both});
    EXPECT_EQ(at(30), Pieces{both});
    EXPECT_EQ(at(35), Pieces{kPto});    // the late frame, between two turns
    EXPECT_EQ(at(40), Pieces{both});
    EXPECT_EQ(at(100), Pieces{});       // every identifier dropped from 100 ms on ...
    EXPECT_EQ(at(140), Pieces{});
    EXPECT_EQ(at(150), Pieces{both});   // ... for 50 ms
}

// A client that leaves takes the late frames still held with it; the next one does not
// get them, and the window, used up, does not come back.
TEST(CanEcuBroadcastFaultTest, LateFramesGoWithTheClientThatLeft) {
    ecusim::CanEcu ecu(ecusim::ParseScenario(Scenario(10, R"(
        <BroadcastFault kind="late" forFrames="1" delay="1000"/>)")));
    ecu.Answer(kDeviceCodeRequest);
    const auto t0 = std::chrono::steady_clock::now() + std::chrono::hours(1);
    EXPECT_TRUE(ecu.Broadcasts(t0).empty());
    ecu.OnClientGone();
    ecu.Answer(kDeviceCodeRequest);
    // The frames held at t0 were due long before.
    EXPECT_EQ(ecu.Broadcasts(t0 + std::chrono::hours(1)), std::vector<Bytes>{Join({kSpeed, kPto})});
}

TEST(CanEcuBroadcastFaultTest, ScenarioRefusesFaultsItCannotRead) {
    const char* bad[] = {
        R"(<BroadcastFault kind="explode"/>)",
        R"(<BroadcastFault/>)",
        R"(<BroadcastFault kind="drop" id="1G0"/>)",
        R"(<BroadcastFault kind="drop" id="10000"/>)",
        R"(<BroadcastFault kind="drop" afterFrames="-1"/>)",
        R"(<BroadcastFault kind="drop" forMs="soon"/>)",
        R"(<BroadcastFault kind="garble" bytes="01 ZZ"/>)",
        R"(<BroadcastFault kind="garble" length="99999"/>)",
    };
    for (const char* fault : bad) EXPECT_THROW(ecusim::ParseScenario(Scenario(10, fault)), std::runtime_error) << fault;
}

}  // namespace
