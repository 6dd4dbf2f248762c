// kvtdiag ports --probe, run as a technician would to find the interface: interfaces on
// pseudo-terminals named by links (as kvt-ecusim --link names them), one naming a
// protocol this library does not serve, one port another program holds and one with
// nothing behind it.
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/SerialPort.h"
#include "sim/Link.h"
#include "sim/Scenario.h"
#include "sim/Simulator.h"
#include "support/KvtdiagRun.h"
#include "support/TempFolder.h"

namespace {

// The protocol inquiry: SOH 'P' 'T' EOT.
const ecusim::Bytes kInquiry{0x01, 0x50, 0x54, 0x04};

// An interface on a new pseudo-terminal named by the link; code: its answer to the
// inquiry, when not the scenario's.
std::unique_ptr<ecusim::Simulator> Interface(const char* scenario, const std::string& link, char code = 0) {
    ecusim::Scenario loaded = ecusim::LoadScenario(std::string(KVTLL_SAMPLE_DIR) + "/sim/" + scenario);
    // A zero code, the default, keeps the scenario's own answer; any other character replaces it,
    // as the 'Q' given for the port whose answer names no protocol.
    if (code) loaded.protocolCode = code;
    // The simulator takes ownership of the link, so the pseudo-terminal lives as long as the
    // returned simulator.
    auto simulator = std::make_unique<ecusim::Simulator>(loaded, std::make_unique<ecusim::PtyLink>(link));
    // Started here, so the interface is running before the caller runs kvtdiag against its link.
    simulator->Start();
    return simulator;
}

// Every request the interface received was the inquiry, and there was one at least.
void ExpectOnlyInquiries(const ecusim::Simulator& simulator, const char* which) {
    // A copy of what the interface received, taken after kvtdiag has exited.
    const std::vector<ecusim::Bytes> requests = simulator.Requests();
    // Checked first because the loop below passes trivially on an empty list, which would hide a
    // port the probe never wrote to.
    EXPECT_FALSE(requests.empty()) << which;
    for (const ecusim::Bytes& request : requests) EXPECT_EQ(request, kInquiry) << which;
}

// The five links are passed in this order, and the assertions below index the report by that
// order, so the report must keep the command line's order.
TEST(PortProbeCommand, NamesEachInterfacesProtocolAndLeavesAHeldPortAlone) {
    const TempFolder folder;
    const std::string serialLink = folder.File("ecu-serial"), canLink = folder.File("ecu-can");
    const std::string heldLink = folder.File("held"), silentLink = folder.File("silent");
    const std::string otherLink = folder.File("ecu-other");
    const std::unique_ptr<ecusim::Simulator> serial = Interface("sl200.scenario", serialLink);
    const std::unique_ptr<ecusim::Simulator> can = Interface("default.scenario", canLink);
    // Same scenario as the serial interface, but it answers 'Q', which the probe reports as an
    // answer without a protocol.
    const std::unique_ptr<ecusim::Simulator> other = Interface("sl200.scenario", otherLink, 'Q');
    // Pseudo-terminals with no simulator behind them: nothing ever answers on silent, and held is
    // opened by the test below.
    ecusim::PtyLink held(heldLink), silent(silentLink);
    // The handle stays open until the end of the test, so the port is still held while kvtdiag
    // probes it.
    const std::unique_ptr<CSerialPort> holder = CSerialPort::Open(CString::FromUtf8(heldLink));
    ASSERT_TRUE(holder) << "the test holds the port as another program would";

    // Each path is single-quoted on the command line.
    const KvtdiagResult run = RunKvtdiag("--json ports --probe '" + serialLink + "' '" + canLink + "' '" + heldLink +
                                             "' '" + silentLink + "' '" + otherLink + "'",
                                         folder.File("stderr.txt"));

    ASSERT_EQ(run.exitCode, 0) << run.err;
    const nlohmann::json ports = nlohmann::json::parse(run.out)["ports"];
    ASSERT_EQ(ports.size(), 5u) << ports;
    EXPECT_EQ(ports[0]["port"], serialLink);
    EXPECT_EQ(ports[0]["kind"], "given");
    // The canonical path resolves the link to the pseudo-terminal device it names.
    EXPECT_EQ(ports[0]["device"], std::filesystem::canonical(serialLink).string());
    EXPECT_EQ(ports[0]["probe"],
              (nlohmann::json{{"state", "answered"}, {"answer", "S"}, {"protocol", 1}, {"text", "1 (serial line)"}}));
    EXPECT_EQ(ports[1]["probe"], (nlohmann::json{{"state", "answered"}, {"answer", "C"}, {"protocol", 3}, {"text", "3 (CAN)"}}));
    // A held port has no answer field, and its protocol is null, not absent.
    EXPECT_EQ(ports[2]["probe"], (nlohmann::json{{"state", "in use"}, {"protocol", nullptr}}));
    EXPECT_EQ(ports[3]["probe"], (nlohmann::json{{"state", "no answer"}, {"protocol", nullptr}}));
    EXPECT_EQ(ports[4]["probe"], (nlohmann::json{{"state", "answered"},
                                                 {"answer", "Q"},
                                                 {"protocol", nullptr},
                                                 {"text", "none (the interface answered Q)"}}));

    // Only the two interfaces with a known protocol are checked; the held port is checked by
    // reading its other end below.
    ExpectOnlyInquiries(*serial, "serial line");
    ExpectOnlyInquiries(*can, "CAN");
    uint8_t byte = 0;
    EXPECT_EQ(held.Read(&byte, 1), -1) << "nothing was written to the held port";
}

// Without --json the command prints a table; the checks look for substrings, so the column widths
// are pinned only by the double spaces between port, kind and device.
TEST(PortProbeCommand, TheTableNamesTheProtocolOrWhyNone) {
    const TempFolder folder;
    const std::string framedLink = folder.File("ecu-framed"), heldLink = folder.File("held");
    const std::unique_ptr<ecusim::Simulator> framed = Interface("lf400.scenario", framedLink);
    ecusim::PtyLink held(heldLink);
    const std::unique_ptr<CSerialPort> holder = CSerialPort::Open(CString::FromUtf8(heldLink));
    ASSERT_TRUE(holder);

    const KvtdiagResult run =
        RunKvtdiag("ports --probe '" + framedLink + "' '" + heldLink + "'", folder.File("stderr.txt"));

    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find(framedLink + "  given  " + std::filesystem::canonical(framedLink).string()), std::string::npos) << run.out;
    // The trailing newline pins each text to the end of its row, so a longer text that merely
    // begins the same way fails.
    EXPECT_NE(run.out.find("protocol 2 (length-framed)\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("in use\n"), std::string::npos) << run.out;
}

}  // namespace
