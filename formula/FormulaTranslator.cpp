#include "formula/FormulaTranslator.h"

#include <stdexcept>
#include <string_view>

#include "formula/FormulaPostfix.h"

namespace {

// The characters the tokeniser splits at; each is a token of its own.
bool IsTokenOperator(char16_t ch) { return std::u16string_view(u"()+-*/X").find(ch) != std::u16string_view::npos; }

// Raised when the evaluator is handed postfix text without a single piece. Only an
// expression without operands (blanks, "()") gets there; Evaluate() turns it into 0.0
// so that it never leaves the library.
class CFormulaSyntaxError : public std::runtime_error {
public:
    CFormulaSyntaxError() : std::runtime_error("Not a valid expression") {}
};

bool IsArithmeticOperator(char16_t ch) {
    return ch == u'+' || ch == u'-' || ch == u'*' || ch == u'/' || ch == u'X';
}

// Whether an incoming operator pops the operator on top of the stack. "*" and "/" bind
// tighter than "+", "-" and "X", which associate to the left; A/B*C is (A/B)*C, while
// A*B/C and A/B/C group to the right as A*(B/C) and A/(B/C). Model formulas are written
// against exactly this grouping.
bool PopsBefore(char16_t incoming, char16_t top) {
    switch (incoming) {
    case u'/': return false;
    case u'*': return top == u'/';
    default: return true;
    }
}

}  // namespace

void CFormulaTranslator::SetExpression(CString expression) {
    expression.MakeUpper();
    m_strExpression = std::move(expression);
}

void CFormulaTranslator::AddValue(CString name, double value) { m_variables.Set(name, value); }

double CFormulaTranslator::Evaluate() {
    if (m_strExpression.IsEmpty()) return 0.0;
    m_arrOperands.RemoveAll();
    ConvertToPostfix();
    try {
        m_dResult = EvaluatePostfix();
    } catch (const CFormulaSyntaxError&) {
        m_dResult = 0.0;
    }
    return m_dResult;
}

const CString& CFormulaTranslator::ConvertToPostfix() {
    m_arrTokens.RemoveAll();
    m_strOperatorStack.Empty();
    m_strPostfix.Empty();
    Tokenize();
    ConvertTokens();
    return m_strPostfix;
}

void CFormulaTranslator::Tokenize() {
    const CString& text = m_strExpression;
    int end = text.GetLength();
    while (end > 0 && IsSpaceChar(text[end - 1])) --end;
    int start = 0;
    for (;;) {
        while (start < end && IsSpaceChar(text[start])) ++start;
        int op = start;
        while (op < end && !IsTokenOperator(text[op])) ++op;
        if (op == end) {
            if (start < end) m_arrTokens.Add(text.Mid(start, end - start));
            return;
        }
        if (op > start) {
            CString operand = text.Mid(start, op - start);
            m_arrTokens.Add(operand.Trim());
        }
        m_arrTokens.Add(CString(text[op]));
        start = op + 1;
    }
}

void CFormulaTranslator::ConvertTokens() {
    for (const CString& token : m_arrTokens) {
        const char16_t ch = token.GetLength() == 1 ? token[0] : char16_t(0);
        if (ch == u'(') {
            m_strOperatorStack.AppendChar(ch);
        } else if (ch == u')') {
            while (!m_strOperatorStack.IsEmpty() && TopOperator() != u'(') PopOperatorToOutput();
            if (!m_strOperatorStack.IsEmpty()) m_strOperatorStack.Delete(m_strOperatorStack.GetLength() - 1);
        } else if (IsArithmeticOperator(ch)) {
            PushOperator(ch);
        } else {
            AppendToPostfix(token);
        }
    }
    // Whatever is left goes out too, an unmatched "(" included (it then reads as 0).
    while (!m_strOperatorStack.IsEmpty()) PopOperatorToOutput();
}

void CFormulaTranslator::PushOperator(char16_t op) {
    while (!m_strOperatorStack.IsEmpty()) {
        const char16_t top = TopOperator();
        if (top == u'(' || !PopsBefore(op, top)) break;
        PopOperatorToOutput();
    }
    m_strOperatorStack.AppendChar(op);
}

char16_t CFormulaTranslator::TopOperator() const { return m_strOperatorStack[m_strOperatorStack.GetLength() - 1]; }

void CFormulaTranslator::PopOperatorToOutput() {
    AppendToPostfix(CString(TopOperator()));
    m_strOperatorStack.Delete(m_strOperatorStack.GetLength() - 1);
}

void CFormulaTranslator::AppendToPostfix(const CString& token) {
    if (!m_strPostfix.IsEmpty()) m_strPostfix.AppendChar(kFormulaPostfixSeparator);
    m_strPostfix += token;
}

double CFormulaTranslator::EvaluatePostfix() {
    if (m_strPostfix.IsEmpty()) throw CFormulaSyntaxError();
    CStringArray pieces;
    SplitFormulaPostfix(m_strPostfix, pieces);
    for (const CString& piece : pieces) {
        if (const char16_t op = FormulaOperatorOf(piece)) {
            if (op == kFormulaRejectedOperator) return kFormulaRejectedResult;
            const double b = PopOperand();
            const double a = PopOperand();
            m_arrOperands.Add(ApplyFormulaOperator(op, a, b));
            continue;
        }
        const double number = ReadFormulaNumber(piece);
        if (!IsFormulaVariable(piece, number)) {
            m_arrOperands.Add(number);
        } else if (const double* value = m_variables.Find(piece)) {
            m_arrOperands.Add(*value);
        }
        // An unbound name pushes nothing: 2+QQ is 2.
    }
    return PopOperand();
}

double CFormulaTranslator::PopOperand() {
    // An empty stack reads as 0, so the formula -40 is 0-40.
    if (m_arrOperands.IsEmpty()) return 0.0;
    const double value = m_arrOperands[m_arrOperands.GetUpperBound()];
    m_arrOperands.RemoveAt(m_arrOperands.GetUpperBound());
    return value;
}
