// The kvt-ecusim program: the device on its first line, "ready" on its second, the
// default scenario's interface behind that device, a clean exit on SIGINT and SIGTERM, and
// the ECU's state and requests in files a test reads.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/SerialPort.h"
#include "support/TempFolder.h"

extern char** environ;

namespace {

class Program {
public:
    explicit Program(std::vector<std::string> args = {}) {
        int out[2];
        if (pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string path = KVTLL_BINARY_DIR "/tools/kvt-ecusim/kvt-ecusim";
        std::vector<char*> argv{path.data()};
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        m_out = fdopen(out[0], "r");
    }
    ~Program() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_out) fclose(m_out);
    }
    bool Started() const { return m_pid > 0 && m_out; }
    void Signal(int signal) { kill(m_pid, signal); }
    std::string ReadLine() {
        char* line = nullptr;
        size_t size = 0;
        const ssize_t n = getline(&line, &size, m_out);
        std::string text = n > 0 ? std::string(line, size_t(n)) : std::string();
        free(line);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }
    // The exit status after the signal, or -1 when it did not exit normally.
    int Stop(int signal) {
        kill(m_pid, signal);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
    FILE* m_out = nullptr;
};

// The device a test talks to, as the library opens it, with reads that end 2 s on.
std::unique_ptr<CSerialPort> OpenDevice(const std::string& device) {
    std::unique_ptr<CSerialPort> port = CSerialPort::Open(CString::FromUtf8(device));
    if (!port) return port;
    port->SetState(38400);
    CommTimeouts t;
    t.ReadIntervalTimeout = 20;
    t.ReadTotalTimeoutConstant = 2000;
    port->SetTimeouts(t);
    return port;
}

// Writes the request and reads up to size bytes of the answer.
std::vector<uint8_t> Exchange(CSerialPort& port, const std::vector<uint8_t>& request, size_t size) {
    DWORD n = 0;
    if (!port.Write(request.data(), DWORD(request.size()), &n)) return {};
    std::vector<uint8_t> answer(size);
    port.Read(answer.data(), DWORD(size), &n);
    answer.resize(n);
    return answer;
}

TEST(ProgramTest, ServesTheDefaultScenarioAndEndsCleanlyOnSignals) {
    for (int signal : {SIGTERM, SIGINT}) {
        Program program;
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
    Program program({KVTLL_SAMPLE_DIR "/sim/sl200.scenario", "--state", stateFile, "--request-log", requestLog});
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
    Program program({scenario, "--link", link});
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
