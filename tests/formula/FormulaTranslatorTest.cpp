// The formula translator on the edge cases of model formulas, and the kept (compiled) form
// against a fresh translator on the same cases.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "formula/CompiledFormula.h"
#include "formula/FormulaTranslator.h"

namespace {

// Expected values for division by zero and 0/0. They are checked with SameResult because NaN never
// equals itself under ==.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// One table case: an expression, the bindings to apply in order, so a later binding of the same
// name replaces an earlier one, and the exact expected result.
struct SFormulaCase {
    const char* name;
    const char16_t* expression;
    std::vector<std::pair<const char16_t*, double>> bindings;   // in the order they are added
    double expected;
};

// Lets gtest print a failing case by its name.
std::ostream& operator<<(std::ostream& out, const SFormulaCase& c) { return out << c.name; }

// Bit-identical, or NaN for NaN.
bool SameResult(double a, double b) {
    // Any NaN matches any NaN, whatever its sign or payload. Other values must be bit-identical,
    // so -0.0 does not match 0.0, and the cases that expect 0.0 require positive zero.
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Each case records one reading rule. The expression is upper-cased but binding names are not, and
// a one-character name, "0.0", "00", "INF" and "NAN" are treated as names. An unbound name pushes
// nothing, so "2+QQ" gives 2 and "5-0.0" gives -5. "X" turns the result into NaN, and "@" acts as
// a token separator, so "1@2+3" gives 5.
const std::vector<SFormulaCase> kCases = {
    {"HalfOfDeviceValue", u"DATA*0.5", {{u"DATA", 11}}, 5.5},
    {"ParenthesisedOffset", u"(DATA-40)", {{u"DATA", 100}}, 60},
    {"NestedParentheses", u"((DATA-40)*2)/10", {{u"DATA", 100}}, 12},
    {"ConstantMinusZero", u"100-DATA", {{u"DATA", 0}}, 100},
    {"ZeroMinusConstant", u"DATA-40", {{u"DATA", 0}}, -40},
    {"DivisionGroupsRight", u"AA/BB/CC", {{u"AA", 100}, {u"BB", 10}, {u"CC", 5}}, 50},
    // (AA*BB)/CC would overflow to infinity; AA*(BB/CC) does not.
    {"MultiplyThenDivideGroupsRight", u"AA*BB/CC", {{u"AA", 1e308}, {u"BB", 10}, {u"CC", 10}}, 1e308},
    {"DivideThenMultiplyGroupsLeft", u"AA/BB*CC", {{u"AA", 8}, {u"BB", 2}, {u"CC", 4}}, 16},
    {"SubtractionGroupsLeft", u"AA-BB-CC", {{u"AA", 10}, {u"BB", 3}, {u"CC", 2}}, 5},
    {"ProductBeforeSum", u"2+DATA*3", {{u"DATA", 4}}, 14},
    {"LowerCaseExpressionIsUpperCased", u"data*2", {{u"DATA", 3}}, 6},
    // "*" pops 2 and an empty stack.
    {"LowerCaseBindingStaysUnbound", u"DATA*2", {{u"data", 3}}, 0.0},
    {"UnboundNamePushesNothing", u"2+QQ", {}, 2},
    {"OneCharacterNameIsZero", u"A+1", {{u"A", 7}}, 1},
    {"ZeroWithFractionIsAName", u"5-0.0", {}, -5},
    {"DoubleZeroIsAName", u"00+3", {{u"00", 4}}, 7},
    {"SpacesAroundTokens", u" 12 \t+  3 ", {}, 15},
    {"ReboundNameKeepsLastValue", u"DATA*2", {{u"DATA", 1}, {u"DATA", 7}}, 14},
    // The unmatched "(" is output last and read as the number 0.
    {"UnmatchedOpenParenthesis", u"(DATA+1", {{u"DATA", 5}}, 0.0},
    {"UnmatchedCloseParenthesis", u"DATA)*2", {{u"DATA", 3}}, 6},
    {"LeadingMinusActsOnZero", u"-40", {}, -40},
    {"MinusAfterParenthesis", u"(-5)*DATA", {{u"DATA", 3}}, -15},
    {"DivisionByZero", u"DATA/0", {{u"DATA", 1}}, kInf},
    {"ZeroByZero", u"0/DATA", {{u"DATA", 0}}, kNaN},
    {"FractionWithoutLeadingDigit", u".5*4", {}, 2},
    {"Exponent", u"1E2+DATA", {{u"DATA", 1}}, 101},
    {"ExponentWithoutDigits", u"2E*3", {}, 6},
    {"InfIsANameNotANumber", u"INF+1", {{u"INF", 2}}, 3},
    {"NanIsANameNotANumber", u"NAN+1", {}, 1},
    {"BlanksOnly", u"   \t ", {}, 0.0},
    {"EmptyParentheses", u"()", {}, 0.0},
    {"NestedEmptyParentheses", u"( ( ) )", {}, 0.0},
    {"EmptyExpression", u"", {{u"DATA", 3}}, 0.0},
    // "X" has no defined meaning: rejected as NaN wherever it stands.
    {"OperatorXRejected", u"DATA X 2", {{u"DATA", 3}}, kNaN},
    {"LowerCaseXRejected", u"datax2", {{u"DATA", 3}}, kNaN},
    {"OperatorXRejectedBelowTopOfStack", u"(1X2)3", {}, kNaN},
    {"SeparatorInFormula", u"1@2+3", {}, 5},
};

// EvaluateFresh makes a new translator on every call, so no earlier case can leak in. It sets the
// expression before the bindings, and Variables applies the same bindings in the same order for
// the compiled form.
class FormulaCaseTest : public ::testing::TestWithParam<SFormulaCase> {
protected:
    double EvaluateFresh() const {
        CFormulaTranslator translator;
        translator.SetExpression(GetParam().expression);
        for (const auto& [name, value] : GetParam().bindings) translator.AddValue(name, value);
        return translator.Evaluate();
    }
    CFormulaVariables Variables() const {
        CFormulaVariables variables;
        for (const auto& [name, value] : GetParam().bindings) variables.Set(name, value);
        return variables;
    }
};

// The result must match the table bit for bit, or be NaN where NaN is expected.
TEST_P(FormulaCaseTest, TranslatorGivesExpectedValue) {
    const double result = EvaluateFresh();
    EXPECT_TRUE(SameResult(result, GetParam().expected)) << "got " << result << ", expected " << GetParam().expected;
}

// The compiled form is checked against a fresh translator rather than the table, so it must also
// reproduce the translator's odd results, such as NaN for "X" or 0 for an unmatched "(".
TEST_P(FormulaCaseTest, KeptFormAgreesWithFreshTranslator) {
    const CCompiledFormula kept(GetParam().expression);
    const double fresh = EvaluateFresh();
    const double result = kept.Evaluate(Variables());
    EXPECT_TRUE(SameResult(result, fresh)) << "kept " << result << ", fresh " << fresh;
    // Evaluating again gives the same, the kept form carries no state between calls.
    EXPECT_TRUE(SameResult(kept.Evaluate(Variables()), fresh));
}

// The case name becomes the test name, so names must be unique and usable as gtest identifiers.
INSTANTIATE_TEST_SUITE_P(EdgeCases, FormulaCaseTest, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

// A new translator reports 0 before it has evaluated anything.
TEST(FormulaTranslatorTest, ResultIsZeroBeforeFirstEvaluation) {
    CFormulaTranslator translator;
    EXPECT_EQ(translator.GetResult(), 0.0);
}

// An empty expression makes Evaluate return 0 but leaves the stored result at 5.5 from the
// previous evaluation.
TEST(FormulaTranslatorTest, EmptyExpressionLeavesStoredResult) {
    CFormulaTranslator translator;
    translator.AddValue(u"DATA", 11);
    translator.SetExpression(u"DATA*0.5");
    ASSERT_EQ(translator.Evaluate(), 5.5);
    translator.SetExpression(u"");
    EXPECT_EQ(translator.Evaluate(), 0.0);
    EXPECT_EQ(translator.GetResult(), 5.5);
}

// Unlike an empty string, blanks, "()" and a lone ")" have no operand yet do overwrite the stored
// result with 0 (here 2.0 becomes 0.0), and they must not throw.
TEST(FormulaTranslatorTest, ExpressionWithoutOperandsStoresZero) {
    CFormulaTranslator translator;
    translator.SetExpression(u"DATA+1");
    translator.AddValue(u"DATA", 1);
    ASSERT_EQ(translator.Evaluate(), 2.0);
    for (const char16_t* expression : {u"  ", u"()", u")"}) {
        translator.SetExpression(expression);
        EXPECT_NO_THROW(EXPECT_EQ(translator.Evaluate(), 0.0));
        EXPECT_EQ(translator.GetResult(), 0.0);
    }
}

// Bindings can be added after SetExpression, and rebinding a name replaces its value: 1*256+2=258,
// then 1*256+5=261. A new expression reuses the existing bindings: 1-5=-4.
TEST(FormulaTranslatorTest, EvaluatesAgainWithNewBindingsAndExpression) {
    CFormulaTranslator translator;
    translator.SetExpression(u"DATA1*256+DATA2");
    translator.AddValue(u"DATA1", 1);
    translator.AddValue(u"DATA2", 2);
    EXPECT_EQ(translator.Evaluate(), 258.0);
    translator.AddValue(u"DATA2", 5);
    EXPECT_EQ(translator.Evaluate(), 261.0);
    translator.SetExpression(u"DATA1-DATA2");
    EXPECT_EQ(translator.Evaluate(), -4.0);
    EXPECT_EQ(translator.GetResult(), -4.0);
}

// The tokens expected from an expression and its postfix string, whose tokens are joined by "@".
struct SPostfixCase {
    const char16_t* expression;
    std::vector<std::u16string> tokens;
    const char16_t* postfix;
};

// These cases fix which stacked operator an incoming one pops. "/" pops neither "*" nor "/", so
// AA*BB/CC gives AA@BB@CC@/@*, while "*" pops "/" and "+" pops "-". Blanks inside a token survive
// ("1 2"), "x" is upper-cased, an unmatched "(" is output last, and "()" gives an empty postfix.
TEST(FormulaTranslatorTest, TokensAndPostfixFollowThePopRule) {
    const std::vector<SPostfixCase> cases = {
        {u"AA*BB/CC", {u"AA", u"*", u"BB", u"/", u"CC"}, u"AA@BB@CC@/@*"},
        {u"AA/BB/CC", {u"AA", u"/", u"BB", u"/", u"CC"}, u"AA@BB@CC@/@/"},
        {u"AA/BB*CC", {u"AA", u"/", u"BB", u"*", u"CC"}, u"AA@BB@/@CC@*"},
        {u"AA-BB+CC", {u"AA", u"-", u"BB", u"+", u"CC"}, u"AA@BB@-@CC@+"},
        {u"AA+BB*CC", {u"AA", u"+", u"BB", u"*", u"CC"}, u"AA@BB@CC@*@+"},
        {u"((D-4)*2)", {u"(", u"(", u"D", u"-", u"4", u")", u"*", u"2", u")"}, u"D@4@-@2@*"},
        {u"(DATA+1", {u"(", u"DATA", u"+", u"1"}, u"DATA@1@+@("},
        {u" 1 2 +x3 ", {u"1 2", u"+", u"X", u"3"}, u"1 2@+@3@X"},
        {u"()", {u"(", u")"}, u""},
    };
    for (const auto& c : cases) {
        CFormulaTranslator translator;
        translator.SetExpression(c.expression);
        EXPECT_EQ(translator.ConvertToPostfix(), CString(c.postfix)) << CString(c.expression).ToUtf8();
        std::vector<std::u16string> tokens;
        for (const CString& token : translator.GetTokens()) tokens.push_back(token.str());
        EXPECT_EQ(tokens, c.tokens) << CString(c.expression).ToUtf8();
    }
}

// One compiled form is evaluated with four binding sets and each result is compared with a fresh
// translator. For example, high 1 and low 2 give (256+2)/10=25.8.
TEST(CompiledFormulaTest, EvaluatesAgainWithNewBindings) {
    const CCompiledFormula kept(u"(DATA1*256+DATA2)/10");
    for (const auto& [high, low] : std::vector<std::pair<double, double>>{{0, 0}, {1, 2}, {255, 255}, {-1, 7.5}}) {
        CFormulaVariables variables;
        variables.Set(u"DATA1", high);
        variables.Set(u"DATA2", low);
        CFormulaTranslator fresh;
        fresh.SetExpression(u"(DATA1*256+DATA2)/10");
        fresh.AddValue(u"DATA1", high);
        fresh.AddValue(u"DATA2", low);
        EXPECT_TRUE(SameResult(kept.Evaluate(variables), fresh.Evaluate())) << high << " " << low;
    }
}

// Names are upper-cased, listed once each in order of first appearance, and the one-character "A"
// is not listed. "data" and "DATA" therefore give a single DATA.
TEST(CompiledFormulaTest, ListsTheNamesItReads) {
    const CCompiledFormula kept(u"data*Data2+DATA-1/A");
    std::vector<std::u16string> names;
    for (const CString& name : kept.GetVariableNames()) names.push_back(name.str());
    EXPECT_EQ(names, (std::vector<std::u16string>{u"DATA", u"DATA2"}));
}

// A formula rejected because of "X" still lists both of its names, but it evaluates to NaN.
TEST(CompiledFormulaTest, RejectedFormulaStillListsItsNames) {
    const CCompiledFormula kept(u"DATA1 X DATA2");
    EXPECT_EQ(kept.GetVariableNames().GetSize(), 2);
    CFormulaVariables variables;
    variables.Set(u"DATA1", 1);
    variables.Set(u"DATA2", 2);
    EXPECT_TRUE(std::isnan(kept.Evaluate(variables)));
}

// A default-constructed form evaluates to 0 with no bindings.
TEST(CompiledFormulaTest, DefaultFormIsZero) {
    EXPECT_EQ(CCompiledFormula().Evaluate(CFormulaVariables()), 0.0);
}

TEST(CompiledFormulaTest, DeepFormulaNeedsNoFixedStack) {
    // Forty operands before the first operator: more than any inline buffer.
    CString expression;
    // The loop builds "1+(1+(1..." with forty 1s and thirty-nine unmatched "(". Three steps would
    // give "1+(1+(1".
    for (int i = 1; i <= 40; ++i) expression += i == 1 ? CString(u"1") : CString(u"+(1");
    const CCompiledFormula kept(expression);
    CFormulaTranslator fresh;
    fresh.SetExpression(expression);
    EXPECT_TRUE(SameResult(kept.Evaluate(CFormulaVariables()), fresh.Evaluate()));
}

}  // namespace
