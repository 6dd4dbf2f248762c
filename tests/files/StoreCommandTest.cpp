// kvtdiag user-history and report-profile, run as a user would.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/KvtdiagRun.h"
#include "support/KvtdiagTerminal.h"
#include "support/TempFolder.h"

namespace {

using ::testing::HasSubstr;

// The constructor writes a product list holding LF400 and M1 to M16 into a fresh install folder.
// user-history add accepts only models in that list, and M1 to M16 supply sixteen distinct models
// for the parallel test.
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
    // Points XDG_CONFIG_HOME into the temporary root, so every run uses a configuration folder
    // private to the test. The value is quoted for the shell.
    std::string Environment() const { return "XDG_CONFIG_HOME='" + (m_root.path() / "config").string() + "'"; }
    // Each run names the test's installation with --install and keeps its error output in
    // stderr.txt. The arguments are written as shell text, and the tests use quoting, $(printf …)
    // and </dev/null inside them.
    KvtdiagResult Run(const std::string& arguments) const {
        return RunKvtdiag("--install '" + Install().string() + "' " + arguments, m_root.path() / "stderr.txt",
                          Environment());
    }
    // Each command line is a bad one (exit 2) whose message says this.
    struct BadLine {
        const char* arguments;
        const char* message;
    };
    // Exit code 2 marks a rejected command line. Each line is checked on its own, so one failure
    // still reports the others.
    void ExpectBadLines(const std::vector<BadLine>& lines) const {
        for (const BadLine& line : lines) {
            const KvtdiagResult run = Run(line.arguments);
            EXPECT_EQ(run.exitCode, 2) << line.arguments << "\n" << run.err;
            EXPECT_THAT(run.err, HasSubstr(line.message)) << line.arguments;
        }
    }
    // Prepends --json, requires exit 0 and parses standard output. Output that is not JSON makes
    // parse throw and fails the test.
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
    // The customer needs a name, a second serial and an info text. printf puts a real line break
    // into the info.
    const nlohmann::json added = Json("user-history add LF400 SN-1 'Bauer & Sohn' F-7 \"$(printf 'Street 1\\nTown')\"");
    EXPECT_EQ(added["changed"], true);
    EXPECT_EQ(added["file"], (Install() / "UserHistory.xml").string());
    // Adding the identical customer again reports no change. The line break it holds must
    // therefore compare equal to the one read back from the file.
    EXPECT_EQ(Json("user-history add LF400 SN-1 'Bauer & Sohn' F-7 \"$(printf 'Street 1\\nTown')\"")["changed"], false)
        << "the same customer, as read back from the file";

    const nlohmann::json list = Json("user-history list");
    // The listed info holds "\r\n" where "\n" was given, so line breaks are stored as CR LF.
    EXPECT_EQ(list["models"], nlohmann::json::parse(R"([{"model": "LF400", "serialNumbers": [{"serial": "SN-1",
        "customers": [{"name": "Bauer & Sohn", "serial2": "F-7", "info": "Street 1\r\nTown"}]}]}])"));

    const KvtdiagResult table = Run("user-history list");
    ASSERT_EQ(table.exitCode, 0) << table.err;
    // The table form shows the line break in the info as " / ".
    EXPECT_THAT(table.out, HasSubstr("Street 1 / Town"));
}

// Runs that add at the same time each keep their model: the file is read, changed and
// replaced by one run after the other.
TEST_F(StoreCommandTest, ParallelAddsKeepEveryModel) {
    constexpr int kRuns = 16;   // M1 to M16
    // Starts sixteen background runs, one for each of M1 to M16, all sharing one configuration
    // folder and one installation. Their error output is appended to parallel.txt, and wait
    // returns only after every run has ended.
    const std::string command = "for i in $(seq 1 " + std::to_string(kRuns) + "); do XDG_CONFIG_HOME='" +
                                (m_root.path() / "config").string() + "' '" + KVTDIAG_PATH + "' --install '" +
                                Install().string() + "' user-history add M$i >/dev/null 2>>'" +
                                (m_root.path() / "parallel.txt").string() + "' & done; wait";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const nlohmann::json models = Json("user-history list")["models"];
    // Sixteen listed models mean no run replaced the file with a copy that lacked another run's
    // model. The failure message shows the models and the collected error output.
    EXPECT_EQ(models.size(), static_cast<size_t>(kRuns))
        << models << TempFolder::Read((m_root.path() / "parallel.txt").string());
}

TEST_F(StoreCommandTest, UserHistoryRefusesAPartialCustomer) {
    // A customer given without its INFO is refused as a bad command line. The message names all
    // three required parts, and no file is created.
    const KvtdiagResult result = Run("user-history add LF400 SN-1 Name F-7");
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_THAT(result.err, HasSubstr("NAME SERIAL2 INFO"));
    EXPECT_FALSE(std::filesystem::exists(Install() / "UserHistory.xml"));
}

TEST_F(StoreCommandTest, MalformedStoreIsNamedWithItsReason) {
    // The file ends inside an open element, so it cannot be parsed.
    TempFolder::Write((Install() / "UserHistory.xml").string(), "<Xml><Model Name='x'>");
    const KvtdiagResult result = Run("user-history add LF400");
    // An unreadable store exits with 1, not 2. The message names the file and the line, and the
    // file is kept as it was.
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_THAT(result.err, HasSubstr("cannot read " + (Install() / "UserHistory.xml").string() + ": line 1"));
    EXPECT_EQ(TempFolder::Read((Install() / "UserHistory.xml").string()), "<Xml><Model Name='x'>") << "not replaced";
}

TEST_F(StoreCommandTest, ReportProfileSetGetListAndXml) {
    // Getting a profile that does not exist exits with 1.
    EXPECT_EQ(Run("report-profile get Workshop").exitCode, 1);
    Json("report-profile set Workshop --text 'Checked <ok>' --font-name Arial --save-in-excel true");
    // A second set on the same profile changes only FontSize and keeps the earlier text, font name
    // and flag.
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
    // The xml command escapes the item text, while the stored file writes the flag as
    // SaveInExcel="True".
    EXPECT_THAT(xml.out, HasSubstr(">Checked &lt;ok&gt;</Item>"));
    EXPECT_THAT(TempFolder::Read((Install() / "AdviceProfile.xml").string()), HasSubstr("SaveInExcel=\"True\""));
}

// set changes only the fields it is given, on each entry of the profile (or the one named
// with --entry), and leaves other profiles alone; a set that would store nothing fails.
TEST_F(StoreCommandTest, ReportProfileSetChangesOnlyTheGivenFieldsOfTheEntriesMeant) {
    // P has two items with different fields, Q has one, and E has none.
    TempFolder::Write((Install() / "AdviceProfile.xml").string(),
                      "<xml><Profile Name=\"P\"><Item FontName=\"Arial\" Path=\"a.png\">a</Item>"
                      "<Item FontName=\"Courier\" SaveInExcel=\"True\">b</Item></Profile>"
                      "<Profile Name=\"Q\"><Item FontName=\"Times\">q</Item></Profile><Profile Name=\"E\"/></xml>");
    // Without --entry the size goes to both items of P. --entry 2 counts from 1, so it changes
    // only the second item's text.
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
    // Each item keeps its own flag: the first never had one and stays false, the second keeps
    // True.
    EXPECT_EQ(p[0]["SaveInExcel"], false);
    EXPECT_EQ(p[1]["Text"], "B");
    EXPECT_EQ(p[1]["FontName"], "Courier");
    EXPECT_EQ(p[1]["FontSize"], "12");
    EXPECT_EQ(p[1]["SaveInExcel"], true);
    EXPECT_EQ(profiles[1]["items"][0]["FontName"], "Times");
    // Q's item keeps its font and gets no size.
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
    // Each refusal names its reason. A profile without entries exits with 1. An --entry beyond the
    // 2 entries, or a set with no field, exits with 2. The file bytes stay the same through all
    // three.
    for (const auto& c : refused) {
        const KvtdiagResult run = Run(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments << "\n" << run.err;
        EXPECT_THAT(run.err, HasSubstr(c.message)) << c.arguments;
    }
    EXPECT_EQ(TempFolder::Read((Install() / "AdviceProfile.xml").string()), before);
}

// Every value is checked before anything is read or written, each wrong one named; the
// right ones are stored in the form the file keeps.
TEST_F(StoreCommandTest, ReportProfileSetChecksEveryValue) {
    // The first line has three bad values and gets one message listing all three, in the order
    // size, colour, bold rather than the order of the arguments. The size must be a whole number
    // from 1 to 999, and the colour must be # followed by six hexadecimal digits. A blank font
    // name or a profile name of only spaces is refused.
    ExpectBadLines({
        {"report-profile set W --font-size -5 --font-bold maybe --font-color purple",
         "nothing was written: --font-size '-5': give the size in whole points from 1 to 999; --font-color 'purple': "
         "give the colour as #RRGGBB, e.g. #FF0000; --font-bold 'maybe': give true or false"},
        {"report-profile set W --font-size 0", "--font-size '0': give the size in whole points from 1 to 999"},
        {"report-profile set W --font-size 1000", "--font-size '1000': give the size"},
        {"report-profile set W --font-size 12pt", "--font-size '12pt': give the size"},
        {"report-profile set W --font-color '#12345'", "--font-color '#12345': give the colour as #RRGGBB"},
        {"report-profile set W --font-color '#12345G'", "--font-color '#12345G': give the colour as #RRGGBB"},
        {"report-profile set W --font-italic 2", "--font-italic '2': give true or false"},
        {"report-profile set W --font-name ' '", "--font-name ' ': give the name of a font"},
        {"report-profile set W --save-in-excel maybe", "--save-in-excel 'maybe': give true or false"},
        {"report-profile set '' --text x", "nothing was written: the profile name is empty"},
        {"report-profile set '  ' --text x", "nothing was written: the profile name is empty"},
    });
    // All values are refused before any file is read or written, so no profile file exists
    // afterwards.
    EXPECT_FALSE(std::filesystem::exists(Install() / "AdviceProfile.xml"));

    // Accepted values are stored in one form. The colour is upper-cased, TRUE and 1 become "1", no
    // becomes "0", and False clears the flag.
    const nlohmann::json item = Json("report-profile set W --font-size 12 --font-color '#ff00aa' --font-bold TRUE "
                                     "--font-italic no --font-underline 1 --save-in-excel False")["item"];
    EXPECT_EQ(item["FontSize"], "12");
    EXPECT_EQ(item["FontColor"], "#FF00AA");
    EXPECT_EQ(item["FontBold"], "1");
    EXPECT_EQ(item["FontItalic"], "0");
    EXPECT_EQ(item["FontUnderline"], "1");
    EXPECT_EQ(item["SaveInExcel"], false);
}

// remove takes every profile of the name, after confirmation: --yes without a terminal, the
// answer yes on one.
TEST_F(StoreCommandTest, ReportProfileRemoveAsksAndRemovesEveryProfileOfTheName) {
    const std::string file = (Install() / "AdviceProfile.xml").string();
    TempFolder::Write(file, "<xml><Profile Name=\"P\"><Item>a</Item></Profile><Profile Name=\"Q\"><Item>q</Item>"
                            "</Profile><Profile Name=\"P\"><Item>b</Item></Profile></xml>");
    const std::string before = TempFolder::Read(file);
    // Without --yes and with standard input from /dev/null there is no one to ask, so the removal
    // is refused with exit 2.
    const KvtdiagResult unconfirmed = Run("report-profile remove P </dev/null");
    EXPECT_EQ(unconfirmed.exitCode, 2);
    EXPECT_THAT(unconfirmed.err, HasSubstr("report-profile remove deletes data: confirm it with --yes"));
    // Profile names are matched exactly, so "p" finds nothing. The message suggests 'P', and the
    // command exits with 2.
    const KvtdiagResult unknown = Run("report-profile remove p --yes");
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_THAT(unknown.err, HasSubstr("no report profile \"p\" in " + file + " (did you mean 'P'?)"));
    std::string seen;
    // On a terminal the prompt counts the entries of both profiles named P, a and b, as 2.
    // Answering "no" exits with 1 and leaves the file untouched.
    EXPECT_EQ(testsupport::RunKvtdiagOnTerminal("--install '" + Install().string() + "' report-profile remove P", "no",
                                                seen, Environment()),
              1);
    EXPECT_THAT(seen, HasSubstr("Remove the report profile \"P\" (2 entries) from " + file + "?"));
    EXPECT_EQ(TempFolder::Read(file), before);

    seen.clear();
    // Answering "yes" removes both P profiles and leaves only Q.
    EXPECT_EQ(testsupport::RunKvtdiagOnTerminal("--install '" + Install().string() + "' report-profile remove P", "yes",
                                                seen, Environment()),
              0)
        << seen;
    const nlohmann::json profiles = Json("report-profile list")["profiles"];
    ASSERT_EQ(profiles.size(), 1u);
    EXPECT_EQ(profiles[0]["name"], "Q");
}

// add checks what it is given before anything is read or written.
TEST_F(StoreCommandTest, UserHistoryAddChecksTheEntry) {
    // Blank model, serial or customer name and a serial with a line break are refused before
    // anything is stored. LF900 is refused because the product list does not hold it. No history
    // file is created by any of these runs.
    ExpectBadLines({
        {"user-history add ''", "nothing was written: the model is empty"},
        {"user-history add LF400 ' '", "nothing was written: the serial number is empty"},
        {"user-history add LF400 SN-1 '' F-7 info", "nothing was written: the customer name is empty"},
        {"user-history add LF400 \"$(printf 'SN\\n1')\"", "nothing was written: the serial number holds a line break"},
        {"user-history add LF900", "no product \"LF900\" in the product list"},
    });
    EXPECT_FALSE(std::filesystem::exists(Install() / "UserHistory.xml"));
}

// remove takes a customer, a serial number with its customers, or a model with everything
// under it, the model named in any letter case, after confirmation; what is not there is
// named, and nothing changes.
TEST_F(StoreCommandTest, UserHistoryRemoveTakesOneEntryWithWhatIsUnderIt) {
    // Builds LF400 with SN-1 holding Bauer and Meier and with SN-2 holding no customers, plus the
    // model M1.
    Json("user-history add LF400 SN-1 Bauer F-7 \"$(printf 'Street 1\\nTown')\"");
    Json("user-history add LF400 SN-1 Meier F-8 x");
    Json("user-history add LF400 SN-2");
    Json("user-history add M1");
    const std::string file = (Install() / "UserHistory.xml").string();
    const std::string before = TempFolder::Read(file);
    // Each bad removal names what is missing. "LF40" does not match LF400 as a prefix. A customer
    // matches only when all of its fields match, so "Street" is not Bauer's info. The file stays
    // as it was.
    ExpectBadLines({
        {"user-history remove LF400 </dev/null", "user-history remove deletes data: confirm it with --yes"},
        {"user-history remove LF40 --yes", "no model \"LF40\" in the user history"},
        {"user-history remove LF400 SN-3 --yes", "the model LF400 has no serial number \"SN-3\""},
        {"user-history remove LF400 SN-1 Bauer F-7 Street --yes", "has no customer \"Bauer\""},
    });
    EXPECT_EQ(TempFolder::Read(file), before);

    // The model is matched in any letter case, so "lf400" removes Bauer. Meier, SN-2 and M1
    // remain.
    Json("user-history remove lf400 SN-1 Bauer F-7 \"$(printf 'Street 1\\nTown')\" --yes");
    EXPECT_EQ(Json("user-history list")["models"], nlohmann::json::parse(R"([
        {"model": "LF400", "serialNumbers": [{"serial": "SN-1", "customers": [{"name": "Meier", "serial2": "F-8",
         "info": "x"}]}, {"serial": "SN-2", "customers": []}]},
        {"model": "M1", "serialNumbers": []}])"));
    // Removing SN-1 also takes Meier, and "m1" removes M1.
    Json("user-history remove LF400 SN-1 --yes");
    Json("user-history remove m1 --yes");
    EXPECT_EQ(Json("user-history list")["models"],
              nlohmann::json::parse(R"([{"model": "LF400", "serialNumbers": [{"serial": "SN-2", "customers": []}]}])"));
    const nlohmann::json removed = Json("user-history remove LF400 --yes");
    // Removing a model reports how many serial numbers went with it, here 1 (SN-2), and the
    // remaining list is empty.
    EXPECT_EQ(removed["removed"], "the model LF400 with its 1 serial number(s) and their customers");
    EXPECT_EQ(removed["models"], nlohmann::json::array());
}

}  // namespace
