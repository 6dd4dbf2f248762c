// Tells a person at a terminal what kvtdiag waits for, when a wait lasts longer than a
// second: "kvtdiag: waiting for <what> ..." on stderr, then every two seconds the time
// passed and, where the caller can tell, how far the work got ("identification, retry 2
// of 5"). Silent when stderr is no terminal (scripts, tests) and for short waits.
//
//   { WaitNotice wait("the ECU's identification", progress); manager.UpdateTargetProtocol(); }
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class WaitNotice {
public:
    // progress: called on the notice's own thread; empty text for nothing to add.
    explicit WaitNotice(std::string what, std::function<std::string()> progress = {});
    ~WaitNotice();
    WaitNotice(const WaitNotice&) = delete;
    WaitNotice& operator=(const WaitNotice&) = delete;

private:
    void Watch();

    std::string m_what;
    std::function<std::string()> m_progress;
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};
