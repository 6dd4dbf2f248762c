// CCompiledFormula: a conversion formula parsed once and kept, to be evaluated again and
// again with new variable values.
//
// A value object converts every new device value with its format's formula; parsing the
// text each time costs far more than the arithmetic. A compiled formula runs the same
// tokeniser and postfix conversion as CFormulaTranslator once, resolves every postfix
// piece to a number, a variable or an operator, and then evaluates with no text work.
// For any expression and bindings its result is bit for bit the one a fresh
// CFormulaTranslator gives (NaN where that gives NaN).
//
// Evaluate() does not modify the object, so one compiled formula may be shared by
// threads that pass their own variables.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Collections.h"
#include "platform/String.h"
#include "formula/FormulaVariables.h"

class CCompiledFormula {
public:
    // The empty formula: evaluates to 0.0.
    CCompiledFormula() = default;
    explicit CCompiledFormula(const CString& expression);

    double Evaluate(const CFormulaVariables& variables) const;

    // The variable names the formula reads, in order of first use.
    const CStringArray& GetVariableNames() const { return m_arrVariableNames; }

private:
    enum class EStep : uint8_t { Number, Variable, Operator };
    struct SStep {
        EStep kind;
        char16_t op;     // '+', '-', '*' or '/' of an Operator step
        int variable;    // index into m_arrVariableNames of a Variable step
        double number;   // value of a Number step
    };

    int AddVariable(const CString& name);

    std::vector<SStep> m_steps;
    CStringArray m_arrVariableNames;
    int m_nMaxDepth = 0;       // the most operands the stack can ever hold
    bool m_bRejected = false;  // uses the operator "X": evaluates to NaN
};
