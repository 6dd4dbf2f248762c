// The kvt-ecusim program: the device on its first line, "ready" on its second, the
// default scenario's interface behind that device, and a clean exit on SIGINT and SIGTERM.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/SerialPort.h"

extern char** environ;

namespace {

class Program {
public:
    Program() {
        int out[2];
        if (pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string path = KVTLL_BINARY_DIR "/tools/kvt-ecusim/kvt-ecusim";
        char* argv[] = {path.data(), nullptr};
        if (posix_spawn(&m_pid, path.c_str(), &actions, nullptr, argv, environ) != 0) m_pid = -1;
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

TEST(ProgramTest, ServesTheDefaultScenarioAndEndsCleanlyOnSignals) {
    for (int signal : {SIGTERM, SIGINT}) {
        Program program;
        ASSERT_TRUE(program.Started());
        const std::string device = program.ReadLine();
        ASSERT_EQ(device.rfind("/dev/", 0), 0u) << device;
        EXPECT_EQ(program.ReadLine().rfind("ready", 0), 0u);

        std::unique_ptr<CSerialPort> port = CSerialPort::Open(CString::FromUtf8(device));
        ASSERT_NE(port, nullptr);
        port->SetState(38400);
        CommTimeouts t;
        t.ReadIntervalTimeout = 20;
        t.ReadTotalTimeoutConstant = 2000;
        port->SetTimeouts(t);
        const std::vector<uint8_t> inquiry{0x01, 0x50, 0x54, 0x04};
        DWORD n = 0;
        ASSERT_TRUE(port->Write(inquiry.data(), 4, &n));
        std::vector<uint8_t> answer(4);
        ASSERT_TRUE(port->Read(answer.data(), 4, &n));
        answer.resize(n);
        EXPECT_EQ(answer, (std::vector<uint8_t>{0x01, 0x55, 'C', 0x04}));
        port.reset();

        EXPECT_EQ(program.Stop(signal), 0) << signal;
    }
}

}  // namespace
