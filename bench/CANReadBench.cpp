// The CAN read thread must keep up with whatever the port delivers: the ECU broadcasts all
// the time. Here the simulator streams numbered broadcast frames as fast as the
// pseudo-terminal carries them to a connected CAN device, whose sink checks that every
// frame arrives, once and in order. Reported: frames routed per second, that rate against
// the goal of 60 times a 38,400-baud wire (about 295 frames/s), and the read thread's CPU
// time per frame (user and system, from the thread's own clock).
#include <time.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <benchmark/benchmark.h>

#include "comm/CANCommDevice.h"
#include "comm/CANFrameSink.h"
#include "comm/DeviceManager.h"
#include "core/LogicalManager.h"
#include "sim/CanEcu.h"
#include "sim/Simulator.h"

namespace {

constexpr WORD kStreamId = 0x2C1;
constexpr double kWireFramesPerSecond = 295.0;
constexpr double kGoalFactor = 60.0;

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Counts the stream's frames on the read thread; any gap or repeat is a lost frame.
class CountingSink : public ICANFrameSink {
public:
    void Expect(uint32_t count) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_target = count;
        m_next = 0;
        m_bBroken = false;
        m_nReceived = 0;
    }
    // True when all frames came in order within the time-out.
    bool Wait(std::chrono::seconds timeout) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_done.wait_for(lock, timeout, [&] { return m_nReceived >= m_target; }) && !m_bBroken;
    }
    // CPU time of the read thread from the first to the last frame of the stream.
    double CpuSeconds() const { return m_dCpuLast - m_dCpuFirst; }

    int StoreAutoResponse(CByteArray& frame) override {
        const BYTE* p = frame.GetData();
        if (CCANCommDevice::FrameId(p) != kStreamId) return 0;
        const uint32_t sequence = uint32_t(p[3]) << 24 | uint32_t(p[4]) << 16 | uint32_t(p[5]) << 8 | p[6];
        if (sequence == 0) m_dCpuFirst = ThreadCpuSeconds();
        if (sequence != m_next) m_bBroken = true;
        m_next = sequence + 1;
        if (m_next == m_target) {
            m_dCpuLast = ThreadCpuSeconds();
            std::lock_guard<std::mutex> lock(m_mutex);
            m_nReceived = m_next;
            m_done.notify_all();
        }
        return 1;
    }
    int IsMessageQueueId(CByteArray&) override { return 0; }
    void SetConnected(int) override {}
    void EnableTimer(int) override {}

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    uint32_t m_target = 0;
    uint32_t m_nReceived = 0;
    // Read thread only while a stream runs; the others see them after Wait.
    uint32_t m_next = 0;
    bool m_bBroken = false;
    double m_dCpuFirst = 0;
    double m_dCpuLast = 0;
};

void BM_CANReadBroadcastStream(benchmark::State& state) {
    const auto frames = static_cast<uint32_t>(state.range(0));
    CLogicalManager::GetInstance()->SetReadTimeout(100);

    ecusim::Scenario scenario;
    scenario.protocolCode = 'C';
    ecusim::Simulator simulator(scenario);
    simulator.Start();
    auto& ecu = dynamic_cast<ecusim::CanEcu&>(simulator.GetEcu());

    // A manager of this benchmark's own, deleted again at the end, so nothing another
    // benchmark left behind or changed reaches this one or the next.
    delete CDeviceManager::GetExistingInstance();
    const std::unique_ptr<CDeviceManager> devices(CDeviceManager::GetInstance());
    devices->SetPortNo(CString::FromUtf8(simulator.DevicePath()));
    devices->InitialDevice();
    devices->UpdateProtocol(CDeviceManager::KVT_PROTOCOL_CAN);
    auto* device = dynamic_cast<CCANCommDevice*>(devices->GetCommunicationDevice());
    if (!device || !device->IsOpen()) {
        state.SkipWithError("no CAN device on the pseudo-terminal");
        return;
    }
    CountingSink sink;
    device->SetFrameSink(&sink);
    device->InitializeDataBuffer();
    device->EnableReadThread(1);
    device->SetConnected(1);

    double cpu = 0;
    double seconds = 0;
    for (auto _ : state) {
        sink.Expect(frames);
        const auto start = std::chrono::steady_clock::now();
        ecu.StartStream(kStreamId, frames);
        if (!sink.Wait(std::chrono::seconds(60))) {
            state.SkipWithError("frames lost, repeated or out of order");
            break;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu += sink.CpuSeconds();
    }
    devices->DeInitializeDevice();

    const double total = double(frames) * double(state.iterations());
    const double rate = seconds > 0 ? total / seconds : 0;
    state.counters["frames/s"] = rate;
    state.counters["x_goal"] = rate / (kGoalFactor * kWireFramesPerSecond);
    state.counters["cpu_ns/frame"] = total > 0 ? cpu * 1e9 / total : 0;
}
BENCHMARK(BM_CANReadBroadcastStream)->Arg(20000)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
