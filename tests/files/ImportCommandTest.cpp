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

const std::string kSamples = std::string(KVTLL_SAMPLE_DIR) + "/legacy/";

class ImportCommandTest : public ::testing::Test {
protected:
    ImportCommandTest() { std::filesystem::create_directory(Install()); }
    std::filesystem::path Install() const { return m_root.path() / "install"; }
    KvtdiagResult Run(const std::string& arguments) const {
        return RunKvtdiag("--install '" + Install().string() + "' " + arguments, m_root.path() / "stderr.txt",
                          "XDG_CONFIG_HOME='" + (m_root.path() / "config").string() + "'");
    }
    TempFolder m_root;
};

TEST_F(ImportCommandTest, ConvertsAndTheLogReadsBack) {
    const KvtdiagResult result = Run("--json import '" + kSamples + "DTC_LF400.csv' --device LF400-E");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const nlohmann::json report = nlohmann::json::parse(result.out);
    EXPECT_EQ(report["devices"], nlohmann::json::array({"LF400", "LF400-E"}));
    EXPECT_EQ(report["device"], "LF400-E");
    ASSERT_EQ(report["logs"].size(), 1u);
    const std::string log = report["logs"][0];
    EXPECT_EQ(log, (Install() / "CONF" / "LF400-E" / "Log" / "Temp" /
                    "140801_100203_LOG_DTC_07_LF400-E_SN104711.csv").string());

    const KvtdiagResult shown = Run("--json log show '" + log + "'");
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    const nlohmann::json contents = nlohmann::json::parse(shown.out);
    EXPECT_EQ(contents["header"][0]["values"][0], "LF400-E");
    EXPECT_EQ(contents["header"][1]["values"], nlohmann::json::array({"SN104711"}));
    EXPECT_EQ(contents["titles"][1], "DTCCode");
    ASSERT_EQ(contents["rows"].size(), 5u);   // the key row, two DTCs, two permanent DTCs
    EXPECT_EQ(contents["rows"][1][1], "12-3");
    EXPECT_EQ(contents["rows"][4][4], "Permanent DTC");
}

// With the sample installation the model's unit mapping applies: log show reads the
// imported DTCs through the DTC page with the model's names and units.
TEST_F(ImportCommandTest, SampleInstallationMapsTheColumnsToTheModel) {
    std::filesystem::copy(KVTLL_SAMPLE_DIR, Install(), std::filesystem::copy_options::recursive);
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

}  // namespace
