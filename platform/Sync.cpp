#include "platform/Sync.h"
#include "platform/Bool.h"

#include <chrono>

CEvent::CEvent(BOOL bManualReset, BOOL bInitiallySignalled)
    : m_bManualReset(bManualReset != FALSE), m_bSignalled(bInitiallySignalled != FALSE) {}

BOOL CEvent::SetEvent() {
    // Notified under the lock: a woken waiter may destroy the event as soon as it can
    // take the lock, so nothing here may touch the event after the lock is released.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bSignalled = true;
    // An auto-reset event releases one waiter; the others keep waiting for the next signal.
    if (m_bManualReset)
        m_cond.notify_all();
    else
        m_cond.notify_one();
    return TRUE;
}

BOOL CEvent::ResetEvent() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bSignalled = false;
    return TRUE;
}

bool CEvent::Wait(DWORD timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto signalled = [this] { return m_bSignalled; };
    if (timeoutMs == INFINITE_WAIT)
        m_cond.wait(lock, signalled);
    else if (!m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), signalled))
        return false;
    if (!m_bManualReset)
        m_bSignalled = false;
    return true;
}

bool CEvent::IsSignalled() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bSignalled;
}
