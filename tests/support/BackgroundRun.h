// A shell command line run in the background, for a test that acts on the run while it
// goes on (sends it a signal) and then waits for its end. With stderrToClosedPipe its
// stderr is a pipe nobody reads: every message written there fails.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>

#include "support/WaitUntil.h"

namespace testsupport {

class BackgroundRun {
public:
    explicit BackgroundRun(const std::string& command, bool stderrToClosedPipe = false) {
        const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
        int pipeEnds[2] = {-1, -1};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (stderrToClosedPipe && ::pipe(pipeEnds) == 0) {
            posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
            posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
        }
        m_bStarted = posix_spawn(&m_pid, "/bin/sh", &actions, nullptr, const_cast<char**>(argv), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        for (int end : pipeEnds)
            if (end >= 0) ::close(end);
    }
    ~BackgroundRun() {
        if (m_bStarted && !m_exitCode) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    BackgroundRun(const BackgroundRun&) = delete;
    BackgroundRun& operator=(const BackgroundRun&) = delete;

    bool Started() const { return m_bStarted; }
    // The run's process: the program itself when the command line starts it with exec.
    pid_t Pid() const { return m_pid; }
    void Signal(int signal) const {
        if (m_bStarted) ::kill(m_pid, signal);
    }
    // True once the run (a program the command line exec'd) has taken the signal, or ended.
    bool WaitUntilTaken(int signal) const {
        return WaitUntil([&] { return !IsPending(signal); }, kEventBound);
    }
    // The exit code once the run ended; -1 when it did not end within the bound (it is
    // killed then) or ended by a signal.
    int WaitForExit(std::chrono::milliseconds bound = kEventBound) {
        if (!m_bStarted || m_exitCode) return m_exitCode.value_or(-1);
        int status = 0;
        if (!WaitUntil([&] { return ::waitpid(m_pid, &status, WNOHANG) == m_pid; }, bound)) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
            status = -1;
        }
        m_exitCode = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return *m_exitCode;
    }

private:
    // The signal waits for the process: in its shared pending set, while it has not ended.
    bool IsPending(int signal) const {
        std::ifstream status("/proc/" + std::to_string(m_pid) + "/status");
        bool pending = false;
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("State:", 0) == 0 && line.find('Z') != std::string::npos) return false;
            if (line.rfind("ShdPnd:", 0) == 0) pending = (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1ULL;
        }
        return pending;
    }

    pid_t m_pid = 0;
    bool m_bStarted = false;
    std::optional<int> m_exitCode;
};

}  // namespace testsupport
