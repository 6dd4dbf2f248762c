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

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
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

    // For a host that outlives its commands (kvtdiag serve): between two commands the watch
    // takes no signal (the host's own gate does) and ends nothing when the line goes; it
    // notes it instead. Entering that state returns once the watch takes no signal.
    void SetBetweenCommands(bool bBetween);
    // The device went away since the watch began, or its name now leads to another one (the
    // interface unplugged and plugged in again): the port open is dead.
    bool LineLost();
    // The exit code of a run that signal stopped: 128 + its number (130 for Ctrl-C).
    int StopExitCode() const { return kExitSignalBase + m_stopSignal.load(); }

private:
    void Watch();
    // One tick of the watch over a running command: a stop signal, or the line gone.
    void WatchCommand(std::chrono::milliseconds tick);
    [[noreturn]] void End(const std::string& message, int exitCode = kExitFailure);
    std::string Activity();
    bool DeviceChanged() const;

    std::string m_device;
    std::mutex m_mutex;
    std::string m_activity;
    std::string m_atRisk;
    std::atomic<bool> m_stop{false};
    std::atomic<StopMode> m_stopMode{StopMode::SecondEndsAtOnce};
    std::atomic<std::atomic<bool>*> m_pStopRequest{nullptr};
    std::atomic<int> m_stopSignal{SIGINT};
    dev_t m_openedDevice = 0;      // the device the name led to when the watch began
    std::atomic<bool> m_bLost{false};
    std::condition_variable m_changed;
    bool m_bBetween = false;       // guarded by m_mutex
    bool m_bTakingSignals = false; // guarded by m_mutex: inside sigtimedwait
    std::thread m_thread;
};
