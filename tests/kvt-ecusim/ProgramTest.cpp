// The kvt-ecusim program: the device on its first line, "ready" on its second, the
// default scenario's interface behind that device, a clean exit on SIGINT and SIGTERM, and
// the ECU's state and requests in files a test reads.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/SerialPort.h"
#include "support/EcusimProgram.h"
#include "support/TempFolder.h"

namespace {

using testsupport::EcusimProgram;
using testsupport::Exchange;
using testsupport::OpenDevice;

TEST(ProgramTest, ServesTheDefaultScenarioAndEndsCleanlyOnSignals) {
    for (int signal : {SIGTERM, SIGINT}) {
        EcusimProgram program;
        ASSERT_TRUE(program.Started());
        const std::string device = program.ReadLine();
        ASSERT_EQ(device.rfind("/dev/", 0), 0u) << device;
        EXPECT_EQ(program.ReadLine().rfind("ready", 0), 0u);

        std::unique_ptr<CSerialPort> port = OpenDevice(device);
        ASSERT_NE(port, nullptr);
        EXPECT_EQ(Exchange(*port, {0x01, 0x50, 0x54, 0x04}, 4), (std::vector<uint8_t>{0x01, 0x55, 'C', 0x04}));
        port.reset();

        EXPECT_EQ(program.Stop(signal), 0) << signal;
    }
}

// The clear of the serial-line history, as the ECU answers it, and the state it leaves: on
// SIGUSR1, at the end, and in the line the request log gives the request.
TEST(ProgramTest, WritesTheStateOnRequestAndLogsEveryRequest) {
    TempFolder folder;
    const std::string stateFile = folder.File("ecu.json");
    const std::string requestLog = folder.File("requests.log");
    EcusimProgram program({KVTLL_SAMPLE_DIR "/sim/sl200.scenario", "--state", stateFile, "--request-log", requestLog});
    ASSERT_TRUE(program.Started());
    std::unique_ptr<CSerialPort> port = OpenDevice(program.ReadLine());
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(program.ReadLine().rfind("ready", 0), 0u);

    const std::vector<uint8_t> clear{0x01, 'Z', 'Z', 'E', '0', '0', '0', '7', '5', 0x04};
    EXPECT_EQ(Exchange(*port, clear, 10), clear);   // the answer repeats the request
    program.Signal(SIGUSR1);
    EXPECT_EQ(program.ReadLine(), "state " + stateFile);
    nlohmann::json state = nlohmann::json::parse(TempFolder::Read(stateFile));
    EXPECT_EQ(state["pointer.H.01"], "0");
    EXPECT_EQ(state["slots.H"], "00 00 00 00");
    EXPECT_EQ(state["dtc.D.30"], "05");

    std::istringstream lines(TempFolder::Read(requestLog));
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    const nlohmann::json request = nlohmann::json::parse(line);
    EXPECT_EQ(request["request"], "01 5A 5A 45 30 30 30 37 35 04");
    EXPECT_EQ(request["answer"], "01 5A 5A 45 30 30 30 37 35 04");
    EXPECT_EQ(request["fault"], "");
    EXPECT_EQ(request["reachedEcu"], true);
    EXPECT_EQ(request["changes"]["pointer.H.01"], (nlohmann::json{{"before", "2"}, {"after", "0"}}));
    EXPECT_EQ(request["changes"]["clears"], (nlohmann::json{{"before", "0"}, {"after", "1"}}));
    EXPECT_EQ(request["changes"].size(), 6u);
    EXPECT_FALSE(std::getline(lines, line));

    port.reset();
    std::remove(stateFile.c_str());
    EXPECT_EQ(program.Stop(SIGTERM), 0);
    EXPECT_EQ(program.ReadLine(), "state " + stateFile);
    EXPECT_EQ(nlohmann::json::parse(TempFolder::Read(stateFile))["slots.H"], "00 00 00 00");
}

// Unplugged on the inquiry, the interface says so, comes back as another device it names,
// and the link given names whichever device it is.
TEST(ProgramTest, TellsWhenTheInterfaceIsUnpluggedAndUnderWhichNameItComesBack) {
    TempFolder folder;
    const std::string scenario = folder.File("unplug.scenario");
    TempFolder::Write(scenario, R"(<EcuScenario name="unplug"><Interface protocol="S"/>
      <Faults><Fault kind="unplug" on="inquiry" delay="100"/></Faults></EcuScenario>)");
    const std::string link = folder.File("ecu");
    EcusimProgram program({scenario, "--link", link});
    ASSERT_TRUE(program.Started());
    const std::string first = program.ReadLine();
    EXPECT_EQ(program.ReadLine().rfind("ready", 0), 0u);
    EXPECT_EQ(std::filesystem::read_symlink(link), first);

    std::unique_ptr<CSerialPort> port = OpenDevice(link);
    ASSERT_NE(port, nullptr);
    const std::vector<uint8_t> inquiry{0x01, 0x50, 0x54, 0x04};
    DWORD n = 0;
    ASSERT_TRUE(port->Write(inquiry.data(), DWORD(inquiry.size()), &n));
    uint8_t byte = 0;
    EXPECT_FALSE(port->Read(&byte, 1, &n));
    EXPECT_EQ(CSerialPort::GetLastError(), SERIAL_ERROR_PORT_GONE);
    port.reset();
    EXPECT_EQ(program.ReadLine(), "unplugged");
    const std::string plugged = program.ReadLine();
    ASSERT_EQ(plugged.rfind("plugged ", 0), 0u) << plugged;
    const std::string second = plugged.substr(8);
    EXPECT_NE(second, first);
    EXPECT_EQ(std::filesystem::read_symlink(link), second);

    port = OpenDevice(link);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(Exchange(*port, inquiry, 4), (std::vector<uint8_t>{0x01, 0x55, 'S', 0x04}));
    port.reset();
    EXPECT_EQ(program.Stop(SIGTERM), 0);
    EXPECT_FALSE(std::filesystem::is_symlink(link));   // gone with the interface
}

}  // namespace
