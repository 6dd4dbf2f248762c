// The data-list page refreshing its first table, and the whole page, as `kvtdiag datalist
// --watch` does, after the host's start-up against the simulator's sample ECU on a
// pseudo-terminal. Every refresh asks the ECU again, so the wire bounds the rate
// (SampleWire.h); on CAN one refresh per broadcast period is all that can show new values.
// Reported, as ratios of one run:
//   rate_to_bound  refreshes per second against the bound (goal >= 0.95; on CAN how many
//                  refreshes fit in one broadcast period, far above 1);
//   cpu_ms         the calling thread's CPU time per refresh, the library's own cost.
#include <time.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>

#include "SampleWire.h"
#include "comm/DeviceManager.h"
#include "core/LogicalManager.h"
#include "env/PathInfo.h"
#include "pages/DataListPageLogic.h"
#include "platform/FileSystem.h"
#include "platform/HostProfile.h"
#include "sim/Scenario.h"
#include "sim/Simulator.h"

namespace {

double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

using benchwire::kProducts;
using benchwire::SProduct;

// A temporary installation with the product's catalogue entry and model, the simulator
// behind a pseudo-terminal and the manager started up on it.
class StartedProduct {
public:
    explicit StartedProduct(const SProduct& product) {
        char pattern[] = "/tmp/kvtll-dlbench-XXXXXX";
        if (!mkdtemp(pattern)) throw std::runtime_error("no temporary folder");
        m_folder = pattern;
        const std::filesystem::path sample(KVTLL_SAMPLE_DIR);
        const std::string model = std::string("CONF/") + product.product + "/Operation/" + product.product + ".xml";
        std::filesystem::create_directories((m_folder / model).parent_path());
        std::filesystem::copy_file(sample / "ProductList.xml", m_folder / "ProductList.xml");
        std::filesystem::copy_file(sample / model, m_folder / model);
        SetModuleFolder(CString::FromUtf8(m_folder.string()));
        CPathInfo::DestroyInstance();
        SetHostProfile(&m_profile);
        m_sim = std::make_unique<ecusim::Simulator>(ecusim::LoadScenario((sample / "sim" / product.scenario).string()));
        m_sim->Start();
        m_manager = CLogicalManager::GetInstance();
        m_manager->InitialUpdate();
        CDeviceManager::GetInstance()->SetPortNo(CString::FromUtf8(m_sim->DevicePath()));
        if (m_manager->UpdateTargetProtocol() != CLogicalManager::STARTUP_OK)
            throw std::runtime_error("the start-up failed");
    }
    ~StartedProduct() {
        delete m_manager;
        m_sim->Stop();
        SetHostProfile(nullptr);
        SetModuleFolder(CString());
        CPathInfo::DestroyInstance();
        std::filesystem::remove_all(m_folder);
    }
    StartedProduct(const StartedProduct&) = delete;
    StartedProduct& operator=(const StartedProduct&) = delete;

    CDataListPageLogic& Page() { return *m_manager->GetDataListPageLogic(); }
    size_t Requests() const { return m_sim->Requests().size(); }

private:
    std::filesystem::path m_folder;
    CMemoryHostProfile m_profile;
    std::unique_ptr<ecusim::Simulator> m_sim;
    CLogicalManager* m_manager = nullptr;
};

void BM_DataListRefresh(benchmark::State& state) {
    const SProduct& product = kProducts[state.range(0)];
    state.SetLabel(product.product);
    StartedProduct started(product);
    CDataListPageLogic& page = started.Page();
    CPtrArray tables;
    page.GetTableList(tables, 0, 1);
    if (tables.IsEmpty()) {
        state.SkipWithError("no data table");
        return;
    }
    auto* table = static_cast<CDataListPageLogic::STable*>(tables[0]);
    // The first refresh: the CAN store fills, the serial pacing starts.
    page.ReadTables(table, 0);

    const size_t nRequestsBefore = started.Requests();
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ThreadCpuMs();
    for (auto _ : state)
        if (page.ReadTables(table, 0) != 1) state.SkipWithError("refresh failed");
    const double refreshes = double(state.iterations());
    const double wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (refreshes > 0 && wallMs > 0) {
        const double requestsPerRefresh = double(started.Requests() - nRequestsBefore) / refreshes;
        const double boundMs = product.gapMs > 0 ? requestsPerRefresh * product.gapMs : product.periodMs;
        state.counters["requests"] = requestsPerRefresh;
        state.counters["rate_to_bound"] = boundMs / (wallMs / refreshes);
        state.counters["cpu_ms"] = (ThreadCpuMs() - cpuStart) / refreshes;
    }
    for (void* pTable : tables) delete static_cast<CDataListPageLogic::STable*>(pTable);
}
BENCHMARK(BM_DataListRefresh)->DenseRange(0, 2)->UseRealTime()->Unit(benchmark::kMillisecond);

// A refresh of the whole page (every table), as `kvtdiag datalist` makes it: with the
// host beginning each refresh (second argument 1), the tables share the blocks asked for
// in it; without (0), each table asks for its own. The ratio of the two "ms_per_refresh"
// figures (and "requests") is the gain of sharing.
void BM_DataListPageRefresh(benchmark::State& state) {
    const SProduct& product = kProducts[state.range(0)];
    const bool bShared = state.range(1) != 0;
    state.SetLabel(std::string(product.product) + (bShared ? " shared" : " per table"));
    StartedProduct started(product);
    CDataListPageLogic& page = started.Page();
    CPtrArray tables;
    page.GetTableList(tables, 0, 1);
    const auto refresh = [&] {
        if (bShared) page.BeginRefresh();
        for (void* pTable : tables)
            if (page.ReadTables(static_cast<CDataListPageLogic::STable*>(pTable), 0) != 1) return false;
        return true;
    };
    if (tables.IsEmpty() || !refresh()) state.SkipWithError("no data table, or the first refresh failed");

    const size_t nRequestsBefore = started.Requests();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        if (!refresh()) state.SkipWithError("refresh failed");
    const double refreshes = double(state.iterations());
    const double wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (refreshes > 0) {
        state.counters["requests"] = double(started.Requests() - nRequestsBefore) / refreshes;
        state.counters["ms_per_refresh"] = wallMs / refreshes;
    }
    for (void* pTable : tables) delete static_cast<CDataListPageLogic::STable*>(pTable);
}
BENCHMARK(BM_DataListPageRefresh)
    ->ArgsProduct({{1, 2}, {0, 1}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
