// kvtdiag products, run as a user would run it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/KvtdiagRun.h"
#include "support/TempInstallation.h"

namespace {

class ProductsCommandTest : public ::testing::Test {
protected:
    KvtdiagResult Run(const std::string& installDir, const std::string& extra = "") {
        return RunKvtdiag("products --install '" + installDir + "' " + extra, install.Base().parent_path() / "stderr.txt");
    }
    TempInstallation install;
};

const nlohmann::json* FindProduct(const nlohmann::json& report, const std::string& name) {
    for (const auto& product : report["products"])
        if (product["name"] == name) return &product;
    return nullptr;
}

TEST_F(ProductsCommandTest, SampleInstallationAsJson) {
    const KvtdiagResult run = Run(KVTLL_SAMPLE_DIR, "--json");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const nlohmann::json report = nlohmann::json::parse(run.out);

    std::vector<std::string> installed = report["installed"];
    std::sort(installed.begin(), installed.end());
    EXPECT_EQ(installed, (std::vector<std::string>{"CN600", "LF400", "SL200"}));

    const nlohmann::json* sl200 = FindProduct(report, "SL200");
    ASSERT_NE(sl200, nullptr);
    EXPECT_EQ((*sl200)["protocol"], 1);
    EXPECT_EQ((*sl200)["modelFile"], "SL200.xml");
    EXPECT_EQ((*sl200)["modelCodeUpper"], "21");
    EXPECT_EQ((*sl200)["installed"], true);
    EXPECT_EQ((*sl200)["serials"].size(), 2u);

    const nlohmann::json* twoNames = FindProduct(report, "QR310,PZ400");
    ASSERT_NE(twoNames, nullptr);
    EXPECT_EQ((*twoNames)["names"], (nlohmann::json{"QR310", "PZ400"}));
    EXPECT_EQ((*twoNames)["installed"], false);

    const nlohmann::json* series = FindProduct(report, "CN650");
    ASSERT_NE(series, nullptr);
    EXPECT_EQ((*series)["modelCodeLower"], "**");
    EXPECT_EQ((*series)["protocolName"], "CAN");

    EXPECT_EQ(report["canTimeout"]["retryCount"], 3);
    EXPECT_EQ(report["canTimeout"]["requestTimeout"], 95);
}

TEST_F(ProductsCommandTest, SampleInstallationAsTable) {
    const KvtdiagResult run = Run(KVTLL_SAMPLE_DIR);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("installed product folder"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("QR310,PZ400"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("CN600.xml"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Others"), std::string::npos) << run.out;
}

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

TEST_F(ProductsCommandTest, MissingOrMalformedProductListFails) {
    install.MakeFolder("CONF/QR310");
    struct Case {
        const char* why;
        const char* list;   // null: no product list at all
        const char* message;
    };
    const Case cases[] = {
        {"missing", nullptr, "product list not found"},
        {"malformed", "<ProductList><ProductInfo Name=\"A\"></ProductList>", "not well-formed"},
        {"empty", "", "not well-formed"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(install.Base() / "ProductList.xml");
        if (c.list) install.WriteFile("ProductList.xml", c.list);
        for (const char* format : {"", "--json"}) {
            const KvtdiagResult run = Run(install.BaseText(), format);
            EXPECT_EQ(run.exitCode, 1) << c.why;
            EXPECT_NE(run.err.find(c.message), std::string::npos) << c.why << ": " << run.err;
            EXPECT_TRUE(run.out.empty()) << c.why << ": nothing that looks like a result";
        }
    }
}

}  // namespace
