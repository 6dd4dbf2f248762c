/*
 * Runs a watcher thread for the lifetime of a WaitNotice that reports on stderr while its owner
 * blocks. The destructor sets m_finished under the mutex and wakes the thread, so the notice ends
 * as soon as the owner's scope does.
 */
#include "WaitNotice.h"

#include <unistd.h>

#include <chrono>
#include <iostream>

WaitNotice::WaitNotice(std::string what, std::function<std::string()> progress)
    : m_what(std::move(what)), m_progress(std::move(progress)) {
    // No thread starts unless stderr is a terminal; the destructor's joinable check then makes it
    // do nothing.
    if (isatty(STDERR_FILENO)) m_thread = std::thread(&WaitNotice::Watch, this);
}

WaitNotice::~WaitNotice() {
    if (!m_thread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Setting the flag under the mutex keeps the wake-up from being lost between the watcher's
        // predicate check and its wait.
        m_finished = true;
    }
    m_done.notify_one();
    m_thread.join();
}

void WaitNotice::Watch() {
    using namespace std::chrono_literals;
    const auto start = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(m_mutex);
    // The first wait lasts one second, and a finish within it prints nothing at all.
    if (m_done.wait_for(lock, 1s, [this] { return m_finished; })) return;
    std::cerr << "kvtdiag: waiting for " << m_what << " ..." << std::endl;
    while (!m_done.wait_for(lock, 2s, [this] { return m_finished; })) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
        // The progress callback runs on this thread while m_mutex is held.
        const std::string detail = m_progress ? m_progress() : std::string();
        std::cerr << "kvtdiag: still waiting (" << seconds.count() << " s" << (detail.empty() ? "" : ", " + detail) << ")"
                  << std::endl;
    }
}
