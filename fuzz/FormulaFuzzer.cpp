// Differential check of conversion formulas, which come from model files: for arbitrary
// expressions and bindings the kept (compiled) form must give what a fresh translator
// gives, bit for bit or NaN for NaN, and neither may crash.
//
// Input: the first line is the expression; every further line "NAME=VALUE" binds a name
// (VALUE read by strtod, so "nan", "inf" and hex floats reach the formulas too); a line
// "--" starts a new round of bindings for the same kept formula.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "formula/CompiledFormula.h"
#include "formula/FormulaTranslator.h"

namespace {

struct SBinding {
    CString name;
    double value;
};

bool SameResult(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void Check(double kept, double fresh, const char* what) {
    if (SameResult(kept, fresh)) return;
    std::fprintf(stderr, "%s: kept form %a, translator %a\n", what, kept, fresh);
    std::abort();
}

std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

SBinding ParseBinding(std::string_view line) {
    const size_t eq = line.find('=');
    const std::string value(eq == std::string_view::npos ? std::string_view() : line.substr(eq + 1));
    return {CString::FromUtf8(line.substr(0, eq)), std::strtod(value.c_str(), nullptr)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto lines = Lines(std::string_view(reinterpret_cast<const char*>(data), size));
    const CString expression = CString::FromUtf8(lines[0]);

    std::vector<std::vector<SBinding>> rounds(1);
    for (size_t i = 1; i < lines.size(); ++i) {
        if (lines[i] == "--") rounds.emplace_back();
        else rounds.back().push_back(ParseBinding(lines[i]));
    }

    const CCompiledFormula kept(expression);
    CFormulaTranslator reused;   // evaluated again each round with bindings piling up
    reused.SetExpression(expression);
    CFormulaVariables cumulative;
    for (const auto& round : rounds) {
        CFormulaTranslator fresh;
        fresh.SetExpression(expression);
        CFormulaVariables variables;
        for (const SBinding& binding : round) {
            fresh.AddValue(binding.name, binding.value);
            variables.Set(binding.name, binding.value);
            reused.AddValue(binding.name, binding.value);
            cumulative.Set(binding.name, binding.value);
        }
        const double freshResult = fresh.Evaluate();
        Check(kept.Evaluate(variables), freshResult, "fresh translator");
        if (!expression.IsEmpty()) Check(fresh.GetResult(), freshResult, "stored result");
        Check(kept.Evaluate(cumulative), reused.Evaluate(), "reused translator");
    }
    return 0;
}
