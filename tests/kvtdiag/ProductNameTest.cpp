// One rule for every command that takes a product name (its help shows PRODUCT): a name of
// the installation's product list in any letter case is that product, spelt as the list
// spells it; any other name is a bad command line (exit 2) that suggests the nearest
// installed product, before anything is read, written or sent.
#include <map>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "kvtdiag/SampleRun.h"
#include "support/KvtdiagHelp.h"

namespace kvtdiagtest {
namespace {

// A command line of each command that takes a product, "{}" standing for the product.
struct ProductLine {
    const char* line;
    const char* scenario;   // the ECU behind the port; none: the command talks to no ECU
};
const std::map<std::string, ProductLine> kProductLines = {
    {"identify", {"identify --model {}", "lf400.scenario"}},
    {"import", {"import legacy/DTC_LF400.csv --device {}", nullptr}},
    {"log list", {"log list --device {}", nullptr}},
    {"model show", {"model show {}", nullptr}},
    {"paths", {"paths --product {}", nullptr}},
    {"test list", {"test list {}", nullptr}},
    {"user-history add", {"user-history add {} SN-1", nullptr}},
};

std::string WithProduct(std::string line, const std::string& product) {
    return line.replace(line.find("{}"), 2, "'" + product + "'");
}

class ProductNameTest : public SampleRunTest, public ::testing::WithParamInterface<std::string> {
protected:
    KvtdiagResult Run(const std::string& product) {
        const ProductLine& line = kProductLines.at(GetParam());
        if (line.scenario) PlugIn(line.scenario);
        return Kvtdiag("--json " + WithProduct(line.line, product));
    }
};

// The table below covers every command whose help takes a product: a new one fails here
// until it has a line.
TEST(ProductArguments, EveryCommandThatTakesAProductHasALine) {
    const TempFolder folder;
    std::set<std::string> taking;
    for (const std::string& command : testsupport::RegisteredCommands(folder.path() / "stderr.txt"))
        for (const testsupport::HelpArgument& argument :
             testsupport::HelpArguments(testsupport::KvtdiagHelp(command, folder.path() / "stderr.txt")))
            if (argument.type.find("PRODUCT") != std::string::npos) taking.insert(command);
    std::set<std::string> covered;
    for (const auto& [command, line] : kProductLines) covered.insert(command);
    EXPECT_EQ(taking, covered);
}

TEST_P(ProductNameTest, NameInAnyLetterCaseIsTheListedProduct) {
    const KvtdiagResult run = Run(" lf400 ");
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    EXPECT_NE(run.out.find("LF400"), std::string::npos) << run.out;
    // The name as typed names no folder or record.
    EXPECT_EQ(run.out.find("lf400"), std::string::npos) << run.out;
    EXPECT_FALSE(std::filesystem::exists(Install() / "CONF" / "lf400"));
}

TEST_P(ProductNameTest, NameNotInTheListIsABadCommandLineWithTheNearestProduct) {
    const KvtdiagResult misspelt = Run("LF4O0");
    EXPECT_EQ(misspelt.exitCode, 2) << misspelt.err;
    const std::string expected = "no product \"LF4O0\" in the product list " + (Install() / "ProductList.xml").string() +
                                 " (did you mean 'LF400'?); 'kvtdiag products' lists them";
    EXPECT_NE(misspelt.err.find(expected), std::string::npos) << misspelt.err;
    EXPECT_EQ(nlohmann::json::parse(misspelt.out)["error"]["message"], expected);

    // Nothing near: the installed products.
    const KvtdiagResult unknown = Run("XX999");
    EXPECT_EQ(unknown.exitCode, 2) << unknown.err;
    EXPECT_NE(unknown.err.find("no product \"XX999\" in the product list " + (Install() / "ProductList.xml").string() +
                               " (installed: SL200, LF400, CN600)"),
              std::string::npos)
        << unknown.err;
    if (Sim()) {
        EXPECT_TRUE(Sim()->Requests().empty());
    }
    EXPECT_FALSE(std::filesystem::exists(Install() / "UserHistory.xml"));
    EXPECT_FALSE(std::filesystem::exists(Install() / "CONF" / "LF400" / "Log" / "Temp"));
}

std::vector<std::string> Commands() {
    std::vector<std::string> commands;
    for (const auto& [command, line] : kProductLines) commands.push_back(command);
    return commands;
}

INSTANTIATE_TEST_SUITE_P(Commands, ProductNameTest, ::testing::ValuesIn(Commands()), [](const auto& test) {
    std::string name;
    for (const char c : test.param) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
});

}  // namespace
}  // namespace kvtdiagtest
