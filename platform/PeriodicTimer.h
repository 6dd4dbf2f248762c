// CPeriodicTimer: calls a function on a thread of its own every period until stopped.
//
// Stop waits until the thread has ended, so once it returns the callback is not running
// and will not run again (the callback's context may go away then). Start and Stop come
// from one owner thread at a time; never stop the timer from inside its callback.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/Bool.h"
#include "platform/Sync.h"
#include "platform/Types.h"

class CPeriodicTimer {
public:
    using Callback = void (*)(void* pContext);

    CPeriodicTimer(Callback pfnCallback, void* pContext, DWORD dwPeriodMs);
    ~CPeriodicTimer();
    CPeriodicTimer(const CPeriodicTimer&) = delete;
    CPeriodicTimer& operator=(const CPeriodicTimer&) = delete;

    // Starts the thread; nothing happens while it runs.
    void Start();
    // Ends the thread and waits for it.
    void Stop();
    bool IsRunning() const { return m_bRunning.load(std::memory_order_acquire) != 0; }
    DWORD GetPeriod() const { return m_dwPeriod; }

private:
    void Run();

    Callback m_pfnCallback;
    DWORD m_dwPeriod;
    CEvent m_evtStop{FALSE, FALSE};
    std::thread m_thread;
    std::atomic<int> m_bRunning{0};
    void* m_pContext;
    std::mutex m_startStopMutex;
};
