// The length-framed protocol against the simulator's LF400 ECU on a pseudo-terminal. The
// protocol keeps requests 30 ms apart, so an exchange takes at least that long; what the
// library adds shows in two ratios of one run:
//   wall_per_pacing   wall time per exchange / 30 ms (goal: at most 1.05);
//   cpu_ms            the calling thread's CPU time per exchange, in ms (goal: under 1).
// BM_FramedExchange asks the identification back to back through
// CDeviceManager::ReadData; BM_FramedDataTable reads the LF400 engine table (four PPIDs,
// one exchange each) through the data-list handler, one refresh per iteration.
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "comm/DeviceManager.h"
#include "comm/FramedCommDevice.h"
#include "env/PathInfo.h"
#include "model/KVTDataGroup.h"
#include "model/KVTDataList.h"
#include "model/ModelParameter.h"
#include "platform/FileSystem.h"
#include "protocols/lengthframed/FramedDataListDataHandler.h"
#include "sim/Scenario.h"
#include "sim/Simulator.h"
#include "values/ParameterItemValue.h"

namespace {

constexpr double kPacingMs = CFramedCommDevice::REQUEST_GAP_MS;

double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The LF400 simulator and a device manager on its line at protocol 2, with the debug log
// in a temporary installation folder.
class FramedLine {
public:
    FramedLine() {
        char pattern[] = "/tmp/kvtll-bench-XXXXXX";
        if (!mkdtemp(pattern)) throw std::runtime_error("no temporary folder");
        m_folder = pattern;
        SetModuleFolder(CString::FromUtf8(m_folder.string()));
        CPathInfo::DestroyInstance();
        m_sim = std::make_unique<ecusim::Simulator>(
            ecusim::LoadScenario(std::string(KVTLL_SAMPLE_DIR) + "/sim/lf400.scenario"));
        m_sim->Start();
        m_manager = CDeviceManager::GetInstance();
        m_manager->SetPortNo(CString::FromUtf8(m_sim->DevicePath()));
        m_manager->InitialDevice();
        m_manager->UpdateProtocol(CDeviceManager::KVT_PROTOCOL_FRAMED);
        if (!m_manager->GetCommunicationDevice()->IsOpen()) throw std::runtime_error("the simulator's line did not open");
    }
    ~FramedLine() {
        delete m_manager;
        m_sim->Stop();
        SetModuleFolder(CString());
        CPathInfo::DestroyInstance();
        std::filesystem::remove_all(m_folder);
    }
    FramedLine(const FramedLine&) = delete;
    FramedLine& operator=(const FramedLine&) = delete;

    CDeviceManager* Manager() { return m_manager; }

private:
    std::filesystem::path m_folder;
    std::unique_ptr<ecusim::Simulator> m_sim;
    CDeviceManager* m_manager = nullptr;
};

// Runs body once per iteration and reports the two ratios for exchanges per iteration.
// The first exchange on a line has no gap before it; one round before the clock starts
// puts every measured exchange behind a full gap.
template <typename Body>
void MeasureExchanges(benchmark::State& state, int exchangesPerIteration, Body body) {
    body();
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ThreadCpuMs();
    for (auto _ : state) body();
    const double exchanges = double(state.iterations()) * exchangesPerIteration;
    if (exchanges == 0) return;
    const double wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.counters["wall_per_pacing"] = wallMs / exchanges / kPacingMs;
    state.counters["cpu_ms"] = (ThreadCpuMs() - cpuStart) / exchanges;
}

void BM_FramedExchange(benchmark::State& state) {
    FramedLine line;
    CByteArray request;
    for (BYTE b : {0x70, 0x05, 0x71, 0x00, 0x1A}) request.Add(b);
    BYTE answer[40];
    MeasureExchanges(state, 1, [&] {
        if (line.Manager()->ReadData(request, answer, sizeof answer) != 11) state.SkipWithError("exchange failed");
    });
}
BENCHMARK(BM_FramedExchange)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_FramedDataTable(benchmark::State& state) {
    FramedLine line;
    auto* model = new CModelParameter;
    model->AddRef();
    model->SetTargetProtocol(2);
    model->SetIsOffline(0);
    model->ReadParameter(CString::FromUtf8(std::string(KVTLL_SAMPLE_DIR) + "/CONF/LF400/Operation/LF400.xml"));
    auto* table = dynamic_cast<CKVTDataGroup*>(model->GetDataList() ? model->GetDataList()->GetChildAt(0) : nullptr);
    if (!table) {
        model->Release(0);
        state.SkipWithError("no data table");
        return;
    }
    CPtrArray values;
    for (int i = 0; i < table->GetChildCount(); ++i) {
        auto* value = new CParameterItemValue;
        value->AddRef();
        values.Add(value);
    }
    CFramedDataListDataHandler handler(model);
    MeasureExchanges(state, table->GetChildCount(), [&] {
        handler.BeginRefresh();
        if (handler.ReadTable(table, values, 0) != 1) state.SkipWithError("table read failed");
    });
    for (int i = 0; i < values.GetSize(); ++i) static_cast<CParameterItemValue*>(values[i])->Release(0);
    model->Release(0);
}
BENCHMARK(BM_FramedDataTable)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
