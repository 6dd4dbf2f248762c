// kvtdiag formula as a model author runs it: the value the library computes for the text
// (always printed), and what is wrong with the text (exit code 1), so that a format's
// "Formula" can be checked before a model ships.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "support/KvtdiagRun.h"
#include "support/TempFolder.h"

namespace {

struct FormulaCase {
    const char* arguments;   // after "formula", quoted for the shell
    const char* value;       // what the library computes, as printed
    const char* problem;     // a part of the first problem; null: none
};

const FormulaCase kCases[] = {
    {"'(DATA-40)*0.5' DATA=130", "45", nullptr},
    {"'(DATA1*256+DATA2)/10' DATA1=1 DATA2=44", "30", nullptr},
    {"-- '-DATA*2' DATA=3", "-6", nullptr},   // a leading sign reads as 0 - ...
    {"'(DATA-40*0.5' DATA=130", "0", "unbalanced parentheses: 1 '(' not closed"},
    {"'DATA-40)' DATA=130", "90", "unbalanced parentheses: a ')' without its '('"},
    {"'DATA*' DATA=130", "0", "the formula ends with operator '*'"},
    {"'' DATA=130", "0", "the formula is empty"},
    {"'2^3'", "2", "unknown character '^' in '2^3'"},
    {"'DATA*2'", "0", "nothing binds DATA"},
    {"'DATA*2' DATA=1 data=5", "2", "the binding data is not used by the formula (names are read in upper case: bind DATA)"},
    {"'DATA x 2' DATA=1", "nan", "the operator X has no defined meaning"},
    {"'2*-3'", "-3", "operator '-' has no operand before it"},
};

class FormulaCommandTest : public ::testing::TestWithParam<FormulaCase> {
protected:
    KvtdiagResult Run(const std::string& options) {
        return RunKvtdiag(options + " formula " + GetParam().arguments, m_folder.File("err.txt"));
    }
    TempFolder m_folder;
};

TEST_P(FormulaCommandTest, PrintsTheLibrarysValueAndTheProblems) {
    const FormulaCase& c = GetParam();
    const KvtdiagResult text = Run("");
    EXPECT_EQ(text.out, std::string(c.value) + "\n");
    EXPECT_EQ(text.exitCode, c.problem ? 1 : 0) << text.err;
    if (c.problem) EXPECT_NE(text.err.find(c.problem), std::string::npos) << text.err;
    else EXPECT_EQ(text.err, "");

    const KvtdiagResult json = Run("--json");
    EXPECT_EQ(json.exitCode, text.exitCode);
    const nlohmann::json out = nlohmann::json::parse(json.out);
    EXPECT_EQ(out["ok"], c.problem == nullptr);
    EXPECT_TRUE(out["tokens"].is_array());
    EXPECT_TRUE(out["unbound"].is_array());
    EXPECT_TRUE(out["unused"].is_array());
    // A number is a number; NaN, which JSON lacks, is text.
    if (std::string(c.value) == "nan") EXPECT_EQ(out["result"], "nan");
    else EXPECT_EQ(out["result"], std::stod(c.value)) << json.out;
    if (c.problem) {
        EXPECT_EQ(out["error"]["code"], nullptr);
        EXPECT_NE(out["error"]["message"].get<std::string>().find(c.problem), std::string::npos) << json.out;
        EXPECT_NE(out["problems"].dump().find(c.problem), std::string::npos) << json.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Formulas, FormulaCommandTest, ::testing::ValuesIn(kCases));

TEST(FormulaCommand, ABindingThatIsNoNumberIsAUsageError) {
    TempFolder folder;
    const KvtdiagResult run = RunKvtdiag("--json formula DATA DATA=abc", folder.File("err.txt"));
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(nlohmann::json::parse(run.out)["error"]["message"].get<std::string>().find("NAME=VALUE"),
              std::string::npos)
        << run.out;
}

}  // namespace
