// Locks, events and the tick count sit on every exchange and in the CAN read loop; each
// is measured next to the bare standard primitive it wraps, so the ratio shows our cost.
#include <atomic>
#include <mutex>
#include <thread>

#include <benchmark/benchmark.h>

#include "platform/Sync.h"
#include "platform/Time.h"

static void BM_ScopedLockUncontended(benchmark::State& state) {
    CCriticalSection cs;
    for (auto _ : state) {
        CScopedLock lock(cs);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ScopedLockUncontended);

static void BM_StdRecursiveMutexUncontended(benchmark::State& state) {
    std::recursive_mutex m;
    for (auto _ : state) {
        std::lock_guard<std::recursive_mutex> lock(m);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_StdRecursiveMutexUncontended);

static void BM_EventSetThenWait(benchmark::State& state) {
    CEvent evt;
    for (auto _ : state) {
        evt.SetEvent();
        benchmark::DoNotOptimize(evt.Wait(0));
    }
}
BENCHMARK(BM_EventSetThenWait);

// One request and its answer between two threads, as the read thread hands a response
// to the waiting request.
static void BM_EventPingPong(benchmark::State& state) {
    CEvent request, answer;
    std::atomic<bool> stop{false};
    std::thread peer([&] {
        for (;;) {
            request.Wait();
            if (stop) break;
            answer.SetEvent();
        }
    });
    for (auto _ : state) {
        request.SetEvent();
        answer.Wait();
    }
    stop = true;
    request.SetEvent();
    peer.join();
}
BENCHMARK(BM_EventPingPong)->UseRealTime();

static void BM_GetTickCount(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(GetTickCount());
}
BENCHMARK(BM_GetTickCount);
