// A data-list page converts every value of a table on each read: a new device value, then
// its display text. The value converts through its format's kept formula; the same work
// with a fresh translator per conversion runs next to it in one run.
#include <benchmark/benchmark.h>

#include "model/ParameterItem.h"
#include "formula/FormulaTranslator.h"
#include "values/ParameterItemValue.h"

namespace {

const CString kFormula = u"((DATA-40)*5)/10";

// A parameter with one unit of one decimal place, held for the whole benchmark.
class BenchItem {
public:
    BenchItem() : m_pItem(new CParameterItem) {
        m_pItem->AddRef();
        auto* pFormat = new CParameterItemFormat;
        pFormat->m_strUnit = u"degC";
        pFormat->m_strFormula = kFormula;
        pFormat->m_nDecimalPlaces = 1;
        m_pItem->AddFormat(pFormat);
    }
    ~BenchItem() { m_pItem->Release(0); }
    BenchItem(const BenchItem&) = delete;
    BenchItem& operator=(const BenchItem&) = delete;
    CParameterItem* get() const { return m_pItem; }

private:
    CParameterItem* m_pItem;
};

void BM_ValueTextKeptFormula(benchmark::State& state) {
    const BenchItem item;
    CParameterItemValue value;
    value.SetParameterItem(item.get());
    CString text;
    int device = 0;
    for (auto _ : state) {
        value.SetDeviceValue(device++ & 0xFF, 1);
        value.GetDisplayValue(text);
        benchmark::DoNotOptimize(text.GetString());
    }
}
BENCHMARK(BM_ValueTextKeptFormula);

void BM_ValueTextFreshTranslator(benchmark::State& state) {
    const BenchItem item;
    CString formula;
    item.get()->GetFormula(u"degC", formula);
    CString text;
    int device = 0;
    for (auto _ : state) {
        CFormulaTranslator translator;
        translator.SetExpression(formula);
        translator.AddValue(u"DATA", device++ & 0xFF);
        text.Format(u"%.*f", item.get()->GetDecimalPlaces(u"degC"), translator.Evaluate());
        benchmark::DoNotOptimize(text.GetString());
    }
}
BENCHMARK(BM_ValueTextFreshTranslator);

// A repeated read without a new device value only formats the cached value.
void BM_ValueTextCached(benchmark::State& state) {
    const BenchItem item;
    CParameterItemValue value;
    value.SetParameterItem(item.get());
    value.SetDeviceValue(140, 1);
    CString text;
    for (auto _ : state) {
        value.GetDisplayValue(text);
        benchmark::DoNotOptimize(text.GetString());
    }
}
BENCHMARK(BM_ValueTextCached);

}  // namespace
