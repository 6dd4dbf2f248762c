#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/TempInstallation.h"
#include "support/WaitUntil.h"
#include "core/LogicalManager.h"

namespace {

// Each callback knows the context it must be paired with.
struct Listener {
    std::atomic<int> calls{0};
    std::atomic<int> mismatches{0};
};
Listener g_first;
Listener g_second;

void OnFirst(int, void* context) {
    ++g_first.calls;
    if (context != &g_first) ++g_first.mismatches;
}
void OnSecond(int, void* context) {
    ++g_second.calls;
    if (context != &g_second) ++g_second.mismatches;
}

TEST(LogicalManagerThreads, ConnectionEventsFromTheCanThreadSeeACallbackWithItsOwnContext) {
    TempInstallation install;
    CLogicalManager& manager = *CLogicalManager::GetInstance();
    manager.SetConnectionEventCallBack(&OnFirst, &g_first);
    std::atomic<bool> stop{false};
    std::thread can([&] {
        for (int state = 0; !stop; state ^= 1) {
            manager.OnConnectEvent(state);
            manager.SetErrorCode(state);
        }
    });
    // Swap the pair while the CAN side keeps calling, until both were seen in use; a
    // side that never gets a call fails the wait's bound.
    int swaps = 0;
    const bool bothUsed = testsupport::WaitUntil([&] {
        for (int i = 0; i < 100; ++i, ++swaps) {
            if (swaps % 2) manager.SetConnectionEventCallBack(&OnFirst, &g_first);
            else manager.SetConnectionEventCallBack(&OnSecond, &g_second);
            (void)manager.GetErrorCode();
            std::this_thread::yield();
        }
        return g_first.calls >= 500 && g_second.calls >= 500;
    });
    stop = true;
    can.join();
    EXPECT_TRUE(bothUsed) << g_first.calls << " and " << g_second.calls << " calls";
    EXPECT_EQ(g_first.mismatches, 0);
    EXPECT_EQ(g_second.mismatches, 0);
}

}  // namespace
