// Converting a device value with a format's formula happens for every value a page reads.
// A value object can keep the compiled formula of its format instead of building a
// translator per conversion; both run here on the same formula and values in one run.
#include <benchmark/benchmark.h>

#include "formula/CompiledFormula.h"
#include "formula/FormulaTranslator.h"

namespace {

// A typical format formula: a scaled device value with an offset.
const CString kFormula = u"((DATA-40)*5)/10";
const CString kData = u"DATA";

void BM_FormulaFreshTranslator(benchmark::State& state) {
    int device = 0;
    for (auto _ : state) {
        CFormulaTranslator translator;
        translator.SetExpression(kFormula);
        translator.AddValue(kData, device++ & 0xFF);
        benchmark::DoNotOptimize(translator.Evaluate());
    }
}
BENCHMARK(BM_FormulaFreshTranslator);

void BM_FormulaKeptForm(benchmark::State& state) {
    const CCompiledFormula formula(kFormula);
    CFormulaVariables variables;
    int device = 0;
    for (auto _ : state) {
        variables.Set(kData, device++ & 0xFF);
        benchmark::DoNotOptimize(formula.Evaluate(variables));
    }
}
BENCHMARK(BM_FormulaKeptForm);

}  // namespace
