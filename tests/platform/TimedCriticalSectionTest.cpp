/*
 * Tests CTimedCriticalSection against a holder on another thread: a timed Lock gives up after 0 or
 * 30 ms, succeeds once the holder lets go, INFINITE_WAIT blocks until release, and the owner may
 * lock again, needing one Unlock per Lock.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/TimedCriticalSection.h"
#include "platform/Sync.h"
#include "platform/Time.h"

namespace {

// Holds the lock on another thread until told to let go.
class Holder {
public:
    // The constructor waits on m_locked, so a test starts only once the other thread holds the
    // lock.
    explicit Holder(CTimedCriticalSection& cs) : m_thread([this, &cs] {
        cs.Lock();
        m_locked.SetEvent();
        m_release.Wait();
        cs.Unlock();
    }) {
        m_locked.Wait();
    }
    void Release() { m_release.SetEvent(); }
    // Releasing before the join frees the thread even when the test never called Release.
    ~Holder() {
        Release();
        m_thread.join();
    }

private:
    CEvent m_locked;
    CEvent m_release;
    std::thread m_thread;
};

TEST(TimedCriticalSection, GivesUpWhileAnotherThreadHoldsIt) {
    CTimedCriticalSection cs;
    Holder holder(cs);
    EXPECT_FALSE(cs.Lock(0));
    EXPECT_FALSE(cs.Lock(30));
}

TEST(TimedCriticalSection, GetsTheLockOnceTheHolderLetsGo) {
    CTimedCriticalSection cs;
    Holder holder(cs);
    std::thread releaser([&holder] {
        Sleep(30);
        holder.Release();
    });
    EXPECT_TRUE(cs.Lock(5000));
    EXPECT_TRUE(cs.Unlock());
    releaser.join();
}

TEST(TimedCriticalSection, InfiniteWaitBlocksUntilReleased) {
    CTimedCriticalSection cs;
    Holder holder(cs);
    std::atomic<bool> got{false};
    std::thread waiter([&] {
        cs.Lock(INFINITE_WAIT);
        got = true;
        cs.Unlock();
    });
    // 20 ms gives the waiter time to block; got must still be false.
    Sleep(20);
    EXPECT_FALSE(got);
    holder.Release();
    waiter.join();
    EXPECT_TRUE(got);
}

TEST(TimedCriticalSection, IsRecursiveForItsHolder) {
    CTimedCriticalSection cs;
    ASSERT_TRUE(cs.Lock(0));
    EXPECT_TRUE(cs.Lock(0));
    cs.Unlock();
    cs.Unlock();
    // Fully released: another thread gets it at once.
    bool other = false;
    std::thread([&] {
        other = cs.Lock(0);
        if (other) cs.Unlock();
    }).join();
    EXPECT_TRUE(other);
}

}  // namespace
