// Reading the postfix form of a conversion formula: its pieces between "@" separators and
// what each piece means. CFormulaTranslator reads the postfix text on every evaluation,
// CCompiledFormula once when it is built; both read it through these functions so that
// they cannot disagree on the meaning of a piece.
#pragma once

#include <limits>

#include "platform/Collections.h"
#include "platform/String.h"

// Separator of the tokens in the postfix text; a formula cannot contain it.
constexpr char16_t kFormulaPostfixSeparator = u'@';

// "X" is an operator character of formulas, but no conversion defines what it computes.
// Rather than make up a value, a formula that uses it evaluates to NaN, which no display
// or limit check can take for a real reading.
constexpr char16_t kFormulaRejectedOperator = u'X';
constexpr double kFormulaRejectedResult = std::numeric_limits<double>::quiet_NaN();

// Splits postfix text at the separator. Empty pieces (only a formula that itself holds
// the separator yields them) carry nothing and are left out.
void SplitFormulaPostfix(const CString& postfix, CStringArray& pieces);

// The operator a piece stands for ('+', '-', '*', '/' or 'X'), or 0 for an operand.
char16_t FormulaOperatorOf(const CString& piece);

// a op b for the arithmetic operators '+', '-', '*', '/'. Division by zero gives the
// floating-point result (infinity or NaN) like every other overflow.
inline double ApplyFormulaOperator(char16_t op, double a, double b) {
    switch (op) {
    case u'+': return a + b;
    case u'-': return a - b;
    case u'*': return a * b;
    default: return a / b;
    }
}

// The decimal number that a piece starts with (digits, an optional fraction, an optional
// exponent), read exactly and with '.' as the decimal point whatever the locale; 0.0
// when the piece does not start with a number. "INF" or "NAN" are names, not numbers.
double ReadFormulaNumber(const CString& piece);

// An operand piece that reads as zero but is longer than one character ("DATA", "00")
// names a variable; a single character that reads as zero ("A") is the number 0.
inline bool IsFormulaVariable(const CString& piece, double number) {
    return number == 0.0 && piece.GetLength() > 1;
}
