// Waiting for what another thread or process brings about. Every wait has a bound, so a
// fault shows as a failed check within seconds instead of a test that hangs until the
// test runner gives up; the bound is far beyond what the event takes on a busy machine.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace testsupport {

inline constexpr std::chrono::milliseconds kEventBound{10000};

// Polls cond until it holds; false when it still does not after bound.
template <typename Cond>
bool WaitUntil(Cond cond, std::chrono::milliseconds bound = kEventBound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return cond();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Runs call on a thread of its own and waits at most bound for it to return. When it
// does not, the check fails and unblock is run to let the call end (the thread must be
// joined before the test's objects go away).
inline bool ReturnsWithin(std::chrono::milliseconds bound, const std::function<void()>& call,
                          const std::function<void()>& unblock) {
    std::mutex mutex;
    std::condition_variable returned;
    bool done = false;
    std::thread runner([&] {
        call();
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        returned.notify_all();
    });
    bool inTime = false;
    {
        std::unique_lock<std::mutex> lock(mutex);
        inTime = returned.wait_for(lock, bound, [&] { return done; });
    }
    if (!inTime) {
        ADD_FAILURE() << "the call did not return within " << bound.count() << " ms";
        unblock();
    }
    runner.join();
    return inTime;
}

}  // namespace testsupport
