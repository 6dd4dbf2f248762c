/*
 * Waits for stop signals on a thread of its own, and takes them only while not paused. The
 * constructor blocks the signals so that sigtimedwait receives them. Wait waits in ticks, and
 * Pause and the destructor wait on the shared flags until the current tick ends.
 */
#include "ServeSignals.h"

#include <csignal>
#include <ctime>

#include "LineWatch.h"

ServeSignals::ServeSignals(std::function<void(int signal)> onStop) : m_onStop(std::move(onStop)) {
    const sigset_t set = StopSignals();
    // Threads started later inherit this mask, so none of them takes the signal before
    // sigtimedwait does.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    m_thread = std::thread(&ServeSignals::Wait, this);
}

ServeSignals::~ServeSignals() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bQuit = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void ServeSignals::Pause() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_bPaused = true;
    // m_bWaiting clears when sigtimedwait returns, at most one 50 ms tick later.
    m_changed.wait(lock, [this] { return !m_bWaiting; });
}

void ServeSignals::Resume() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bPaused = false;
    }
    m_changed.notify_all();
}

void ServeSignals::Wait() {
    const sigset_t set = StopSignals();
    // The tick bounds how long a Pause or the end waits for the gate.
    const timespec tick{0, 50 * 1000 * 1000};
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return !m_bPaused || m_bQuit; });
        if (m_bQuit) return;
        m_bWaiting = true;
        lock.unlock();
        const int signal = sigtimedwait(&set, nullptr, &tick);
        lock.lock();
        m_bWaiting = false;
        m_changed.notify_all();
        if (signal > 0) {
            lock.unlock();
            m_onStop(signal);
            return;
        }
    }
}
