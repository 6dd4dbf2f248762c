// kvtdiag identify run as a technician would, against the in-process simulator on a
// pseudo-terminal: what it prints after a start-up, and the meaning of every failure.
#include <fstream>
#include <functional>

#include <nlohmann/json.hpp>

#include "support/KvtdiagRun.h"
#include "support/StartupTestSupport.h"
#include "support/SimFaults.h"

namespace startuptest {
namespace {

class IdentifyCommandTest : public StartupTest {
public:
    // Removes a file or folder of the installation.
    void Remove(const std::string& relative) const { std::filesystem::remove_all(m_install->Base() / relative); }

protected:
    std::filesystem::path Root() const { return m_install->Base().parent_path(); }
    std::filesystem::path Profile() const { return Root() / "host-profile.ini"; }

    void WriteProfile(const std::string& text) const { std::ofstream(Profile()) << text; }

    // kvtdiag [globalOptions] identify [options] on the simulator's port, the test's
    // installation and profile.
    KvtdiagResult Identify(const std::string& globalOptions = std::string(), const std::string& options = std::string()) {
        return RunKvtdiag(globalOptions + " identify " + options + " --port '" + m_pty.ClientPath() + "' --install '" +
                              BaseText() + "' --profile '" + Profile().string() + "'",
                          Root() / "stderr.txt");
    }
};

TEST_F(IdentifyCommandTest, PrintsProtocolCodesMatchModelAndPaths) {
    PlugIn(Scenario(kCX100, 'C'));

    const KvtdiagResult run = Identify();

    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string base = BaseText();
    for (const std::string& expected :
         {std::string("3 (CAN)"), std::string("category code     21"), std::string("model code        03 4A"),
          std::string("type code         00 07"), std::string("data version      -"),
          std::string("catalogue match   CX100"),
          std::string("model version     1.1"), base + "/CONF/CX100/Operation/CX100.xml", base + "/CONF/CX100/Log/DTC",
          base + "/DeviceDebug.log"})
        EXPECT_NE(run.out.find(expected), std::string::npos) << expected << "\n" << run.out;
    EXPECT_NE(commtest::ReadFile(Profile()).find("ProtocolCode=3"), std::string::npos);
}

TEST_F(IdentifyCommandTest, IdentifiesTheLengthFramedSampleWithItsDataVersion) {
    // The sample's catalogue and LF400 model, and the simulator's LF400 ECU.
    const std::filesystem::path sample(KVTLL_SAMPLE_DIR);
    m_install->WriteFile("ProductList.xml", commtest::ReadFile(sample / "ProductList.xml"));
    for (const char* file : {"LF400.xml", "LF400.USE.xml"})
        m_install->WriteFile(std::string("CONF/LF400/Operation/") + file,
                             commtest::ReadFile(sample / "CONF/LF400/Operation" / file));
    PlugIn(ecusim::LoadScenario((sample / "sim/lf400.scenario").string()));

    const KvtdiagResult run = Identify();

    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const std::string& expected :
         {std::string("2 (length-framed)"), std::string("category code     02"), std::string("model code        40 02"),
          std::string("type code         01 02"), std::string("data version      03"),
          std::string("catalogue match   LF400"), std::string("model version     2.4")})
        EXPECT_NE(run.out.find(expected), std::string::npos) << expected << "\n" << run.out;
    // Asked once, with the request's checksum.
    EXPECT_EQ(CountRequests({0x70, 0x05, 0x71, 0x00, 0x1A}), 1u);
    EXPECT_NE(commtest::ReadFile(Profile()).find("ProtocolCode=2"), std::string::npos);
}

TEST_F(IdentifyCommandTest, JsonNamesTheProductChosenByTheStoredModelName) {
    PlugIn(Scenario(kCX300, 'C'));
    WriteProfile("[InputInfo]\nModel Name=CX310\n");

    const KvtdiagResult run = Identify("--json");

    ASSERT_EQ(run.exitCode, 0) << run.err;
    const nlohmann::json out = nlohmann::json::parse(run.out);
    EXPECT_EQ(out["ok"], true);
    EXPECT_EQ(out["protocol"], 3);
    EXPECT_EQ(out["details"]["device"], "CX310");
    EXPECT_EQ(out["details"]["catalogue match"], "CX300,CX310");
    EXPECT_EQ(out["details"]["model version"], "3.1");
}

// Each failure: what the interface or the installation does, and what kvtdiag says.
struct FailureCase {
    const char* name;
    std::function<void(IdentifyCommandTest&, ecusim::Scenario&)> arrange;
    const char* meaning;
    int errorCode;
};

void PrintTo(const FailureCase& failure, std::ostream* out) { *out << failure.name; }

class IdentifyFailureTest : public IdentifyCommandTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(IdentifyFailureTest, PrintsTheMeaningAndFails) {
    ecusim::Scenario scenario = Scenario(kCX100, 'C');
    GetParam().arrange(*this, scenario);
    PlugIn(scenario);

    const KvtdiagResult run = Identify("--json");

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(GetParam().meaning), std::string::npos) << run.err;
    const nlohmann::json out = nlohmann::json::parse(run.out);
    EXPECT_EQ(out["ok"], false);
    EXPECT_EQ(out["errorCode"], GetParam().errorCode);
}

const FailureCase kFailures[] = {
    {"NoProtocol", [](IdentifyCommandTest&, ecusim::Scenario& s) { s.faults.push_back(testsupport::SilentInquiry()); },
     "no protocol: the interface did not answer the protocol inquiry", 1},
    {"UnservedEcu", [](IdentifyCommandTest&, ecusim::Scenario& s) { s.protocolCode = 'E'; },
     "the interface answered 'E'", 1},
    {"IdentificationFailed",
     [](IdentifyCommandTest&, ecusim::Scenario& s) { s.faults.push_back(testsupport::SilentOn(kDeviceCodeRequest)); },
     "identification failed: the ECU did not answer the identification request (error code 2)", 2},
    {"NotInCatalogue", [](IdentifyCommandTest&, ecusim::Scenario& s) { s.identification = kUnknownEcu; },
     "not in the catalogue", 3},
    {"ModelFolderMissing", [](IdentifyCommandTest& t, ecusim::Scenario&) { t.Remove("CONF/CX100"); },
     "model folder missing", 4},
    {"ModelFileMissing",
     [](IdentifyCommandTest& t, ecusim::Scenario&) { t.Remove("CONF/CX100/Operation/CX100.xml"); },
     "model definition missing", 5},
};

INSTANTIATE_TEST_SUITE_P(Failures, IdentifyFailureTest, ::testing::ValuesIn(kFailures),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(IdentifyCommandTest, UnknownStoredModelNameAsksForOneOfTheCatalogueNames) {
    PlugIn(Scenario(kCX300, 'C'));
    WriteProfile("[InputInfo]\nModel Name=CX3\n");

    const KvtdiagResult run = Identify();

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("sells this ECU as CX300,CX310"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(Profile().string()), std::string::npos) << run.err;
}

// --model: no inquiry; the name alone chooses protocol, model file and category.
TEST_F(IdentifyCommandTest, ModelChosenByName) {
    PlugIn(Scenario(kCX100, 'C'));
    m_install->WriteFile("CONF/PZ400/Operation/Model.xml", ModelFile("6.0"));

    const KvtdiagResult run = Identify("", "--model ' PZ400 '");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("3 (CAN)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("model version     6.0"), std::string::npos) << run.out;
    EXPECT_EQ(CountRequests(kInquiry), 0u);

    const KvtdiagResult missing = Identify("", "--model QR310");
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("model folder missing: " + BaseText() + "/CONF/QR310 (error code 4)"),
              std::string::npos)
        << missing.err;

    const KvtdiagResult unknown = Identify("", "--model qr310");
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_NE(unknown.err.find("no model \"qr310\" can be chosen by name"), std::string::npos) << unknown.err;
}

}  // namespace
}  // namespace startuptest
