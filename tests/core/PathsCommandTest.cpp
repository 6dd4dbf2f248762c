// kvtdiag paths, run as a technician would run it.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "support/KvtdiagRun.h"
#include "support/TempInstallation.h"

namespace {

// Runs the kvtdiag command-line tool against a chosen installation and reads its JSON output.
class PathsCommandTest : public ::testing::Test {
protected:
    // The listing as what -> path, plus the whole report.
    std::map<std::string, std::string> Paths(const std::string& installDir, const std::string& extra,
                                             nlohmann::json* report = nullptr) {
        // Error output goes to err.txt in the parent of the temporary installation, outside the
        // folder being listed; standard output must parse as JSON.
        const KvtdiagResult run =
            RunKvtdiag("--json --install '" + installDir + "' paths " + extra, m_install.Base().parent_path() / "err.txt");
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const nlohmann::json json = nlohmann::json::parse(run.out);
        EXPECT_EQ(json["ok"], true);
        std::map<std::string, std::string> paths;
        // Rows are keyed by their "what" label; a repeated label would keep only its last path.
        for (const auto& row : json["paths"]) paths[row["what"]] = row["path"];
        if (report) *report = json;
        return paths;
    }

    TempInstallation m_install;
};

TEST_F(PathsCommandTest, TheSampleInstallationsModelIsFoundThroughTheCatalogue) {
    nlohmann::json report;
    auto paths = Paths(KVTLL_SAMPLE_DIR, "--device LF400", &report);
    // The tool reports the installation's canonical path, so the expected prefix is canonicalised
    // too.
    const std::string sample = std::filesystem::canonical(KVTLL_SAMPLE_DIR).string();
    EXPECT_EQ(paths["installation"], sample);
    EXPECT_EQ(paths["product list"], sample + "/ProductList.xml");
    EXPECT_EQ(paths["model definition"], sample + "/CONF/LF400/Operation/LF400.xml");
    EXPECT_EQ(paths["DTC log"], sample + "/CONF/LF400/Log/DTC");
    EXPECT_EQ(report["modelFile"], "LF400.xml");
    // Whether each path exists, by label: a renamed label fails the lookup.
    std::map<std::string, nlohmann::json> exists;
    // Collected by label so each row's exists field can be checked on its own.
    for (const auto& row : report["paths"]) exists[row["what"]] = row["exists"];
    for (const char* what : {"model definition", "product list"}) {
        ASSERT_EQ(exists.count(what), 1u) << what;
        EXPECT_EQ(exists[what], true) << what;
    }
    ASSERT_EQ(exists.count("operation files"), 1u);
    EXPECT_TRUE(exists["operation files"].is_null()) << "a pattern, not a path";
}

TEST_F(PathsCommandTest, WithoutADeviceOnlyTheInstallationIsListed) {
    auto paths = Paths(m_install.BaseText(), "");
    // With no device the listing still includes the configuration folder, trailing slash included.
    EXPECT_EQ(paths["configuration folder"], m_install.BaseText() + "/CONF/");
    EXPECT_EQ(paths.count("DTC log"), 0u);
}

// A product list and a command line that name files outside the installation.
TEST_F(PathsCommandTest, NamesOnTheCommandLineStayInsideTheInstallation) {
    m_install.WriteFile("ProductList.xml",
                        "<ProductList><ProductInfo Name=\"../../etc\" ModelXmlName=\"x.xml\" Protocol=\"2\"/></ProductList>");
    // The product and model file given on the command line win over the list's entry: the model
    // definition below ends in ../passwd turned into a name, not x.xml.
    auto paths = Paths(m_install.BaseText(), "--product '../../etc' --model-file '../passwd'");
    const std::string conf = m_install.BaseText() + "/CONF/";
    for (const char* what : {"model folder", "model definition", "DTC log", "eQV setting log"}) {
        const std::string& path = paths[what];
        // rfind from position 0 is a prefix test: each path must start with the CONF folder.
        EXPECT_EQ(path.rfind(conf, 0), 0u) << what << ": " << path;
        EXPECT_EQ(path.find("/../"), std::string::npos) << what << ": " << path;
    }
    EXPECT_EQ(paths["device image"], m_install.BaseText() + "/Images/Other.png");
    // Separators become '_', so "../../etc" turns into the folder name ".._.._etc" and "../passwd"
    // into ".._passwd".
    EXPECT_EQ(paths["model definition"], conf + ".._.._etc/Operation/.._passwd") << "not the list's x.xml";

    // A category is a number: anything else is a bad command line.
    const KvtdiagResult run = RunKvtdiag("--json --install '" + m_install.BaseText() + "' paths --device X --category '../7'",
                                         m_install.Base().parent_path() / "err.txt");
    // Exit code 2 marks a rejected command line; the JSON output still reports ok false with a
    // message naming the option.
    EXPECT_EQ(run.exitCode, 2);
    const nlohmann::json out = nlohmann::json::parse(run.out);
    EXPECT_EQ(out["ok"], false);
    EXPECT_NE(out["error"]["message"].get<std::string>().find("--category"), std::string::npos) << run.out;
}

}  // namespace
