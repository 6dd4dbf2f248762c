/*
 * Turns an expression into a list of postfix steps once, so it can be evaluated many times against
 * different variable sets. The constructor reads the translator's postfix pieces. It records
 * numbers, variables (as indices into a list of unique names) and operators, and tracks how deep
 * the evaluation stack can grow. Evaluate looks each name up once and then runs the steps on that
 * stack.
 */
#include "formula/CompiledFormula.h"

#include <algorithm>
#include <array>

#include "formula/FormulaPostfix.h"
#include "formula/FormulaTranslator.h"

CCompiledFormula::CCompiledFormula(const CString& expression) {
    CFormulaTranslator translator;
    translator.SetExpression(expression);
    CStringArray pieces;
    SplitFormulaPostfix(translator.ConvertToPostfix(), pieces);

    // depth follows the stack size as Evaluate would have it: each operand adds one, and each
    // operator takes two and gives back one. For "a b + c *" depth goes 1, 2, 1, 2, 1, so
    // m_nMaxDepth is 2.
    int depth = 0;
    for (const CString& piece : pieces) {
        if (const char16_t op = FormulaOperatorOf(piece)) {
            if (op == kFormulaRejectedOperator) {
                // Evaluate() gives NaN; the rest is still read so the names are complete.
                m_bRejected = true;
                continue;
            }
            m_steps.push_back({EStep::Operator, op, -1, 0.0});
            // The result is clamped at 0 because a pop from an empty stack reads 0 and the
            // operator still pushes one result. A lone "+" gives depth 1, not -1.
            depth = std::max(depth - 2, 0) + 1;
        } else {
            const double number = ReadFormulaNumber(piece);
            if (IsFormulaVariable(piece, number))
                m_steps.push_back({EStep::Variable, 0, AddVariable(piece), 0.0});
            else
                m_steps.push_back({EStep::Number, 0, -1, number});
            ++depth;
        }
        m_nMaxDepth = std::max(m_nMaxDepth, depth);
    }
}

int CCompiledFormula::AddVariable(const CString& name) {
    for (int i = 0; i < m_arrVariableNames.GetSize(); ++i)
        if (m_arrVariableNames[i] == name) return i;
    // Each name is stored once, and a repeated name reuses its index: "x x +" has one name and two
    // steps with index 0.
    return m_arrVariableNames.Add(name);
}

double CCompiledFormula::Evaluate(const CFormulaVariables& variables) const {
    if (m_bRejected) return kFormulaRejectedResult;

    // Formulas are a few tokens long: their names and operands fit in fixed buffers, and
    // only a pathological formula needs the heap.
    constexpr int kInline = 16;
    std::array<const double*, kInline> inlineValues;
    std::vector<const double*> heapValues;
    const int nNames = m_arrVariableNames.GetSize();
    const double** values = inlineValues.data();
    // Up to kInline names use the fixed array; more go to the heap.
    if (nNames > kInline) {
        heapValues.resize(static_cast<size_t>(nNames));
        values = heapValues.data();
    }
    // An entry holds whatever Find returns; a null entry makes its variable steps push nothing.
    for (int i = 0; i < nNames; ++i) values[i] = variables.Find(m_arrVariableNames[i]);

    std::array<double, kInline> inlineStack;
    std::vector<double> heapStack;
    double* stack = inlineStack.data();
    // The buffer is sized from m_nMaxDepth, the greatest stack size the constructor counted.
    if (m_nMaxDepth > kInline) {
        heapStack.resize(static_cast<size_t>(m_nMaxDepth));
        stack = heapStack.data();
    }
    int size = 0;
    // An empty stack reads as 0, as in CFormulaTranslator.
    auto pop = [&] { return size > 0 ? stack[--size] : 0.0; };

    for (const SStep& step : m_steps) {
        switch (step.kind) {
        case EStep::Number: stack[size++] = step.number; break;
        case EStep::Variable:
            // An unbound name pushes nothing.
            if (const double* value = values[step.variable]) stack[size++] = *value;
            break;
        case EStep::Operator: {
            const double b = pop();
            const double a = pop();
            stack[size++] = ApplyFormulaOperator(step.op, a, b);
            break;
        }
        }
    }
    // The top of the stack is the result. An empty stack, for example from a formula of one
    // unbound name, gives 0.
    return pop();
}
