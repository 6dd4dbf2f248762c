// kvtdiag dtc and kvtdiag log show run as a technician would, against the in-process
// simulator on a pseudo-terminal with the sample installation's catalogue and models.
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pages/PageCommandSupport.h"
#include "support/SimFaults.h"

namespace dtcpagetest {
namespace {

class DTCCommandTest : public PageCommandTest {
protected:
    // The CN600 sample reporting 1A327 (with its history record) and 1A300 (without).
    void PlugInCN600() {
        InstallSample("CN600");
        ecusim::Scenario scenario = ecusim::LoadScenario(std::string(KVTLL_SAMPLE_DIR) + "/sim/default.scenario");
        scenario.dtcs.push_back({"Dtc", {{"recId", "1A3"}, {"byte", "0"}, {"bit", "0"}}, {}});
        PlugIn(scenario);
    }
};

TEST_F(DTCCommandTest, ListsTheDTCsWithTheirFreezeValuesAndLogsThem) {
    PlugInCN600();

    const nlohmann::json out = Json("dtc");

    EXPECT_EQ(out["protocol"], 3);
    EXPECT_EQ(out["product"], "CN600");
    ASSERT_EQ(out["count"], 2);
    const nlohmann::json& dtcs = out["dtcs"];
    EXPECT_EQ(dtcs[0]["code"], "1A300");
    EXPECT_EQ(dtcs[0]["freeze"], nlohmann::json::array());
    EXPECT_EQ(dtcs[1]["code"], "1A327");
    EXPECT_EQ(dtcs[1]["name"], "Rail pressure");
    EXPECT_EQ(dtcs[1]["description"], "Pressure too high");
    ASSERT_EQ(dtcs[1]["freeze"].size(), 3u);
    EXPECT_EQ(dtcs[1]["freeze"][1]["name"], "Coolant temperature");
    EXPECT_EQ(dtcs[1]["freeze"][1]["value"], 56);
    EXPECT_EQ(dtcs[1]["freeze"][1]["unit"], "°C");
    EXPECT_EQ(dtcs[1]["freeze"][2]["value"], 1234.0);
    EXPECT_EQ(dtcs[1]["freeze"][2]["unit"], "h");
    const std::filesystem::path log = out["log"].get<std::string>();
    EXPECT_EQ(log.parent_path(), DTCLogFolder());
    EXPECT_TRUE(std::filesystem::is_regular_file(log));

    // The log reads back through the page's offline reader with the same DTCs and values.
    const KvtdiagResult shown = RunKvtdiag("--json log show '" + log.string() + "' --install '" + BaseText() + "'",
                                           Root() / "stderr.txt");
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    const nlohmann::json back = nlohmann::json::parse(shown.out);
    EXPECT_EQ(back["dtcs"], dtcs);
    EXPECT_EQ(back["model"], BaseText() + "/CONF/CN600/Operation/CN600.xml");
    EXPECT_FALSE(back.contains("warnings")) << back["warnings"];
}

TEST_F(DTCCommandTest, TablePrintsNamesValuesAndTheLogPath) {
    PlugInCN600();
    const KvtdiagResult run = Run("dtc");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Rail pressure"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Coolant temperature 56 °C"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("DTC log: " + DTCLogFolder().string() + "/"), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find("reading DTCs"), std::string::npos) << "no progress bar when stderr is no terminal";
}

TEST_F(DTCCommandTest, CountAndNoLogWriteNothing) {
    PlugInCN600();
    EXPECT_EQ(Json("dtc --count")["count"], 2);
    const nlohmann::json out = Json("dtc --no-log");
    EXPECT_EQ(out["count"], 2);
    EXPECT_TRUE(out["log"].is_null());
    EXPECT_FALSE(std::filesystem::exists(DTCLogFolder()) && !std::filesystem::is_empty(DTCLogFolder()));
}

// A CAN ECU that broadcasts no status frame has not told its DTCs, whether it is silent
// or broadcasts only its values: the read fails and no DTC log is written, where a list
// without DTCs would tell the technician the engine has no fault.
TEST_F(DTCCommandTest, CANECUWithoutStatusFramesFailsWithoutALog) {
    InstallSample("CN600");
    const struct {
        const char* name;
        const char* setting;
        const char* value;
    } cases[] = {{"silent", "broadcastPeriod", "0"}, {"values only", "notBroadcast", "1A3 1A4"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ecusim::Scenario scenario = ecusim::LoadScenario(std::string(KVTLL_SAMPLE_DIR) + "/sim/default.scenario");
        scenario.can[c.setting] = c.value;
        PlugIn(scenario);

        const KvtdiagResult run = Run("--json dtc");

        EXPECT_EQ(run.exitCode, 1) << run.err << run.out;
        const nlohmann::json out = nlohmann::json::parse(run.out);
        EXPECT_EQ(out["error"]["code"], -1) << out;
        EXPECT_NE(out["error"]["message"].get<std::string>().find("did not answer the DTC request"), std::string::npos)
            << out;
        EXPECT_FALSE(std::filesystem::exists(DTCLogFolder()) && !std::filesystem::is_empty(DTCLogFolder()));
    }
}

// A log whose product the installation does not have is still shown, as logged.
TEST_F(DTCCommandTest, LogShowWithoutTheModelShowsTheRowsAndSaysWhy) {
    PlugInCN600();
    const nlohmann::json out = Json("dtc");
    const std::string log = out["log"].get<std::string>();
    std::filesystem::remove_all(m_install->Base() / "CONF/CN600/Operation");

    const KvtdiagResult shown =
        RunKvtdiag("--json log show '" + log + "' --install '" + BaseText() + "'", Root() / "stderr.txt");

    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    const nlohmann::json back = nlohmann::json::parse(shown.out);
    EXPECT_FALSE(back.contains("dtcs"));
    EXPECT_EQ(back["rows"].size(), 3u) << "the key row and two DTCs";
    ASSERT_EQ(back["warnings"].size(), 1u);
    EXPECT_NE(back["warnings"][0].get<std::string>().find("CN600.xml"), std::string::npos) << back["warnings"];
}

// Every protocol the sample installation has a product of: the DTCs come back the same
// through the log, and an ECU that leaves the DTC request unanswered is a failure.
struct ProductCase {
    const char* product;
    const char* scenario;
    std::vector<std::string> codes;
    const char* dtcRequest;      // pattern of the current-DTC request
    const char* freezeRequest;   // pattern of the requests of the freeze values
};

void PrintTo(const ProductCase& c, std::ostream* out) { *out << c.product; }

class DTCCommandProductTest : public DTCCommandTest, public ::testing::WithParamInterface<ProductCase> {
protected:
    ecusim::Scenario Install() {
        InstallSample(GetParam().product);
        return ecusim::LoadScenario(std::string(KVTLL_SAMPLE_DIR) + "/sim/" + GetParam().scenario);
    }
    // kvtdiag --json dtc against the product's ECU left silent on the requests like
    // pattern: the run fails with the code of an unanswered request; its document.
    nlohmann::json FailedRunSilentOn(const char* pattern) {
        ecusim::Scenario scenario = Install();
        scenario.faults.push_back(testsupport::SilentOn(ecusim::BytePattern(pattern)));
        PlugIn(scenario);
        KeepLibraryWindows();   // the unanswered exchanges wait them out
        const KvtdiagResult run = Run("--json dtc");
        EXPECT_EQ(run.exitCode, 1) << run.err;
        const nlohmann::json out = nlohmann::json::parse(run.out);
        EXPECT_EQ(out["ok"], false);
        EXPECT_EQ(out["error"]["code"], -1);
        return out;
    }
};

TEST_P(DTCCommandProductTest, ListsTheDTCsAndTheLogReadsBackTheSame) {
    PlugIn(Install());
    const nlohmann::json out = Json("dtc");
    std::vector<std::string> codes;
    for (const auto& dtc : out["dtcs"]) codes.push_back(dtc["code"]);
    EXPECT_EQ(codes, GetParam().codes);
    EXPECT_FALSE(out["dtcs"][0]["freeze"].empty()) << "the first DTC has its history record";

    const KvtdiagResult shown =
        RunKvtdiag("--json log show '" + out["log"].get<std::string>() + "' --install '" + BaseText() + "'",
                   Root() / "stderr.txt");
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_EQ(nlohmann::json::parse(shown.out)["dtcs"], out["dtcs"]);
}

TEST_P(DTCCommandProductTest, SilentECUFailsWithTheReason) {
    const nlohmann::json out = FailedRunSilentOn(GetParam().dtcRequest);
    EXPECT_NE(out["error"]["message"].get<std::string>().find("did not answer the DTC request"), std::string::npos)
        << out;
}

// Freeze values the ECU does not send: the DTCs are still listed, every freeze value of
// theirs is null (not the "no record" of a DTC without one), the run names the failed
// request and exits 1, and the log says so in a way a spreadsheet shows and the log's
// reader turns back into values not read.
TEST_P(DTCCommandProductTest, FreezeValuesNotSentAreNotReadAndTheRunFails) {
    const nlohmann::json out = FailedRunSilentOn(GetParam().freezeRequest);
    EXPECT_NE(out["error"]["message"].get<std::string>().find("did not answer the freeze-value (history) request"),
              std::string::npos)
        << out;
    std::vector<std::string> codes;
    for (const auto& dtc : out["dtcs"]) {
        codes.push_back(dtc["code"]);
        EXPECT_FALSE(dtc["freeze"].empty()) << dtc;
        for (const auto& freeze : dtc["freeze"]) EXPECT_TRUE(freeze["value"].is_null()) << freeze;
    }
    EXPECT_EQ(codes, GetParam().codes);

    const std::string log = out["log"].get<std::string>();
    const auto rows = LogRows(log);
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows.back()[4], "Freeze values not read (error code -1)");
    const KvtdiagResult shown =
        RunKvtdiag("--json log show '" + log + "' --install '" + BaseText() + "'", Root() / "stderr.txt");
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_EQ(nlohmann::json::parse(shown.out)["dtcs"], out["dtcs"]);
}

INSTANTIATE_TEST_SUITE_P(Products, DTCCommandProductTest,
                         ::testing::Values(ProductCase{"SL200", "sl200.scenario", {"01", "03", "04"}, "01 42 44",
                                                       "01 42 48"},
                                           ProductCase{"LF400", "lf400.scenario", {"12-3", "41-0", "15-1"},
                                                       "70 05 13", "70 05 15"}),
                         [](const ::testing::TestParamInfo<ProductCase>& test) {
                             return std::string(test.param.product);
                         });

}  // namespace
}  // namespace dtcpagetest
