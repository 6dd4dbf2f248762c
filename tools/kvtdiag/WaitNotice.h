// Tells a person at a terminal what kvtdiag waits for, when a wait lasts longer than a
// second: "kvtdiag: waiting for <what> ..." on stderr, then the seconds passed every few
// seconds. Silent when stderr is no terminal (scripts, tests) and for short waits.
//
//   { WaitNotice wait("the ECU's identification"); manager.UpdateTargetProtocol(); }
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class WaitNotice {
public:
    explicit WaitNotice(std::string what);
    ~WaitNotice();
    WaitNotice(const WaitNotice&) = delete;
    WaitNotice& operator=(const WaitNotice&) = delete;

private:
    void Watch();

    std::string m_what;
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};
