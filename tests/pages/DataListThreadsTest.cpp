// The data-list page's kept handler and log writer while another thread clears the cache
// and closes logs: every read runs to its end with a handler and a writer that stay alive.
// Run under ThreadSanitizer (label "threads").
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "core/LogicalManager.h"
#include "pages/DataListPageSupport.h"
#include "support/WaitUntil.h"

namespace datalisttest {
namespace {

TEST_F(DataListPageTest, ReadsWhileAnotherThreadClearsTheCacheAndClosesLogs) {
    InstallSample("CN600");
    PlugIn(SampleScenario("default.scenario"));
    StartUp();
    CDataListPageLogic& page = *Manager()->GetDataListPageLogic();
    Tables tables = TablesOf(page);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return page.ReadTables(&tables[0], 0) == 1; }));

    constexpr int kReads = 200;
    std::atomic<bool> bDone{false};
    std::atomic<int> nClears{0};
    std::thread other([&] {
        while (!bDone) {
            page.ClearDataListCache();
            const int n = nClears++;
            if (n == 10) page.StartLog(CDataListPageLogic::DATALIST_TAB_NAME);
            if (n == kReads / 2) page.EndLog();
        }
    });
    // Reads go on until the other thread has been at work among them.
    int nReads = 0;
    int nRead = 0;
    for (; nReads < kReads || nClears < kReads; ++nReads) nRead += page.ReadTables(&tables[0], 0);
    bDone = true;
    other.join();
    page.EndLog();

    EXPECT_EQ(nRead, nReads);
}

}  // namespace
}  // namespace datalisttest
