// The serial number and customer of the vehicle under diagnosis go into the logs: the log
// name ends in the serial number, the header names both. --serial and --customer give them
// for one run, kvtdiag config keeps them; a text that could change a path is refused
// before anything is sent.
#include <filesystem>
#include <string>
#include <vector>

#include "kvtdiag/SettingsRun.h"
#include "support/Utf16LeBytes.h"

namespace kvtdiagtest {
namespace {

class VehicleTest : public SettingsRunTest {
protected:
    // The data-list log of one refresh of the sample LF400.
    std::filesystem::path DataListLog(const std::string& options) {
        const nlohmann::json out = Json("datalist --log " + PortAndInstall() + " " + options);
        return out.contains("log") ? std::filesystem::path(out["log"].get<std::string>()) : std::filesystem::path();
    }
    // Whether the log holds this header row, as its UTF-16LE bytes.
    static bool HasRow(const std::filesystem::path& log, const std::u16string& row) {
        return TempFolder::Read(log.string()).find(Le(row + u"\n")) != std::string::npos;
    }
};

TEST_F(VehicleTest, TheLogCarriesTheSerialNumberAndCustomerOfThisRun) {
    PlugIn("lf400.scenario");
    const std::filesystem::path unnamed = DataListLog("");
    EXPECT_TRUE(unnamed.filename().string().ends_with("_LOG_DATA LIST_02_LF400_NULLNULL.csv")) << unnamed;

    const std::filesystem::path named = DataListLog("--serial SN-77 --customer 'Bauer GmbH'");
    EXPECT_TRUE(named.filename().string().ends_with("_LOG_DATA LIST_02_LF400_SN-77.csv")) << named;
    EXPECT_EQ(named.parent_path(), unnamed.parent_path());
    EXPECT_TRUE(HasRow(named, u"\"Serial Number\",\"SN-77\","));
    EXPECT_TRUE(HasRow(named, u"\"Customer Name\",\"Bauer GmbH\","));
    EXPECT_TRUE(HasRow(unnamed, u"\"Serial Number\",\"NULLNULL\","));
    // For this run only (the port that worked is all the runs kept).
    EXPECT_EQ(Profile(), "[DeviceInfo]\nProtocolCode=2\nPort=" + Sim()->DevicePath() + "\n");

    // Kept, they name the next runs' logs; given on the command line, they win.
    ASSERT_EQ(Run("config set serial SN-9").exitCode, 0);
    ASSERT_EQ(Run("config set customer 'Huber KG'").exitCode, 0);
    const std::filesystem::path kept = DataListLog("");
    EXPECT_TRUE(kept.filename().string().ends_with("_LF400_SN-9.csv")) << kept;
    EXPECT_TRUE(HasRow(kept, u"\"Customer Name\",\"Huber KG\","));
    const std::filesystem::path given = DataListLog("--serial SN-10");
    EXPECT_TRUE(given.filename().string().ends_with("_LF400_SN-10.csv")) << given;
    EXPECT_TRUE(HasRow(given, u"\"Serial Number\",\"SN-10\","));
    EXPECT_TRUE(HasRow(given, u"\"Customer Name\",\"Huber KG\","));
}

TEST_F(VehicleTest, ATextThatCouldChangeAPathIsRefusedBeforeAnythingIsSent) {
    PlugIn("lf400.scenario");
    const std::vector<std::string> refused = {
        "--serial ../../x", "--serial 'SN/1'", "--serial ..", "--serial 'SN\\1'", "--serial \"$(printf 'SN\\t1')\"",
        "--serial " + std::string(65, '7'), "--serial ''", "--customer 'a/b'", "--customer ' Bauer'",
    };
    for (const std::string& option : refused) {
        SCOPED_TRACE(option);
        const KvtdiagResult run = Run("--json dtc " + PortAndInstall() + " " + option);
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_NE(run.err.find("cannot name the vehicle in log files"), std::string::npos) << run.err;
        EXPECT_EQ(nlohmann::json::parse(run.out)["ok"], false);
    }
    // The port was never opened: no debug log, no request.
    EXPECT_FALSE(std::filesystem::exists(Install() / "DeviceDebug.log"));
    EXPECT_TRUE(Sim()->Requests().empty());
    EXPECT_FALSE(std::filesystem::exists(Install() / "CONF" / "LF400" / "Log" / "DTC" / "x"));
}

}  // namespace
}  // namespace kvtdiagtest
