// Watches a run that talks to an ECU, so that it never hangs on something that will not
// come back:
// - Ctrl-C (SIGINT), or any other signal that ends a process and can be caught (SIGTERM,
//   SIGHUP when the terminal or connection closed, SIGQUIT, SIGUSR1, SIGALRM, the real-time
//   signals, ...; not those that report a fault of the program itself) ends the run at
//   once, saying what was left undone (a run that changes the ECU asks to be told instead,
//   and finishes first: SetStopRequest);
// - an interface that goes away (its device node vanishes: unplugged, or the program that
//   serves a pseudo-terminal ended) ends the run at once, instead of after the retries
//   meant for a silent ECU.
// Either way the port is released (its exclusive mode cleared, the process's descriptors
// closed by the exit), "kvtdiag: ..." goes to stderr, the JSON error document to stdout
// with --json, and the exit code is 1. The debug log is written entry by entry, so
// nothing of it is lost.
//
// The signals are blocked in every thread from the construction on (threads started later
// inherit that) and taken by the watch's own thread; construct it before the library
// starts threads. Stopped by the destructor.
#pragma once

#include <atomic>
#include <csignal>
#include <mutex>
#include <string>
#include <thread>

#include "Command.h"

// The signals a run takes like Ctrl-C: blocked in every thread and waited for, never left to
// end the process unseen.
sigset_t StopSignals();
// How a person names a signal ("Ctrl-C", "SIGHUP").
std::string SignalName(int signal);

class LineWatch {
public:
    explicit LineWatch(std::string device);
    ~LineWatch();
    LineWatch(const LineWatch&) = delete;
    LineWatch& operator=(const LineWatch&) = delete;

    // What the run is doing now, for the message on an interruption ("the start-up").
    void SetActivity(std::string activity);
    // What an end at once would leave behind in the ECU, and how to mend it ("the ECU may
    // still be in test mode: ..."), added to the message; empty when nothing would.
    void SetAtRisk(std::string atRisk);
    // How a run that ends itself takes the Ctrl-Cs after the first.
    enum class StopMode {
        SecondEndsAtOnce,   // a watch that only closes its log
        FinishFirst,        // a run that changes the ECU: ending it midway could leave the
                            // ECU changed (test mode on, a value half written); every step
                            // is bounded by the answer time limits, so it still ends
    };
    // For a run that ends itself cleanly: the first of those signals sets *pStop instead
    // of ending the run; what later ones do, mode says. Null restores the default.
    void SetStopRequest(std::atomic<bool>* pStop, StopMode mode = StopMode::SecondEndsAtOnce) {
        m_stopMode = mode;
        m_pStopRequest = pStop;
    }
    // How a person names the signal that set the stop request ("Ctrl-C", "SIGHUP").
    std::string StopSignalName() const;
    // The exit code of a run that signal stopped: 128 + its number (130 for Ctrl-C).
    int StopExitCode() const { return kExitSignalBase + m_stopSignal.load(); }

private:
    void Watch();
    [[noreturn]] void End(const std::string& message, int exitCode = kExitFailure);
    std::string Activity();

    std::string m_device;
    std::mutex m_mutex;
    std::string m_activity;
    std::string m_atRisk;
    std::atomic<bool> m_stop{false};
    std::atomic<StopMode> m_stopMode{StopMode::SecondEndsAtOnce};
    std::atomic<std::atomic<bool>*> m_pStopRequest{nullptr};
    std::atomic<int> m_stopSignal{SIGINT};
    std::thread m_thread;
};
