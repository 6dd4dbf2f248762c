/*
 * Runs the callback on a thread of its own: Start resets the stop event and launches Run, which
 * waits one period before each call; Stop clears the flag, signals the event and joins.
 */
#include "platform/PeriodicTimer.h"

CPeriodicTimer::CPeriodicTimer(Callback pfnCallback, void* pContext, DWORD dwPeriodMs)
    : m_pfnCallback(pfnCallback), m_dwPeriod(dwPeriodMs), m_pContext(pContext) {}

CPeriodicTimer::~CPeriodicTimer() { Stop(); }

void CPeriodicTimer::Start() {
    std::lock_guard<std::mutex> lock(m_startStopMutex);
    if (m_thread.joinable()) return;
    // Clears a stop signal left by an earlier Stop, so the new thread's first wait does not end at
    // once.
    m_evtStop.ResetEvent();
    m_bRunning = 1;
    m_thread = std::thread(&CPeriodicTimer::Run, this);
}

void CPeriodicTimer::Stop() {
    std::lock_guard<std::mutex> lock(m_startStopMutex);
    if (!m_thread.joinable()) return;
    m_bRunning = 0;
    m_evtStop.SetEvent();
    // Without a limit: a callback still running must finish before its context may go.
    m_thread.join();
}

void CPeriodicTimer::Run() {
    while (m_bRunning.load(std::memory_order_acquire)) {
        if (m_evtStop.Wait(m_dwPeriod)) break;
        m_pfnCallback(m_pContext);
    }
}
