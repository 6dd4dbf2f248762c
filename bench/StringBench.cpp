// Formatting numbers is on every display conversion and every log line.
#include <cstdio>

#include <benchmark/benchmark.h>

#include "platform/String.h"

// Each pass formats v to two decimals through CString::Format, the path every display conversion
// takes; its time per iteration is read against BM_SnprintfFixedPoint.
static void BM_FormatFixedPoint(benchmark::State& state) {
    CString s;
    double v = 0.0;
    for (auto _ : state) {
        s.Format(u"%.*f", 2, v);
        // Stepping by 0.37 gives each pass a different number to format: 0.00, 0.37, 0.74, 1.11
        // and on.
        v += 0.37;
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_FormatFixedPoint);

static void BM_SnprintfFixedPoint(benchmark::State& state) {
    char buf[64];
    double v = 0.0;
    for (auto _ : state) {
        // Same format and values through the C library into a fixed 64-byte buffer, so the gap
        // between the two is CString's own cost.
        std::snprintf(buf, sizeof buf, "%.*f", 2, v);
        v += 0.37;
        benchmark::DoNotOptimize(buf);
    }
}
BENCHMARK(BM_SnprintfFixedPoint);
