// kvtdiag formula: evaluates a conversion formula the way the library does, so that a
// model author can check a format's "Formula" before shipping the model. With --verbose
// it also shows the tokens, the postfix form and the names the formula reads but nothing
// binds (names match only when written in upper case).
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

int Run(const FormulaOptions& options, const GlobalOptions& global) {
    CFormulaTranslator translator;
    CFormulaVariables variables;
    translator.SetExpression(CString::FromUtf8(options.expression));
    for (const std::string& text : options.bindings) {
        const Binding binding = *ParseBinding(text);   // checked while parsing the command line
        translator.AddValue(binding.name, binding.value);
        variables.Set(binding.name, binding.value);
    }
    const double result = translator.Evaluate();
    translator.ConvertToPostfix();   // an empty expression is not parsed by Evaluate

    std::vector<std::string> tokens;
    bool usesX = false;
    for (const CString& token : translator.GetTokens()) {
        tokens.push_back(ToUtf8(token));
        usesX = usesX || token == u"X";
    }
    std::vector<std::string> unbound;
    const CCompiledFormula compiled(CString::FromUtf8(options.expression));
    for (const CString& name : compiled.GetVariableNames())
        if (!variables.Find(name)) unbound.push_back(ToUtf8(name));

    if (global.json) {
        nlohmann::json out = {{"expression", options.expression},
                              {"tokens", tokens},
                              {"postfix", ToUtf8(translator.GetPostfix())},
                              {"unbound", unbound}};
        // JSON has no NaN or infinity; those go out as text.
        if (std::isfinite(result)) out["result"] = result;
        else out["result"] = NumberText(result);
        PrintJson(std::cout, out);
        return kExitOk;
    }
    if (!global.verbose) {
        std::cout << NumberText(result) << '\n';
        return kExitOk;
    }
    std::cout << "tokens: ";
    for (const std::string& token : tokens) std::cout << " [" << token << ']';
    std::cout << "\npostfix: " << ToUtf8(translator.GetPostfix()) << '\n';
    for (const std::string& name : unbound) std::cout << "unbound: " << name << " (reads as nothing)\n";
    if (usesX) std::cout << "note: the operator X has no defined meaning, so the formula gives NaN\n";
    std::cout << "result: " << NumberText(result) << '\n';
    return kExitOk;
}

CommandRegistration reg(
    "formula", "Evaluate a conversion formula with variable values",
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
                   "The operator X has no defined meaning; a formula that uses it gives NaN.");
        return [options, &global] { return Run(*options, global); };
    });

}  // namespace
