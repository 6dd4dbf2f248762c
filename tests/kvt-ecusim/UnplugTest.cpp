// The interface unplugged and plugged in again: the client sees the line go, the device
// comes back under a new name and under the stable link name, and the ECU still holds
// what it held (the SL200's cleared history, read back through the new device).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "SimClient.h"
#include "sim/Link.h"
#include "sim/Scenario.h"
#include "sim/Simulator.h"
#include "support/TempFolder.h"
#include "support/WaitUntil.h"

namespace {

using ecusim::Bytes;
using testsupport::kEventBound;

const Bytes kClear{0x01, 'Z', 'Z', 'E', '0', '0', '0', '7', '5', 0x04};
const Bytes kInquiry{0x01, 0x50, 0x54, 0x04};
// The history pointer: "02" before the clear, "00" after it (that answer repeats the request).
const Bytes kPointer{0x01, 'B', 'H', '0', '1', '0', '0', '0', 'B', 0x04};

class UnplugTest : public ::testing::Test {
protected:
    // The interface is unplugged for delayMs once at bytes of the clear's answer went out.
    void Start(size_t at, unsigned delayMs) {
        ecusim::Scenario scenario = ecusim::LoadScenario(KVTLL_SAMPLE_DIR "/sim/sl200.scenario");
        ecusim::Fault unplug;
        unplug.kind = ecusim::FaultKind::Unplug;
        unplug.match = ecusim::BytePattern("01 'ZZE0'");
        unplug.strikeAt = at;
        unplug.delayMs = delayMs;
        scenario.faults = {unplug};
        m_sim = std::make_unique<ecusim::Simulator>(scenario, std::make_unique<ecusim::PtyLink>(m_link));
        m_sim->Start();
    }

    TempFolder m_folder;
    const std::string m_link = m_folder.File("ecu");
    std::unique_ptr<ecusim::Simulator> m_sim;
};

// A client that left before it read the part of the answer that went out: the unplug
// does not wait for it, and the interface comes back all the same.
TEST_F(UnplugTest, ComesBackWhenTheClientLeftBeforeReadingThePartThatWentOut) {
    Start(6, 200);
    auto client = std::make_unique<simtest::SimClient>(m_link);
    client->Send(kClear);
    ASSERT_TRUE(m_sim->WaitForSent(1, kEventBound.count()));
    client.reset();
    ASSERT_TRUE(m_sim->WaitForReplugs(1, kEventBound.count()));
    EXPECT_EQ(simtest::SimClient(m_link).Exchange(kPointer, kPointer.size()), kPointer);
}

struct Case {
    const char* name;
    size_t at;   // bytes of the clear's answer that go out first
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

const Case kCases[] = {{"InsteadOfTheAnswer", 0}, {"PartWayThroughTheAnswer", 6}};

class UnplugAtTest : public UnplugTest, public ::testing::WithParamInterface<Case> {};

TEST_P(UnplugAtTest, LineGoesAndComesBackUnderANewNameWithTheEcuAsItWas) {
    Start(GetParam().at, 60000);
    const std::string before = m_sim->DevicePath();
    EXPECT_EQ(std::filesystem::read_symlink(m_link), before);
    auto client = std::make_unique<simtest::SimClient>(m_link);
    client->Send(kClear);
    EXPECT_EQ(client->Receive(GetParam().at), Bytes(kClear.begin(), kClear.begin() + long(GetParam().at)));
    EXPECT_TRUE(client->FindsLineGone());
    EXPECT_FALSE(std::filesystem::is_symlink(m_link));   // no device while unplugged
    EXPECT_EQ(m_sim->State().at("clears"), "1");
    client.reset();

    m_sim->SkipWaits();
    ASSERT_TRUE(m_sim->WaitForReplugs(1, kEventBound.count()));
    const std::string after = m_sim->DevicePath();
    EXPECT_NE(after, before);
    EXPECT_EQ(std::filesystem::read_symlink(m_link), after);
    for (const std::string& device : {m_link, after}) {
        simtest::SimClient again(device);
        EXPECT_EQ(again.Exchange(kInquiry, 4), (Bytes{0x01, 0x55, 'S', 0x04})) << device;
        EXPECT_EQ(again.Exchange(kPointer, kPointer.size()), kPointer) << device;
    }
    EXPECT_EQ(m_sim->State().at("clears"), "1");
}

// Unplugged for a short while, the interface comes back by itself.
TEST_P(UnplugAtTest, ComesBackByItselfAfterItsTime) {
    Start(GetParam().at, 200);
    simtest::SimClient client(m_link);
    client.Send(kClear);
    client.Receive(GetParam().at);
    EXPECT_TRUE(client.FindsLineGone());
    ASSERT_TRUE(m_sim->WaitForReplugs(1, kEventBound.count()));
    EXPECT_EQ(simtest::SimClient(m_link).Exchange(kPointer, kPointer.size()), kPointer);
}

INSTANTIATE_TEST_SUITE_P(Sl200Clear, UnplugAtTest, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
