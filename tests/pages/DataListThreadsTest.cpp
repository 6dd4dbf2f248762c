// The data-list page's kept handler and log writer while another thread clears the cache
// and closes logs: every read runs to its end with a handler and a writer that stay alive.
// Run under ThreadSanitizer (label "threads").
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "core/LogicalManager.h"
#include "pages/DataListPageSupport.h"

namespace datalisttest {
namespace {

// On the serial line every read waits for the ECU, so the other thread's clears and log
// changes fall inside reads.
TEST_F(DataListPageTest, ReadsWhileAnotherThreadClearsTheCacheAndClosesLogs) {
    InstallSample("SL200");
    PlugIn(SampleScenario("sl200.scenario"));
    StartUp();
    CDataListPageLogic& page = *Manager()->GetDataListPageLogic();
    Tables tables = TablesOf(page);

    constexpr int kReads = 6;
    std::atomic<bool> bDone{false};
    std::atomic<int> nClears{0};
    std::thread other([&] {
        while (!bDone) {
            page.ClearDataListCache();
            const int n = nClears++;
            if (n == 1) page.StartLog(CDataListPageLogic::DATALIST_TAB_NAME);
            if (n == 3) page.EndLog();
            std::this_thread::yield();
        }
    });
    int nRead = 0;
    for (int i = 0; i < kReads; ++i) nRead += page.ReadTables(&tables[i % 2], 0);
    bDone = true;
    other.join();
    page.EndLog();

    EXPECT_EQ(nRead, kReads);
}

}  // namespace
}  // namespace datalisttest
