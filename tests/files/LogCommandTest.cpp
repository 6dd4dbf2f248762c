// kvtdiag log show, run as a user would on logs written by the library.
#include <filesystem>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/KvtdiagRun.h"
#include "support/TempInstallation.h"
#include "files/CSVWriter.h"
#include "files/LogDataNode.h"
#include "platform/HostProfile.h"

namespace {

using ::testing::ContainsRegex;
using ::testing::HasSubstr;

class LogCommandTest : public ::testing::Test {
protected:
    void SetUp() override { SetHostProfile(&m_profile); }
    void TearDown() override { SetHostProfile(nullptr); }

    std::filesystem::path File(const std::string& name) const { return m_install.Base() / name; }
    KvtdiagResult Show(const std::filesystem::path& file, const std::string& options = "") const {
        return RunKvtdiag(options + " log show '" + file.string() + "'", m_install.Base() / "stderr.txt");
    }

    // A DTC log as the DTC page writes it: header, titles, keys and two rows.
    std::filesystem::path WriteDtcLog() {
        m_profile.WriteProfileString(u"InputInfo", u"Frame Number1", u"FR1");
        m_profile.WriteProfileString(u"InputInfo", u"Frame Number2", u"FR2");
        m_profile.WriteProfileString(u"InputInfo", u"Customer Code", u"J\u00fcrgen \"JB\" Bauer");
        const std::filesystem::path path = File("dtc.csv");
        CCSVWriter writer;
        EXPECT_NE(writer.CreateCSV(CString(path.string())), 0);
        CLogDataNode().WriteLogHeader(&writer);
        for (const char16_t* text : {u"TimeStamp", u"DTCCode", u"DTCName", u"Lid", u"Description", u"Coolant (\u00b0C)"})
            writer.AddColumn(CString(text));
        writer.NextRow();
        for (const char16_t* text : {u"", u"", u"", u"", u"", u"dpA="}) writer.AddColumn(CString(text));
        writer.NextRow();
        for (const char16_t* text : {u"10: 2: 3 456", u"P0117", u"Coolant low, \"check\"", u"L1", u"", u"-12.5"})
            writer.AddColumn(CString(text));
        writer.NextRow();
        for (const char16_t* text : {u"10: 2: 4 001", u"P0300", u"Misfire", u"L2", u""}) writer.AddColumn(CString(text));
        writer.NextRow();
        writer.CloseCSV();
        return path;
    }

    TempInstallation m_install;
    CMemoryHostProfile m_profile;
};

TEST_F(LogCommandTest, ShowsHeaderAndRowsAsJson) {
    const KvtdiagResult result = Show(WriteDtcLog(), "--json");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const nlohmann::json log = nlohmann::json::parse(result.out);
    EXPECT_EQ(log["ok"], true);
    ASSERT_EQ(log["header"].size(), 7u);
    EXPECT_EQ(log["header"][0]["label"], "Model Name");
    EXPECT_EQ(log["header"][0]["values"].size(), 12u);
    EXPECT_EQ(log["header"][0]["values"][11], "::\"\",\"\",\"0.1\",\"\"");
    EXPECT_EQ(log["header"][1]["values"], nlohmann::json::array({"FR1FR2"}));
    EXPECT_EQ(log["header"][3]["values"], nlohmann::json::array({"J\u00fcrgen \"JB\" Bauer"}));
    EXPECT_EQ(log["header"][6]["label"], "Dealer Code");
    EXPECT_EQ(log["titles"], nlohmann::json::array({"TimeStamp", "DTCCode", "DTCName", "Lid", "Description", "Coolant (\u00b0C)"}));
    ASSERT_EQ(log["rows"].size(), 3u);   // the key row, then one row per DTC
    EXPECT_EQ(log["rows"][0][5], "dpA=");
    EXPECT_EQ(log["rows"][1], nlohmann::json::array({"10: 2: 3 456", "P0117", "Coolant low, \"check\"", "L1", "", "-12.5"}));
    EXPECT_EQ(log["rows"][2].size(), 5u);
}

TEST_F(LogCommandTest, ShowsATable) {
    const KvtdiagResult result = Show(WriteDtcLog());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_THAT(result.out, ContainsRegex("\nSerial Number +FR1FR2\n"));
    EXPECT_THAT(result.out, ContainsRegex("\nCustomer Name +J\u00fcrgen \"JB\" Bauer\n"));
    EXPECT_THAT(result.out, ContainsRegex("\nTimeStamp +DTCCode +DTCName +Lid +Description +Coolant \\(\u00b0C\\)\n"));
    EXPECT_THAT(result.out, ContainsRegex("\n10: 2: 3 456 +P0117 +Coolant low, \"check\" +L1 +-12.5\n"));
    EXPECT_THAT(result.out, HasSubstr("\n3 rows\n"));
}

TEST_F(LogCommandTest, RefusesWhatIsNotALog) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    const std::string mark("\xFF\xFE", 2);
    const Case cases[] = {
        {"text.csv", "\"Model Name\",\"x\",\n", "does not start with the UTF-16 mark"},
        {"short.csv", mark, "too short"},
        {"cut.csv", mark + std::string("\"\0M\0\n\0", 6), "ends inside the eight-row header block"},
        {"other.csv", mark + std::string("\"\0a\0\n\0\n\0\n\0\n\0\n\0\n\0\n\0\n\0", 20),
         "does not start with the rows \"Model Name\""},
    };
    for (const Case& c : cases) {
        const std::filesystem::path path = File(c.name);
        std::ofstream(path, std::ios::binary) << c.bytes;
        const KvtdiagResult result = Show(path);
        EXPECT_EQ(result.exitCode, 1) << c.name;
        EXPECT_NE(result.err.find(c.reason), std::string::npos) << c.name << ": " << result.err;
        EXPECT_TRUE(result.out.empty()) << c.name;
    }
    for (const std::filesystem::path& path : {File("missing.csv"), m_install.Base()}) {
        const KvtdiagResult result = Show(path);
        EXPECT_EQ(result.exitCode, 1) << path;
        EXPECT_NE(result.err.find("cannot open"), std::string::npos) << result.err;
    }
}

}  // namespace
