// The stop signals of kvtdiag serve (Ctrl-C, SIGTERM and the others a run takes like
// Ctrl-C), taken between diagnoses, where they stop the server cleanly. While a diagnosis
// runs the gate steps aside: the run's own line watch takes them as on the command line (a
// function test or a write finishes first, a watch stops), and a signal that comes while
// neither waits for one stays pending until one does.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class ServeSignals {
public:
    // Blocks the signals in this thread and in the threads started after it (construct it
    // before the server's threads); from the first Resume on it waits for them on a thread of
    // its own, where onStop runs once, on the first one.
    explicit ServeSignals(std::function<void(int signal)> onStop);
    ~ServeSignals();
    ServeSignals(const ServeSignals&) = delete;
    ServeSignals& operator=(const ServeSignals&) = delete;

    // Returns once the gate takes no signal until Resume.
    void Pause();
    void Resume();

private:
    void Wait();

    std::function<void(int signal)> m_onStop;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_bPaused = true;     // guarded by m_mutex
    bool m_bWaiting = false;   // guarded by m_mutex: inside sigtimedwait
    bool m_bQuit = false;      // guarded by m_mutex
    std::thread m_thread;
};
