// Events and locks across threads. Waits that are expected to succeed use generous
// time-outs so a loaded machine cannot make them fail; only the expected time-out is short.
#include "platform/Bool.h"
#include "platform/Sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

constexpr DWORD kLongWait = 10000;

TEST(EventTest, AutoResetIsTakenByOneWait) {
    CEvent evt;  // auto reset, not signalled
    EXPECT_FALSE(evt.Wait(0));
    evt.SetEvent();
    EXPECT_TRUE(evt.Wait(0));
    EXPECT_FALSE(evt.Wait(0)) << "the first wait must have reset the event";
}

TEST(EventTest, ManualResetStaysSignalledUntilReset) {
    CEvent evt(TRUE, FALSE);
    evt.SetEvent();
    EXPECT_TRUE(evt.Wait(0));
    EXPECT_TRUE(evt.Wait(0));
    evt.ResetEvent();
    EXPECT_FALSE(evt.Wait(0));
}

TEST(EventTest, InitiallySignalled) {
    struct Case { BOOL manual; bool stillSignalledAfterWait; };
    for (const Case& c : {Case{FALSE, false}, Case{TRUE, true}}) {
        CEvent evt(c.manual, TRUE);
        EXPECT_TRUE(evt.Wait(0)) << "manual=" << c.manual;
        EXPECT_EQ(evt.IsSignalled(), c.stillSignalledAfterWait) << "manual=" << c.manual;
    }
}

TEST(EventTest, SignalBeforeWaitIsNotLost) {
    for (BOOL manual : {FALSE, TRUE}) {
        CEvent evt(manual, FALSE);
        std::thread setter([&] { evt.SetEvent(); });
        setter.join();  // the signal is complete before anyone waits
        EXPECT_TRUE(evt.Wait(0)) << "manual=" << manual;
    }
}

TEST(EventTest, TimedWaitTimesOut) {
    CEvent evt;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(evt.Wait(50));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
}

TEST(EventTest, WaitWakesWhenAnotherThreadSignals) {
    CEvent ready, go;
    std::atomic<bool> woke{false};
    std::thread waiter([&] {
        ready.SetEvent();
        woke = go.Wait(INFINITE_WAIT);
    });
    ASSERT_TRUE(ready.Wait(kLongWait));
    go.SetEvent();
    waiter.join();
    EXPECT_TRUE(woke);
    EXPECT_FALSE(go.Wait(0)) << "the waiter took the auto-reset signal";
}

// One SetEvent on an auto-reset event releases exactly one of several waiters;
// a manual-reset event releases all of them.
TEST(EventTest, WaitersReleasedPerSignal) {
    struct Case { BOOL manual; int releasedByOneSignal; };
    for (const Case& c : {Case{FALSE, 1}, Case{TRUE, 3}}) {
        CEvent evt(c.manual, FALSE);
        std::atomic<int> started{0}, released{0};
        std::vector<std::thread> waiters;
        for (int i = 0; i < 3; ++i)
            waiters.emplace_back([&] {
                ++started;
                if (evt.Wait(kLongWait)) ++released;
            });
        while (started < 3) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let them block
        evt.SetEvent();
        while (released < c.releasedByOneSignal) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // an extra release would show now
        EXPECT_EQ(released, c.releasedByOneSignal) << "manual=" << c.manual;
        // Release the rest one signal at a time: signals set while the event is still
        // signalled merge into one, as they should.
        while (released < 3) {
            const int before = released;
            evt.SetEvent();
            while (released == before) std::this_thread::yield();
        }
        for (auto& t : waiters) t.join();
        EXPECT_EQ(released, 3);
    }
}

bool TryLockFromOtherThread(CCriticalSection& cs) {
    bool got = false;
    std::thread other([&] {
        got = cs.TryLock();
        if (got) cs.Unlock();
    });
    other.join();
    return got;
}

TEST(CriticalSectionTest, RecursiveAndTryLockFromAnotherThread) {
    CCriticalSection cs;
    EXPECT_TRUE(TryLockFromOtherThread(cs));
    cs.Lock();
    EXPECT_TRUE(cs.TryLock()) << "the owner may enter again";
    cs.Unlock();
    EXPECT_FALSE(TryLockFromOtherThread(cs)) << "still held once";
    cs.Lock();
    cs.Unlock();
    EXPECT_FALSE(TryLockFromOtherThread(cs));
    cs.Unlock();
    EXPECT_TRUE(TryLockFromOtherThread(cs)) << "released after the last unlock";
}

TEST(CriticalSectionTest, ScopedLockHoldsForItsScope) {
    CCriticalSection cs;
    {
        CScopedLock lock(cs);
        CScopedLock nested(cs);
        EXPECT_FALSE(TryLockFromOtherThread(cs));
    }
    EXPECT_TRUE(TryLockFromOtherThread(cs));
}

TEST(CriticalSectionTest, ExcludesConcurrentUpdates) {
    CCriticalSection cs;
    long counter = 0;  // deliberately not atomic: the lock alone protects it
    auto work = [&] {
        for (int i = 0; i < 20000; ++i) {
            CScopedLock lock(cs);
            ++counter;
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(counter, 40000);
}

}  // namespace
