// CFormulaTranslator: evaluates the conversion formulas of the model definition.
//
// A formula is a short arithmetic expression over numbers and named variables, such as
// a format's "DATA*0.5" or a serial item's "(DATA1*256+DATA2)/10". Evaluation upper-cases
// the expression, splits it into tokens, turns them into postfix form with an operator
// stack and runs the postfix form on a stack of doubles. Ill-formed input is not
// reported: it yields whatever value these steps give (unbalanced parentheses, missing
// operands and unbound names included), and never an exception.
//
// Each evaluation parses the expression again; code that converts many values with the
// same formula keeps a CCompiledFormula instead, which gives identical results.
#pragma once

#include "platform/Collections.h"
#include "platform/Export.h"
#include "platform/String.h"
#include "formula/FormulaVariables.h"

class KVTLL_EXPORT CFormulaTranslator {
public:
    CFormulaTranslator() = default;
    virtual ~CFormulaTranslator() = default;

    // Stores the expression upper-cased (so "x" is the operator "X", see FormulaPostfix.h).
    void SetExpression(CString expression);
    // Binds name, exactly as written: only upper-case names can match an expression.
    void AddValue(CString name, double value);
    // Evaluates with the current bindings and stores the result. An empty expression
    // gives 0.0 and leaves the stored result alone; an expression that holds no operand
    // at all (blanks, "()") gives 0.0.
    double Evaluate();
    // The result of the last evaluation of a non-empty expression (0.0 before one).
    double GetResult() const { return m_dResult; }

    // Splits the stored expression into tokens and converts them to postfix text (tokens
    // joined by "@"); Evaluate() runs this first. The token list and the postfix text
    // stay readable afterwards, for diagnosis.
    const CString& ConvertToPostfix();
    const CStringArray& GetTokens() const { return m_arrTokens; }
    const CString& GetPostfix() const { return m_strPostfix; }

private:
    void Tokenize();
    void ConvertTokens();
    void PushOperator(char16_t op);
    char16_t TopOperator() const;
    void PopOperatorToOutput();
    void AppendToPostfix(const CString& token);
    double EvaluatePostfix();
    double PopOperand();

    CString m_strExpression;
    // Working state of the converter.
    CStringArray m_arrTokens;
    CString m_strOperatorStack;   // one operator character per entry, top last
    CString m_strPostfix;
    // Working state of the evaluator.
    CArray<double, double> m_arrOperands;
    double m_dResult = 0.0;
    CFormulaVariables m_variables;
};
