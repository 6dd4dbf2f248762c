// Logs of long data-list sessions run to 100,000 rows, and offline viewing reads them back
// whole. Writing and reading back such a log, and reading it one character per read call
// (as the reader was first designed) against reading in blocks, run here in one run.
#include <cstdio>
#include <string>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "../tests/support/OneCharReader.h"
#include "files/CSVReader.h"
#include "files/CSVWriter.h"

namespace {

constexpr int kRows = 100000;

const std::string kLogPath = "/tmp/kvtll_bench_log_" + std::to_string(::getpid()) + ".csv";

// Removes the log when the benchmark program ends.
const struct Cleanup {
    ~Cleanup() { std::remove(kLogPath.c_str()); }
} cleanup;

// A header block, a title row and kRows rows like the DTC page's: time, code, name, lid,
// description and four values.
void WriteLog() {
    CCSVWriter writer;
    writer.CreateCSV(CString(kLogPath));
    for (int i = 0; i < 7; ++i) {
        writer.AddColumn(CString(u"Header"));
        writer.AddColumn(CString(u"value"));
        writer.NextRow();
    }
    writer.NextRow();
    for (const char16_t* title : {u"TimeStamp", u"DTCCode", u"DTCName", u"Lid", u"Description", u"Speed (rpm)",
                                  u"Coolant (\u00b0C)", u"Battery (V)", u"Load (%)"})
        writer.AddColumn(CString(title));
    writer.NextRow();
    for (int row = 0; row < kRows; ++row) {
        writer.AddColumn(CString(u"12:34:56 789"));
        writer.AddColumn(CString(u"P0117"));
        writer.AddColumn(CString(u"Coolant temperature sensor low"));
        writer.AddColumn(row);
        writer.AddColumn(CString());
        writer.AddColumn(850.0 + row % 1000);
        writer.AddColumn(-12.5);
        writer.AddColumn(13.8);
        writer.AddColumn(row % 100);
        writer.NextRow();
    }
    writer.CloseCSV();
}

void EnsureLog() {
    static const bool written = (WriteLog(), true);
    benchmark::DoNotOptimize(written);
}

void BM_CSVWrite100kRows(benchmark::State& state) {
    for (auto _ : state) WriteLog();
    state.counters["rows"] = kRows;
}
BENCHMARK(BM_CSVWrite100kRows)->Unit(benchmark::kMillisecond);

void BM_CSVReadBack100kRows(benchmark::State& state) {
    EnsureLog();
    for (auto _ : state) {
        CCSVReader reader;
        reader.Open(CString(kLogPath));
        CString line;
        int lines = 0;
        while (!reader.IsAtEnd()) {
            reader.ReadLine(line, 4096);
            ++lines;
        }
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(BM_CSVReadBack100kRows)->Unit(benchmark::kMillisecond);

void BM_CSVReadOneCharPerCall100kRows(benchmark::State& state) {
    EnsureLog();
    for (auto _ : state) {
        OneCharReader reader(kLogPath);
        std::u16string line;
        int lines = 0;
        for (int n = 0; n < kRows + 9; ++n) lines += reader.ReadLine(line) > 0;
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(BM_CSVReadOneCharPerCall100kRows)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
