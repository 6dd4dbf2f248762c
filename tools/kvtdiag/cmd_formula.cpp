// kvtdiag formula: evaluates a conversion formula the way the library does, so that a
// model author can check a format's "Formula" before shipping the model. The library gives
// every text a defined value and reports nothing; this command shows that value and also
// what is wrong with the text (unbalanced parentheses, an operator without operand, an
// unknown character, a name nothing binds, a binding the formula never reads), failing
// when anything is. With --verbose it also shows the tokens and the postfix form.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "Command.h"
#include "Output.h"
#include "formula/CompiledFormula.h"
#include "formula/FormulaTranslator.h"

namespace {

struct FormulaOptions {
    std::string expression;
    std::vector<std::string> bindings;
};

struct Binding {
    CString name;
    double value;
};

// NAME=VALUE with a non-empty name and a whole number as value ('.' as decimal point).
std::optional<Binding> ParseBinding(const std::string& text) {
    const size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0) return std::nullopt;
    const char* first = text.data() + eq + 1;
    const char* last = text.data() + text.size();
    double value = 0.0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (first == last || error != std::errc() || end != last) return std::nullopt;
    return Binding{CString::FromUtf8(std::string_view(text).substr(0, eq)), value};
}

// Shortest text that reads back as the same double; every NaN is "nan", whatever its sign.
std::string NumberText(double value) {
    if (std::isnan(value)) return "nan";
    char buf[64];
    const auto result = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, result.ptr);
}

bool IsOperatorToken(const CString& token) {
    return token.GetLength() == 1 && CString(u"+-*/X").Find(token[0]) >= 0;
}

// A number (digits with an optional fraction and exponent) or a name (a letter or '_',
// then letters, digits and '_'), as the tokens come out upper-cased.
std::string OperandProblem(const std::string& operand) {
    const auto isName = [](char c) { return std::isupper(static_cast<unsigned char>(c)) || c == '_'; };
    const auto isNamePart = [&](char c) { return isName(c) || std::isdigit(static_cast<unsigned char>(c)); };
    if (isName(operand[0])) {
        const auto bad = std::find_if_not(operand.begin(), operand.end(), isNamePart);
        if (bad == operand.end()) return std::string();
        return "unknown character '" + std::string(1, *bad) + "' in '" + operand + "'";
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(operand.data(), operand.data() + operand.size(), value);
    if (error == std::errc() && end == operand.data() + operand.size()) return std::string();
    const char bad = error == std::errc() ? *end : operand[0];
    return "unknown character '" + std::string(1, bad) + "' in '" + operand + "'";
}

// What is wrong with the formula's form, one text per fault.
std::vector<std::string> SyntaxProblems(const CStringArray& tokens) {
    std::vector<std::string> problems;
    if (tokens.IsEmpty()) return {"the formula is empty"};
    bool expectOperand = true;
    int depth = 0;
    std::string last;
    for (const CString& token : tokens) {
        const std::string text = ToUtf8(token);
        if (text == "(") {
            if (!expectOperand) problems.push_back("'(' after '" + last + "' without an operator between");
            ++depth;
        } else if (text == ")") {
            if (expectOperand) problems.push_back("')' after '" + (last.empty() ? std::string("nothing") : last) + "' closes no operand");
            if (--depth < 0) {
                problems.push_back("unbalanced parentheses: a ')' without its '('");
                depth = 0;
            }
            expectOperand = false;
        } else if (IsOperatorToken(token)) {
            // A sign in front of the whole formula reads as 0 - ..., which is what it means.
            const bool leadingSign = last.empty() && (text == "-" || text == "+");
            if (expectOperand && !leadingSign) problems.push_back("operator '" + text + "' has no operand before it");
            expectOperand = true;
        } else {
            if (const std::string problem = OperandProblem(text); !problem.empty()) problems.push_back(problem);
            expectOperand = false;
        }
        last = text;
    }
    if (expectOperand && !last.empty() && last != "(") problems.push_back("the formula ends with operator '" + last + "'");
    if (depth > 0) problems.push_back("unbalanced parentheses: " + std::to_string(depth) + " '(' not closed");
    return problems;
}

int Run(const FormulaOptions& options, const GlobalOptions& global) {
    CFormulaTranslator translator;
    CFormulaVariables variables;
    translator.SetExpression(CString::FromUtf8(options.expression));
    std::vector<Binding> bindings;
    for (const std::string& text : options.bindings) {
        bindings.push_back(*ParseBinding(text));   // checked while parsing the command line
        translator.AddValue(bindings.back().name, bindings.back().value);
        variables.Set(bindings.back().name, bindings.back().value);
    }
    const double result = translator.Evaluate();
    translator.ConvertToPostfix();   // an empty expression is not parsed by Evaluate

    std::vector<std::string> tokens;
    bool usesX = false;
    for (const CString& token : translator.GetTokens()) {
        tokens.push_back(ToUtf8(token));
        usesX = usesX || token == u"X";
    }
    std::vector<std::string> problems = SyntaxProblems(translator.GetTokens());
    std::vector<std::string> unbound;
    const CCompiledFormula compiled(CString::FromUtf8(options.expression));
    const CStringArray& names = compiled.GetVariableNames();
    for (const CString& name : names)
        if (!variables.Find(name)) {
            unbound.push_back(ToUtf8(name));
            problems.push_back("nothing binds " + ToUtf8(name) + ": it reads as nothing (give " + ToUtf8(name) + "=VALUE)");
        }
    std::vector<std::string> unused;
    for (const Binding& binding : bindings) {
        if (std::any_of(names.begin(), names.end(), [&](const CString& n) { return n == binding.name; })) continue;
        unused.push_back(ToUtf8(binding.name));
        std::string problem = "the binding " + ToUtf8(binding.name) + " is not used by the formula";
        if (std::any_of(names.begin(), names.end(), [&](const CString& n) { return n.CompareNoCase(binding.name) == 0; }))
            problem += " (names are read in upper case: bind " + ToUtf8(CString(binding.name).MakeUpper()) + ")";
        problems.push_back(problem);
    }
    if (usesX) problems.push_back("the operator X has no defined meaning, so the formula gives NaN");

    // JSON has no NaN or infinity; those go out as text.
    const nlohmann::json resultJson = std::isfinite(result) ? nlohmann::json(result) : nlohmann::json(NumberText(result));
    const nlohmann::json members = {{"expression", options.expression}, {"result", resultJson},
                                    {"tokens", tokens},     {"postfix", ToUtf8(translator.GetPostfix())},
                                    {"unbound", unbound},   {"unused", unused},
                                    {"problems", problems}};
    if (!JsonOutput()) {
        if (global.verbose) {
            std::cout << "tokens: ";
            for (const std::string& token : tokens) std::cout << " [" << token << ']';
            std::cout << "\npostfix: " << ToUtf8(translator.GetPostfix()) << "\nresult: ";
        }
        std::cout << NumberText(result) << '\n';
    }
    if (problems.empty()) {
        SetResult(members);
        return kExitOk;
    }
    std::string list;
    for (const std::string& problem : problems) list += (list.empty() ? "" : "; ") + problem;
    return Fail("the formula \"" + options.expression + "\" is faulty (the value printed is what the library computes "
                    "for it): " + list,
                std::nullopt, kExitFailure, members);
}

CommandRegistration formulaCommand(
    "formula", "Evaluate a conversion formula with variable values and check its form",
    {"kvtdiag formula \"(DATA-40)*0.5\" DATA=130", "kvtdiag --json formula \"(DATA1*256+DATA2)/10\" DATA1=1 DATA2=44"},
    [](CLI::App& cmd, GlobalOptions& global) -> CommandRun {
        auto options = std::make_shared<FormulaOptions>();
        cmd.add_option("EXPR", options->expression, "The formula, e.g. \"(DATA-40)*0.5\"")->required();
        cmd.add_option("BINDINGS", options->bindings, "Variable values as NAME=VALUE, e.g. DATA=100")
            ->check(CLI::Validator(
                [](std::string& text) -> std::string {
                    return ParseBinding(text) ? std::string()
                                              : "bad binding '" + text + "': expected NAME=VALUE with a number as VALUE";
                },
                "NAME=VALUE"));
        cmd.footer("Names are matched exactly: the formula is read in upper case, so bind DATA, not data.\n"
                   "The operator X has no defined meaning; a formula that uses it gives NaN.\n"
                   "The value printed is always the library's; any problem found is listed on stderr and\n"
                   "makes the exit code 1.");
        return [options, &global] { return Run(*options, global); };
    });

}  // namespace
