// kvtdiag user-history and report-profile, run as a user would.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/KvtdiagRun.h"
#include "support/TempFolder.h"

namespace {

using ::testing::HasSubstr;

class StoreCommandTest : public ::testing::Test {
protected:
    // An installation whose product list holds LF400 and M1 to M16.
    StoreCommandTest() {
        std::filesystem::create_directory(Install());
        std::string products = "<ProductList><ProductInfo Name=\"LF400\"/>";
        for (int i = 1; i <= 16; ++i) products += "<ProductInfo Name=\"M" + std::to_string(i) + "\"/>";
        TempFolder::Write((Install() / "ProductList.xml").string(), products + "</ProductList>");
    }

    std::filesystem::path Install() const { return m_root.path() / "install"; }
    KvtdiagResult Run(const std::string& arguments) const {
        return RunKvtdiag("--install '" + Install().string() + "' " + arguments, m_root.path() / "stderr.txt",
                          "XDG_CONFIG_HOME='" + (m_root.path() / "config").string() + "'");
    }
    nlohmann::json Json(const std::string& arguments) const {
        const KvtdiagResult result = Run("--json " + arguments);
        EXPECT_EQ(result.exitCode, 0) << arguments << "\n" << result.err;
        return nlohmann::json::parse(result.out);
    }

    TempFolder m_root;
};

TEST_F(StoreCommandTest, UserHistoryAddsModelSerialAndCustomerOnce) {
    EXPECT_EQ(Json("user-history list")["models"], nlohmann::json::array());
    EXPECT_EQ(Json("user-history add LF400")["changed"], true);
    EXPECT_EQ(Json("user-history add LF400 SN-1")["changed"], true);
    const nlohmann::json added = Json("user-history add LF400 SN-1 'Bauer & Sohn' F-7 \"$(printf 'Street 1\\nTown')\"");
    EXPECT_EQ(added["changed"], true);
    EXPECT_EQ(added["file"], (Install() / "UserHistory.xml").string());
    EXPECT_EQ(Json("user-history add LF400 SN-1 'Bauer & Sohn' F-7 \"$(printf 'Street 1\\nTown')\"")["changed"], false)
        << "the same customer, as read back from the file";

    const nlohmann::json list = Json("user-history list");
    EXPECT_EQ(list["models"], nlohmann::json::parse(R"([{"model": "LF400", "serialNumbers": [{"serial": "SN-1",
        "customers": [{"name": "Bauer & Sohn", "serial2": "F-7", "info": "Street 1\r\nTown"}]}]}])"));

    const KvtdiagResult table = Run("user-history list");
    ASSERT_EQ(table.exitCode, 0) << table.err;
    EXPECT_THAT(table.out, HasSubstr("Street 1 / Town"));
}

// Runs that add at the same time each keep their model: the file is read, changed and
// replaced by one run after the other.
TEST_F(StoreCommandTest, ParallelAddsKeepEveryModel) {
    constexpr int kRuns = 16;   // M1 to M16
    const std::string command = "for i in $(seq 1 " + std::to_string(kRuns) + "); do XDG_CONFIG_HOME='" +
                                (m_root.path() / "config").string() + "' '" + KVTDIAG_PATH + "' --install '" +
                                Install().string() + "' user-history add M$i >/dev/null 2>>'" +
                                (m_root.path() / "parallel.txt").string() + "' & done; wait";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const nlohmann::json models = Json("user-history list")["models"];
    EXPECT_EQ(models.size(), static_cast<size_t>(kRuns))
        << models << TempFolder::Read((m_root.path() / "parallel.txt").string());
}

TEST_F(StoreCommandTest, UserHistoryRefusesAPartialCustomer) {
    const KvtdiagResult result = Run("user-history add LF400 SN-1 Name F-7");
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_THAT(result.err, HasSubstr("NAME SERIAL2 INFO"));
    EXPECT_FALSE(std::filesystem::exists(Install() / "UserHistory.xml"));
}

TEST_F(StoreCommandTest, MalformedStoreIsNamedWithItsReason) {
    TempFolder::Write((Install() / "UserHistory.xml").string(), "<Xml><Model Name='x'>");
    const KvtdiagResult result = Run("user-history add LF400");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_THAT(result.err, HasSubstr("cannot read " + (Install() / "UserHistory.xml").string() + ": line 1"));
    EXPECT_EQ(TempFolder::Read((Install() / "UserHistory.xml").string()), "<Xml><Model Name='x'>") << "not replaced";
}

TEST_F(StoreCommandTest, ReportProfileSetGetListAndXml) {
    EXPECT_EQ(Run("report-profile get Workshop").exitCode, 1);
    Json("report-profile set Workshop --text 'Checked <ok>' --font-name Arial --save-in-excel true");
    Json("report-profile set Workshop --font-size 12");   // the rest stays
    const nlohmann::json item = Json("report-profile get Workshop")["item"];
    EXPECT_EQ(item["Text"], "Checked <ok>");
    EXPECT_EQ(item["FontName"], "Arial");
    EXPECT_EQ(item["FontSize"], "12");
    EXPECT_EQ(item["SaveInExcel"], true);

    const nlohmann::json list = Json("report-profile list");
    ASSERT_EQ(list["profiles"].size(), 1u);
    EXPECT_EQ(list["profiles"][0]["name"], "Workshop");
    EXPECT_EQ(list["profiles"][0]["items"].size(), 1u);

    const KvtdiagResult xml = Run("report-profile xml");
    ASSERT_EQ(xml.exitCode, 0) << xml.err;
    EXPECT_THAT(xml.out, HasSubstr(">Checked &lt;ok&gt;</Item>"));
    EXPECT_THAT(TempFolder::Read((Install() / "AdviceProfile.xml").string()), HasSubstr("SaveInExcel=\"True\""));
}

// set changes only the fields it is given, on each entry of the profile (or the one named
// with --entry), and leaves other profiles alone; a set that would store nothing fails.
TEST_F(StoreCommandTest, ReportProfileSetChangesOnlyTheGivenFieldsOfTheEntriesMeant) {
    TempFolder::Write((Install() / "AdviceProfile.xml").string(),
                      "<xml><Profile Name=\"P\"><Item FontName=\"Arial\" Path=\"a.png\">a</Item>"
                      "<Item FontName=\"Courier\" SaveInExcel=\"True\">b</Item></Profile>"
                      "<Profile Name=\"Q\"><Item FontName=\"Times\">q</Item></Profile><Profile Name=\"E\"/></xml>");
    Json("report-profile set P --font-size 12");
    Json("report-profile set P --entry 2 --text B");
    const nlohmann::json profiles = Json("report-profile list")["profiles"];
    ASSERT_EQ(profiles.size(), 3u);
    const nlohmann::json& p = profiles[0]["items"];
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0]["Text"], "a");
    EXPECT_EQ(p[0]["FontName"], "Arial");
    EXPECT_EQ(p[0]["Path"], "a.png");
    EXPECT_EQ(p[0]["FontSize"], "12");
    EXPECT_EQ(p[0]["SaveInExcel"], false);
    EXPECT_EQ(p[1]["Text"], "B");
    EXPECT_EQ(p[1]["FontName"], "Courier");
    EXPECT_EQ(p[1]["FontSize"], "12");
    EXPECT_EQ(p[1]["SaveInExcel"], true);
    EXPECT_EQ(profiles[1]["items"][0]["FontName"], "Times");
    EXPECT_EQ(profiles[1]["items"][0]["FontSize"], "");

    const std::string before = TempFolder::Read((Install() / "AdviceProfile.xml").string());
    const struct {
        const char* arguments;
        int exitCode;
        const char* message;
    } refused[] = {
        {"report-profile set E --font-size 9", 1, "has no entries: nothing was stored"},
        {"report-profile set P --entry 3 --font-size 9", 2, "has 2 entries"},
        {"report-profile set P", 2, "changes nothing"},
    };
    for (const auto& c : refused) {
        const KvtdiagResult run = Run(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments << "\n" << run.err;
        EXPECT_THAT(run.err, HasSubstr(c.message)) << c.arguments;
    }
    EXPECT_EQ(TempFolder::Read((Install() / "AdviceProfile.xml").string()), before);
}

TEST_F(StoreCommandTest, ReportProfileRefusesAnUnknownExcelValue) {
    EXPECT_EQ(Run("report-profile set P --save-in-excel maybe").exitCode, 2);
}

}  // namespace
