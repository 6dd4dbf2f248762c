// One serial-line exchange after another, as the serial handlers make them: the ECU
// information request and its 40-byte answer through CDeviceManager::ReadData, answered by
// the in-process simulator's serial-line ECU on a pseudo-terminal. The protocol allows
// one transmission per 100 ms, so that gap is the least an exchange can take; the answer
// itself comes long before the 150 ms read window ends. Reported:
//   wall_to_gap  wall time per exchange against the 100 ms gap (goal <= 1.05);
//   cpu_us       the calling thread's CPU time per exchange, i.e. the library's own
//                cost beyond the prescribed waits (goal under 1 ms).
#include <time.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include <benchmark/benchmark.h>

#include "comm/DeviceManager.h"
#include "comm/SerialCommDevice.h"
#include "env/PathInfo.h"
#include "platform/FileSystem.h"
#include "sim/Scenario.h"
#include "sim/SerialLineEcu.h"
#include "sim/Simulator.h"

namespace {

constexpr int kAnswerSize = 40;

const char* const kScenario = R"(<EcuScenario name="bench">
  <Interface protocol="S"/>
  <Identification category="01" modelUpper="21" modelLower="01" typeUpper="01" typeLower="01"/>
</EcuScenario>)";

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void BM_SerialLineExchange(benchmark::State& state) {
    char pattern[] = "/tmp/kvtll-serialbench-XXXXXX";
    const std::filesystem::path folder = mkdtemp(pattern);
    SetModuleFolder(CString::FromUtf8(folder.string()));
    CPathInfo::DestroyInstance();
    ecusim::Simulator sim(ecusim::ParseScenario(kScenario));
    sim.Start();
    CDeviceManager* manager = CDeviceManager::GetInstance();
    manager->SetPortNo(CString::FromUtf8(sim.DevicePath()));
    manager->InitialDevice();
    manager->UpdateProtocol(CDeviceManager::KVT_PROTOCOL_SERIAL);

    const ecusim::Bytes request = ecusim::SerialLineEcu::MakeRequest('C', 'A', "00", "00");
    CByteArray command;
    for (uint8_t b : request) command.Add(b);
    unsigned char answer[kAnswerSize];
    // The first exchange has no gap before it; it starts the pacing.
    if (manager->ReadData(command, answer, kAnswerSize) != kAnswerSize) state.SkipWithError("no answer");

    int64_t exchanges = 0;
    const double cpuStart = ThreadCpuSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (manager->ReadData(command, answer, kAnswerSize) != kAnswerSize) state.SkipWithError("exchange failed");
        benchmark::DoNotOptimize(answer);
        ++exchanges;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    const double cpu = ThreadCpuSeconds() - cpuStart;
    if (exchanges > 0) {
        const double gap = CSerialCommDevice::TRANSMISSION_GAP_MS / 1000.0;
        state.counters["wall_to_gap"] = wall / double(exchanges) / gap;
        state.counters["cpu_us"] = cpu / double(exchanges) * 1e6;
    }

    manager->DeInitializeDevice();
    sim.Stop();
    SetModuleFolder(CString());
    CPathInfo::DestroyInstance();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_SerialLineExchange)->UseRealTime()->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace
