// kvtdiag products, run as a user would run it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/KvtdiagRun.h"
#include "support/TempInstallation.h"

namespace {

// Each test gets a fresh temporary installation through the fixture's member; Run points kvtdiag
// at any folder, the sample one included.
class ProductsCommandTest : public ::testing::Test {
protected:
    KvtdiagResult Run(const std::string& installDir, const std::string& extra = "") {
        // Standard error goes to the parent folder of the installation base, so the file is never
        // inside the installation the command reads.
        return RunKvtdiag("products --install '" + installDir + "' " + extra, install.Base().parent_path() / "stderr.txt");
    }
    TempInstallation install;
};

// Linear search of the report's products by their "name" field; the result points into report and
// is valid only while report lives; null when nothing matches.
const nlohmann::json* FindProduct(const nlohmann::json& report, const std::string& name) {
    for (const auto& product : report["products"])
        if (product["name"] == name) return &product;
    return nullptr;
}

TEST_F(ProductsCommandTest, SampleInstallationAsJson) {
    const KvtdiagResult run = Run(KVTLL_SAMPLE_DIR, "--json");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const nlohmann::json report = nlohmann::json::parse(run.out);
    EXPECT_EQ(report["ok"], true);
    EXPECT_EQ(report["productList"], std::string(KVTLL_SAMPLE_DIR) + "/ProductList.xml");

    // Sorted before comparing, so the test does not depend on the order in which the installed
    // folders are listed.
    std::vector<std::string> installed = report["installed"];
    std::sort(installed.begin(), installed.end());
    EXPECT_EQ(installed, (std::vector<std::string>{"CN600", "LF400", "SL200"}));

    const nlohmann::json* sl200 = FindProduct(report, "SL200");
    ASSERT_NE(sl200, nullptr);
    EXPECT_EQ((*sl200)["protocol"], 1);
    EXPECT_EQ((*sl200)["modelFile"], "SL200.xml");
    // The model code is reported as text, as "21", not as a number.
    EXPECT_EQ((*sl200)["modelCodeUpper"], "21");
    EXPECT_EQ((*sl200)["installed"], true);
    EXPECT_EQ((*sl200)["serials"].size(), 2u);

    // A product with several names is found under its whole comma-joined name, while "names" holds
    // the names split apart.
    const nlohmann::json* twoNames = FindProduct(report, "QR310,PZ400");
    ASSERT_NE(twoNames, nullptr);
    EXPECT_EQ((*twoNames)["names"], (nlohmann::json{"QR310", "PZ400"}));
    EXPECT_EQ((*twoNames)["installed"], false);

    const nlohmann::json* series = FindProduct(report, "CN650");
    ASSERT_NE(series, nullptr);
    EXPECT_EQ((*series)["modelCodeLower"], nullptr);   // any code
    EXPECT_EQ((*series)["protocolName"], "CAN");

    EXPECT_EQ(report["canTimeout"]["retryCount"], 3);
    EXPECT_EQ(report["canTimeout"]["requestTimeout"], 95);

    // The catalogue lists a product with two names that is not installed: said so.
    const std::vector<std::string> warnings = report["warnings"];
    // Matched as substrings, because a warning may carry more text around the product name.
    EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [](const std::string& w) {
        return w.find("QR310,PZ400 is in the product list but not installed") != std::string::npos;
    })) << run.out;
    EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [](const std::string& w) {
        return w.find("QR310,PZ400 is listed under several names") != std::string::npos;
    })) << run.out;
}

TEST_F(ProductsCommandTest, SampleInstallationAsTable) {
    const KvtdiagResult run = Run(KVTLL_SAMPLE_DIR);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("installed product folder"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("QR310,PZ400"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("CN600.xml"), std::string::npos) << run.out;
    // The sample installation has an Others folder, which the table must not list.
    EXPECT_EQ(run.out.find("Others"), std::string::npos) << run.out;
}

// Others, a subfolder-only product and a plain file under CONF: only QR310 may come out as
// installed, and products[0] is QR310 because the list names only that product.
TEST_F(ProductsCommandTest, InstalledFoldersSkipOthersAndPlainFiles) {
    install.MakeFolder("CONF/Others");
    install.MakeFolder("CONF/QR310/Operation");
    install.WriteFile("CONF/readme.txt", "not a product");
    install.WriteFile("ProductList.xml", "<ProductList><ProductInfo Name=\"QR310\" Protocol=\"2\"/></ProductList>");
    const KvtdiagResult run = Run(install.BaseText(), "--json");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const nlohmann::json report = nlohmann::json::parse(run.out);
    EXPECT_EQ(report["installed"], (nlohmann::json{"QR310"}));
    EXPECT_EQ(report["products"][0]["installed"], true);
}

// Each product list fault is named with the file and its reason; with --json the error
// document is the only output.
TEST_F(ProductsCommandTest, MissingOrMalformedProductListFails) {
    // The product folder exists, so the product list is the only fault in each case.
    install.MakeFolder("CONF/QR310");
    struct Case {
        const char* why;
        const char* list;   // null: no product list at all
        const char* message;
    };
    // The malformed message stops after the line and column, so the parser's own wording of the
    // reason is not part of the check.
    const Case cases[] = {
        {"missing", nullptr, "ProductList.xml is missing"},
        {"malformed", "<ProductList>\n  <ProductInfo Name=\"A\">\n</ProductList>",
         "ProductList.xml is not well-formed XML: line 3, column 3: "},
        {"empty", "", "ProductList.xml is not well-formed XML: No document element found"},
    };
    for (const Case& c : cases) {
        // Removed before every case so a file left by the previous case cannot remain; removing a
        // file that is not there is not an error.
        std::filesystem::remove(install.Base() / "ProductList.xml");
        if (c.list) install.WriteFile("ProductList.xml", c.list);
        const KvtdiagResult text = Run(install.BaseText());
        EXPECT_EQ(text.exitCode, 1) << c.why;
        EXPECT_NE(text.err.find(c.message), std::string::npos) << c.why << ": " << text.err;
        EXPECT_TRUE(text.out.empty()) << c.why << ": nothing that looks like a result";

        // The same fault again with --json; parse throws unless standard output holds a single
        // JSON document.
        const KvtdiagResult json = Run(install.BaseText(), "--json");
        EXPECT_EQ(json.exitCode, 1) << c.why;
        const nlohmann::json out = nlohmann::json::parse(json.out);
        EXPECT_EQ(out["ok"], false);
        // A product list fault carries no error code, only a message.
        EXPECT_EQ(out["error"]["code"], nullptr);
        EXPECT_NE(out["error"]["message"].get<std::string>().find(c.message), std::string::npos) << json.out;
    }
}

}  // namespace
