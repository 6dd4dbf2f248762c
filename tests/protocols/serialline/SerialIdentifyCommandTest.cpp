// kvtdiag identify against the sample's SL200 ECU on the serial line protocol, run as a
// technician would on a copy of the sample installation: the ECU is identified, its
// model loads, and the debug log shows the exchange in its usual layout.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "support/CommTestSupport.h"
#include "support/KvtdiagRun.h"
#include "sim/Scenario.h"
#include "sim/Simulator.h"

namespace {

TEST(SerialIdentifyCommand, IdentifiesTheSampleSl200OnProtocol1) {
    commtest::TempBaseFolder folder;
    const std::filesystem::path install = folder.Path() / "install";
    std::filesystem::copy(KVTLL_SAMPLE_DIR, install, std::filesystem::copy_options::recursive);
    ecusim::Simulator sim(ecusim::LoadScenario(std::string(KVTLL_SAMPLE_DIR) + "/sim/sl200.scenario"));
    sim.Start();

    const KvtdiagResult run = RunKvtdiag("--json identify --port '" + sim.DevicePath() + "' --install '" + install.string() +
                                             "' --profile '" + (folder.Path() / "profile.ini").string() + "'",
                                         folder.Path() / "stderr.txt");

    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const nlohmann::json out = nlohmann::json::parse(run.out);
    EXPECT_EQ(out["protocol"], 1);
    EXPECT_EQ(out["product"], "SL200");
    EXPECT_EQ(out["catalogueMatch"], nlohmann::json{"SL200"});
    const std::string log = commtest::ReadFile(install / "DeviceDebug.log");
    // The information request C A 00 00 with its checksum "02", and the 40-byte answer.
    EXPECT_NE(log.find("|        Initial Comm| 0x1 0x43 0x41 0x30 0x30 0x30 0x30 0x30 0x32 0x4\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("|        Initial Comm| 0x1 0x43 0x41 0x30 0x30 0x30 0x31 0x32 0x31 0x30 0x31 0x30 0x31 0x30 0x31"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Device identification success"), std::string::npos);
}

}  // namespace
