// Runs the kvtdiag binary with its input and messages on a terminal, as a technician does,
// and answers its confirmation question.
#pragma once

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "support/WaitUntil.h"

namespace testsupport {

// arguments: the command line after the program name, quoted for the shell; prefix: what
// goes before the program (variables). Answers "Type yes to go on:" with answer once it
// is asked; a run that ends without asking is left to end. Returns the exit code, -1 when
// the run did not end within the bound (it is then stopped); seen gets what the terminal
// showed (stdout goes nowhere).
inline int RunKvtdiagOnTerminal(const std::string& arguments, const std::string& answer, std::string& seen,
                                const std::string& prefix = std::string()) {
    int master = -1;
    int terminal = -1;
    if (openpty(&master, &terminal, nullptr, nullptr, nullptr) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, terminal, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, terminal, STDERR_FILENO);
    const std::string command = prefix + " exec '" + KVTDIAG_PATH + "' " + arguments + " >/dev/null";
    const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(terminal);
    if (spawned != 0) {
        ::close(master);
        return -1;
    }
    const auto readSome = [&] {
        pollfd p{master, POLLIN, 0};
        char buffer[256];
        if (::poll(&p, 1, 10) > 0 && (p.revents & POLLIN)) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0) seen.append(buffer, static_cast<size_t>(n));
        }
    };
    int status = 0;
    bool ended = false;
    bool answered = false;
    WaitUntil([&] {
        readSome();
        if (!answered && seen.find("Type yes to go on:") != std::string::npos) {
            const std::string line = answer + "\n";
            answered = true;
            if (::write(master, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return true;
        }
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
        return ended;
    });
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    readSome();
    ::close(master);
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testsupport
