// The kvt-ecusim program run as a child, its output read line by line, and the device it
// serves opened as the library opens a port.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/SerialPort.h"

extern char** environ;

namespace testsupport {

class EcusimProgram {
public:
    // errFile: where its stderr goes; empty: the test's own.
    explicit EcusimProgram(std::vector<std::string> args = {}, const std::string& errFile = std::string()) {
        int out[2];
        if (pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        if (!errFile.empty())
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::string path = KVTLL_BINARY_DIR "/tools/kvt-ecusim/kvt-ecusim";
        std::vector<char*> argv{path.data()};
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        m_out = fdopen(out[0], "r");
    }
    ~EcusimProgram() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_out) fclose(m_out);
    }
    EcusimProgram(const EcusimProgram&) = delete;
    EcusimProgram& operator=(const EcusimProgram&) = delete;

    bool Started() const { return m_pid > 0 && m_out; }
    void Signal(int signal) { kill(m_pid, signal); }
    // The next line of its output; empty once it ended.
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
        return Wait();
    }
    // The exit status once it ended by itself, or -1 when it did not exit normally.
    int Wait() {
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
inline std::unique_ptr<CSerialPort> OpenDevice(const std::string& device) {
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
inline std::vector<uint8_t> Exchange(CSerialPort& port, const std::vector<uint8_t>& request, size_t size) {
    DWORD n = 0;
    if (!port.Write(request.data(), DWORD(request.size()), &n)) return {};
    std::vector<uint8_t> answer(size);
    port.Read(answer.data(), DWORD(size), &n);
    answer.resize(n);
    return answer;
}

}  // namespace testsupport
