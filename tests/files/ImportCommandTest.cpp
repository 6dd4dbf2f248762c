// kvtdiag import, run as a user would on the sample legacy files; the logs it writes are
// read back with kvtdiag log show.
#include <filesystem>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/KvtdiagRun.h"
#include "support/TempFolder.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

const std::string kSamples = std::string(KVTLL_SAMPLE_DIR) + "/legacy/";

class ImportCommandTest : public ::testing::Test {
protected:
    // An installation with the sample products (LF400 among them, LF400-E not) and no
    // product folders.
    ImportCommandTest() {
        std::filesystem::create_directory(Install());
        std::filesystem::copy_file(std::string(KVTLL_SAMPLE_DIR) + "/ProductList.xml", Install() / "ProductList.xml");
    }
    // The sample installation with its products' folders and LF400's unit mapping.
    void InstallSample() const {
        std::filesystem::copy(KVTLL_SAMPLE_DIR, Install(),
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    }
    // A copy of a sample legacy file with one text replaced.
    std::string SampleWith(const std::string& sample, const std::string& from, const std::string& to) const {
        std::string content = TempFolder::Read(kSamples + sample);
        content.replace(content.find(from), from.size(), to);
        const std::string file = (m_root.path() / sample).string();
        TempFolder::Write(file, content);
        return file;
    }
    std::filesystem::path Install() const { return m_root.path() / "install"; }
    // shellSetUp: commands the shell runs before kvtdiag (limits it inherits).
    KvtdiagResult Run(const std::string& arguments, const std::string& shellSetUp = std::string()) const {
        return RunKvtdiag("--install '" + Install().string() + "' " + arguments, m_root.path() / "stderr.txt",
                          shellSetUp + " XDG_CONFIG_HOME='" + (m_root.path() / "config").string() + "'");
    }
    TempFolder m_root;
};

TEST_F(ImportCommandTest, ConvertsAndTheLogReadsBack) {
    const KvtdiagResult result = Run("--json import '" + kSamples + "DTC_LF400.csv' --device LF400");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const nlohmann::json report = nlohmann::json::parse(result.out);
    EXPECT_EQ(report["devices"], nlohmann::json::array({"LF400", "LF400-E"}));
    EXPECT_EQ(report["device"], "LF400");
    ASSERT_EQ(report["logs"].size(), 1u);
    const std::string log = report["logs"][0];
    EXPECT_EQ(log, (Install() / "CONF" / "LF400" / "Log" / "Temp" /
                    "140801_100203_LOG_DTC_07_LF400_SN104711.csv").string());

    const KvtdiagResult shown = Run("--json log show '" + log + "'");
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    const nlohmann::json contents = nlohmann::json::parse(shown.out);
    EXPECT_EQ(contents["header"][0]["values"][0], "LF400");
    EXPECT_EQ(contents["header"][1]["values"], nlohmann::json::array({"SN104711"}));
    EXPECT_EQ(contents["titles"][1], "DTCCode");
    ASSERT_EQ(contents["rows"].size(), 5u);   // the key row, two DTCs, two permanent DTCs
    EXPECT_EQ(contents["rows"][1][1], "12-3");
    EXPECT_EQ(contents["rows"][4][4], "Permanent DTC");
}

// With the sample installation the model's unit mapping applies: log show reads the
// imported DTCs through the DTC page with the model's names and units.
TEST_F(ImportCommandTest, SampleInstallationMapsTheColumnsToTheModel) {
    InstallSample();
    const KvtdiagResult result = Run("--json import '" + kSamples + "DTC_LF400.csv' --device LF400");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string log = nlohmann::json::parse(result.out)["logs"][0];

    const KvtdiagResult shown = Run("--json log show '" + log + "'");
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    const nlohmann::json contents = nlohmann::json::parse(shown.out);
    EXPECT_EQ(contents["titles"][6], "Coolant Temperature (°C:<degC>)");
    EXPECT_EQ(contents["titles"][7], "Battery Voltage (V)") << "a column the mapping does not name";
    const nlohmann::json& dtcs = contents["dtcs"];
    ASSERT_EQ(dtcs.size(), 4u) << dtcs.dump();   // two with freeze values, two permanent
    EXPECT_EQ(dtcs[0]["lid"], "DTC_12_3");
    EXPECT_THAT(dtcs[0]["freeze"].dump(), HasSubstr("820"));
    EXPECT_EQ(dtcs[3]["code"], "15-1");
}

TEST_F(ImportCommandTest, TheOnlyDeviceIsTakenAndTheTableNamesTheLog) {
    const KvtdiagResult result = Run("import '" + kSamples + "SnapShot_LF400.csv'");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_THAT(result.out, HasSubstr("140801_093000_LOG_DATA LIST_07_LF400_SN104711.csv"));
}

TEST_F(ImportCommandTest, DeviceMustBeChosenFromTheFile) {
    KvtdiagResult result = Run("import '" + kSamples + "DTC_LF400.csv'");
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_THAT(result.err, HasSubstr("LF400, LF400-E: choose one with --device"));
    result = Run("import '" + kSamples + "DTC_LF400.csv' --device QR310");
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_THAT(result.err, HasSubstr("\"QR310\" is not a device"));
    EXPECT_FALSE(std::filesystem::exists(Install() / "CONF"));
}

TEST_F(ImportCommandTest, MalformedFileFailsWithTheReason) {
    const std::string file = (m_root.path() / "bad.csv").string();
    TempFolder::Write(file, "Result\r\nDevice:,LF400\r\nECU ID:,07\r\nResult:,a_b_c_d_SN\r\nDate:,2014/08/01,yyyy/mm/dd\r\n"
                           "Time:,10:00:00\r\nFreeze Data\r\nDTC,Name\r\n");
    const KvtdiagResult result = Run("import '" + file + "'");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_THAT(result.err, HasSubstr("the ECU ID \"07\" is not ten hexadecimal digits"));
}

// A quoted name with a comma stays one field: the freeze values after it keep their columns.
TEST_F(ImportCommandTest, QuotedNameKeepsTheFreezeValuesInTheirColumns) {
    InstallSample();
    const std::string file = SampleWith("DTC_LF400.csv", "12-3,Coolant temperature sensor,",
                                        "12-3,\"Coolant temperature sensor, circuit high\",");
    const KvtdiagResult result = Run("--json import '" + file + "' --device LF400");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string log = nlohmann::json::parse(result.out)["logs"][0];

    const KvtdiagResult shown = Run("--json log show '" + log + "'");
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    const nlohmann::json contents = nlohmann::json::parse(shown.out);
    EXPECT_EQ(contents["rows"][1][2], "Coolant temperature sensor, circuit high");
    EXPECT_EQ(contents["rows"][1][5], "820");
    EXPECT_EQ(contents["rows"][1][6], "-12.5");
    EXPECT_EQ(contents["rows"][1][7], "13.8");
}

// The values keep the decimals the file has, though the model shows whole degrees.
TEST_F(ImportCommandTest, ImportKeepsThePrecisionOfTheFile) {
    InstallSample();
    const KvtdiagResult result = Run("--json import '" + kSamples + "SnapShot_LF400.csv'");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string log = nlohmann::json::parse(result.out)["logs"][0];

    const KvtdiagResult shown = Run("--json log show '" + log + "'");
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    const nlohmann::json rows = nlohmann::json::parse(shown.out)["rows"];
    ASSERT_EQ(rows.size(), 4u) << rows.dump();   // the key row and three records
    EXPECT_EQ(rows[1], nlohmann::json::array({"0.0", "815", "82.5", "0.0"}));
    EXPECT_EQ(rows[2], nlohmann::json::array({"0.5", "1240", "82.6", "12.5"}));
    EXPECT_EQ(rows[3], nlohmann::json::array({"1.0", "2010", "82.8", "31.0"}));
}

// A device of the file that the installation does not have is a bad command line: no
// product folder is made for it, so `products` does not list it as installed.
TEST_F(ImportCommandTest, DeviceNotInTheProductListIsRefused) {
    const KvtdiagResult result = Run("--json import '" + kSamples + "DTC_LF400.csv' --device LF400-E");
    EXPECT_EQ(result.exitCode, 2) << result.err;
    const nlohmann::json report = nlohmann::json::parse(result.out);
    EXPECT_EQ(report["ok"], false);
    EXPECT_THAT(report["error"]["message"].get<std::string>(),
                HasSubstr("no product \"LF400-E\" in the product list " + (Install() / "ProductList.xml").string() +
                          " (did you mean 'LF400'?)"));
    EXPECT_FALSE(std::filesystem::exists(Install() / "CONF"));

    const KvtdiagResult products = Run("--json products");
    ASSERT_EQ(products.exitCode, 0) << products.err;
    EXPECT_THAT(products.out, Not(HasSubstr("LF400-E")));
}

// A disk that fills up while the log is written: the import fails and leaves no log and no
// folder behind.
TEST_F(ImportCommandTest, LogThatCannotBeWrittenFailsAndLeavesNothing) {
    // Files may grow to one block of 512 bytes; the DTC log needs more.
    const KvtdiagResult result =
        Run("--json import '" + kSamples + "DTC_LF400.csv' --device LF400", "trap '' XFSZ; ulimit -f 1;");
    EXPECT_EQ(result.exitCode, 1) << result.err;
    const nlohmann::json report = nlohmann::json::parse(result.out);
    EXPECT_EQ(report["ok"], false);
    EXPECT_THAT(report["error"]["message"].get<std::string>(), HasSubstr("cannot be written (File too large)"));
    EXPECT_FALSE(std::filesystem::exists(Install() / "CONF"));
}

// A record the import leaves out is reported; the others are imported.
TEST_F(ImportCommandTest, RecordsLeftOutAreReported) {
    const std::string file = SampleWith("SnapShot_LF400.csv", "1.0,2010,82.8,31.0", "1.0,2010,8");
    const KvtdiagResult result = Run("--json import '" + file + "'");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const nlohmann::json report = nlohmann::json::parse(result.out);
    EXPECT_EQ(report["warnings"],
              nlohmann::json::array({"line 11 has 3 fields where the titles have 4; it was not imported"}));
    EXPECT_THAT(result.err, HasSubstr("warning: line 11 has 3 fields"));

    const KvtdiagResult shown = Run("--json log show '" + report["logs"][0].get<std::string>() + "'");
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_EQ(nlohmann::json::parse(shown.out)["rows"].size(), 3u);   // the key row and two records
}

}  // namespace
