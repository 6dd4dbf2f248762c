// A shell command line run in the background, for a test that acts on the run while it
// goes on (sends it a signal) and then waits for its end.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "support/WaitUntil.h"

namespace testsupport {

class BackgroundRun {
public:
    explicit BackgroundRun(const std::string& command) {
        const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
        m_bStarted = posix_spawn(&m_pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) == 0;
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
    pid_t m_pid = 0;
    bool m_bStarted = false;
    std::optional<int> m_exitCode;
};

}  // namespace testsupport
