// kvtdiag identify run as a technician would, against the in-process simulator on a
// pseudo-terminal: what it prints after a start-up, and the meaning of every failure.
#include <cctype>
#include <fstream>
#include <functional>

#include <nlohmann/json.hpp>

#include "support/KvtdiagRun.h"
#include "support/StartupTestSupport.h"
#include "support/SimFaults.h"

namespace startuptest {
namespace {

// The fixture runs kvtdiag identify against the simulator's pseudo-terminal, using the test's own
// installation and a host profile beside it. The helpers build the whole command line, so each
// test changes only the part it is about.
class IdentifyCommandTest : public StartupTest {
public:
    // Removes a file or folder of the installation.
    void Remove(const std::string& relative) const { std::filesystem::remove_all(m_install->Base() / relative); }
    // The host profile keeps the protocol of an earlier start-up.
    void StoreProtocolInProfile(int nProtocol) const {
        // WriteProfile replaces the whole file, so earlier entries are lost. The failure cases use
        // this to make kvtdiag try protocol 3 or 2 first.
        WriteProfile("[DeviceInfo]\nProtocolCode=" + std::to_string(nProtocol) + "\n");
    }

protected:
    // The profile and the stderr capture sit in the parent of the installation folder. Removing a
    // part of the installation with Remove therefore never touches them.
    std::filesystem::path Root() const { return m_install->Base().parent_path(); }
    std::filesystem::path Profile() const { return Root() / "host-profile.ini"; }

    // The temporary stream is flushed and closed at the end of the statement, so the text is on
    // disk before kvtdiag starts.
    void WriteProfile(const std::string& text) const { std::ofstream(Profile()) << text; }

    // kvtdiag [globalOptions] identify [options] on the simulator's port, the test's
    // installation and profile.
    KvtdiagResult Identify(const std::string& globalOptions = std::string(), const std::string& options = std::string()) {
        // KvtdiagEnvironment() gives the default environment assignments. Tests that need other
        // values pass their own to IdentifyWith instead.
        return IdentifyWith(KvtdiagEnvironment(), globalOptions, options);
    }
    // The same with these environment assignments.
    KvtdiagResult IdentifyWith(const std::string& environment, const std::string& globalOptions,
                               const std::string& options = std::string()) {
        // Port, installation and profile are always appended after the caller's options, so no
        // test's options can leave them out. Standard error goes to a file beside the
        // installation.
        return RunKvtdiag(globalOptions + " identify " + options + " --port '" + m_pty.ClientPath() + "' --install '" +
                              BaseText() + "' --profile '" + Profile().string() + "'",
                          Root() / "stderr.txt", environment);
    }

    // The sample's catalogue and LF400 model; the simulator's LF400 ECU, as the scenario
    // to plug in.
    ecusim::Scenario InstallLengthFramedSample() {
        // KVTLL_SAMPLE_DIR names the sample installation. Only its product list and the two LF400
        // operation files are copied over the test's installation.
        const std::filesystem::path sample(KVTLL_SAMPLE_DIR);
        m_install->WriteFile("ProductList.xml", commtest::ReadFile(sample / "ProductList.xml"));
        for (const char* file : {"LF400.xml", "LF400.USE.xml"})
            m_install->WriteFile(std::string("CONF/LF400/Operation/") + file,
                                 commtest::ReadFile(sample / "CONF/LF400/Operation" / file));
        // The scenario is returned without being plugged in, so a caller can add faults first, as
        // the answer-window test does.
        return ecusim::LoadScenario((sample / "sim/lf400.scenario").string());
    }

    // The JSON document of a run that must succeed.
    nlohmann::json IdentifyJson(const std::string& options = std::string()) {
        const KvtdiagResult run = Identify("--json", options);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        // On a failed run the expectation above reports stderr. An empty object is then returned,
        // so the caller's lookups compare against null instead of parse throwing on output that is
        // not JSON.
        return run.exitCode == 0 ? nlohmann::json::parse(run.out) : nlohmann::json::object();
    }
};

TEST_F(IdentifyCommandTest, ReportsProtocolCodesMatchModelAndPaths) {
    // The simulator answers the protocol inquiry with 'C', which the report gives as protocol 3.
    // It then identifies itself with the CX100 codes.
    PlugIn(Scenario(kCX100, 'C'));

    const nlohmann::json out = IdentifyJson();

    const std::string base = BaseText();
    EXPECT_EQ(out["ok"], true);
    EXPECT_EQ(out["port"]["device"], m_pty.ClientPath());
    EXPECT_EQ(out["port"]["source"], "--port");
    EXPECT_EQ(out["protocol"], 3);
    EXPECT_EQ(out["identified"], true);
    EXPECT_EQ(out["categoryCode"], "21");
    EXPECT_EQ(out["codes"]["modelCodeUpper"], "03");
    EXPECT_EQ(out["codes"]["modelCodeLower"], "4A");
    EXPECT_EQ(out["codes"]["typeCodeLower"], "07");
    EXPECT_EQ(out["codes"]["dataVersion"], nullptr);   // CAN reports none
    EXPECT_EQ(out["catalogueMatch"], nlohmann::json{"CX100"});
    EXPECT_EQ(out["product"], "CX100");
    EXPECT_EQ(out["modelVersion"], "1.1");
    EXPECT_EQ(out["pagesOffered"], 1);
    EXPECT_EQ(out["modelDefinition"], base + "/CONF/CX100/Operation/CX100.xml");
    EXPECT_EQ(out["dtcLog"], base + "/CONF/CX100/Log/DTC");
    EXPECT_EQ(out["debugLog"], base + "/DeviceDebug.log");
    // Only a successful identification writes its protocol into the host profile. This is the
    // entry StoreProtocolInProfile imitates.
    EXPECT_NE(commtest::ReadFile(Profile()).find("ProtocolCode=3"), std::string::npos);
}

TEST_F(IdentifyCommandTest, TableNamesThePortAndWhereItCameFrom) {
    PlugIn(Scenario(kCX100, 'C'));
    const KvtdiagResult run = Identify();
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find(m_pty.ClientPath() + " (from --port)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("CX100"), std::string::npos) << run.out;
}

// Without --port: KVTDIAG_PORT, then the host profile's "Port"; the report says which.
TEST_F(IdentifyCommandTest, PortFromTheEnvironmentOrTheProfile) {
    PlugIn(Scenario(kCX100, 'C'));
    // The common line has no --port, so the port must come from the environment or from the
    // profile.
    const std::string common = "--json identify --install '" + BaseText() + "' --profile '" + Profile().string() + "'";

    const KvtdiagResult fromEnvironment =
        RunKvtdiag(common, Root() / "stderr.txt", KvtdiagEnvironment() + " KVTDIAG_PORT='" + m_pty.ClientPath() + "'");
    ASSERT_EQ(fromEnvironment.exitCode, 0) << fromEnvironment.err;
    EXPECT_EQ(nlohmann::json::parse(fromEnvironment.out)["port"]["source"], "KVTDIAG_PORT");

    // `env -u` removes KVTDIAG_PORT after the default assignments. That leaves the profile's Port
    // entry as the only source.
    WriteProfile("[DeviceInfo]\nPort=" + m_pty.ClientPath() + "\n");
    const KvtdiagResult fromProfile =
        RunKvtdiag(common, Root() / "stderr.txt", KvtdiagEnvironment() + " env -u KVTDIAG_PORT");
    ASSERT_EQ(fromProfile.exitCode, 0) << fromProfile.err;
    EXPECT_EQ(nlohmann::json::parse(fromProfile.out)["port"]["source"], "host profile " + Profile().string());
}

TEST_F(IdentifyCommandTest, IdentifiesTheLengthFramedSampleWithItsDataVersion) {
    // The length-framed sample answers as protocol 2 and, unlike CAN, reports a data version.
    PlugIn(InstallLengthFramedSample());

    const nlohmann::json out = IdentifyJson();

    EXPECT_EQ(out["protocol"], 2);
    EXPECT_EQ(out["categoryCode"], "02");
    EXPECT_EQ(out["codes"]["modelCodeUpper"], "40");
    EXPECT_EQ(out["codes"]["modelCodeLower"], "02");
    EXPECT_EQ(out["codes"]["typeCodeUpper"], "01");
    EXPECT_EQ(out["codes"]["typeCodeLower"], "02");
    EXPECT_EQ(out["codes"]["dataVersion"], "03");
    EXPECT_EQ(out["catalogueMatch"], nlohmann::json{"LF400"});
    EXPECT_EQ(out["modelVersion"], "2.4");
    // Asked once, with the request's checksum.
    EXPECT_EQ(CountRequests({0x70, 0x05, 0x71, 0x00, 0x1A}), 1u);
    EXPECT_NE(commtest::ReadFile(Profile()).find("ProtocolCode=2"), std::string::npos);
}

// KVTDIAG_ANSWER_WINDOW gives a slow interface time: an identification answer 400 ms late
// still comes within the first attempt (the library's own header window is 1 ms).
TEST_F(IdentifyCommandTest, AnswerWindowFromTheEnvironmentWaitsForALateAnswer) {
    ecusim::Scenario scenario = InstallLengthFramedSample();
    ecusim::Fault late;
    late.kind = ecusim::FaultKind::Late;
    // The fault matches requests that begin with these bytes, which are the start of the
    // identification request counted below.
    late.match = ecusim::BytePattern("70 05 71");
    late.delayMs = 400;
    scenario.faults.push_back(late);
    PlugIn(scenario);

    // KvtdiagAnswerWindows() supplies the environment assignment that sets the longer answer
    // window.
    const KvtdiagResult run = IdentifyWith(testsupport::KvtdiagAnswerWindows(), "--json");

    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(nlohmann::json::parse(run.out)["catalogueMatch"], nlohmann::json{"LF400"});
    // A single request shows the 400 ms late answer was taken within the first attempt rather than
    // after a retry.
    EXPECT_EQ(CountRequests({0x70, 0x05, 0x71, 0x00, 0x1A}), 1u);
}

// Each parameter is a value of KVTDIAG_ANSWER_WINDOW that must be refused.
class AnswerWindowValueTest : public IdentifyCommandTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(AnswerWindowValueTest, IsRefusedAsABadCommandLine) {
    PlugIn(Scenario(kCX100, 'C'));
    // The single quotes keep an empty parameter as an empty assignment rather than leaving the
    // variable out.
    const KvtdiagResult run = IdentifyWith(std::string("KVTDIAG_ANSWER_WINDOW='") + GetParam() + "'", "");
    // Exit code 2 marks a bad command line, as it does for an unknown product name below.
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find(std::string("KVTDIAG_ANSWER_WINDOW is '") + GetParam() +
                           "': give milliseconds from 1 to 60000"),
              std::string::npos)
        << run.err;
    // The value is refused before the port is used: the simulator saw no request at all.
    EXPECT_TRUE(m_sim->Requests().empty());
}

// The values cover empty, both ends just outside 1 to 60000, a unit suffix, a sign and a word.
INSTANTIATE_TEST_SUITE_P(Values, AnswerWindowValueTest, ::testing::Values("", "0", "60001", "250ms", "-5", "fast"),
                         [](const auto& test) {
                             const std::string value = test.param;
                             // Test names may hold only letters, digits and underscores, so the
                             // empty value gets a name of its own. Every other character becomes
                             // '_': "-5" gives Value__5, and "250ms" gives Value_250ms.
                             if (value.empty()) return std::string("Empty");
                             std::string name;
                             for (char c : value) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return "Value_" + name;
                         });

TEST_F(IdentifyCommandTest, JsonNamesTheProductChosenByTheStoredModelName) {
    PlugIn(Scenario(kCX300, 'C'));
    // The ECU identified as CX300 matches both CX300 and CX310 in the catalogue. The model name
    // stored in the profile picks CX310.
    WriteProfile("[InputInfo]\nModel Name=CX310\n");

    const nlohmann::json out = IdentifyJson();

    EXPECT_EQ(out["protocol"], 3);
    EXPECT_EQ(out["product"], "CX310");
    EXPECT_EQ(out["catalogueMatch"], (nlohmann::json{"CX300", "CX310"}));
    EXPECT_EQ(out["modelVersion"], "3.1");
}

// Each failure: what the interface or the installation does, and what kvtdiag says.
struct FailureCase {
    // The name is used both for the generated test name and by PrintTo.
    const char* name;
    // Runs before PlugIn. It may change the scenario or the installation and profile through the
    // fixture.
    std::function<void(IdentifyCommandTest&, ecusim::Scenario&)> arrange;
    // This text must appear both on stderr and in the JSON error message.
    const char* meaning;
    // The code expected in the JSON document's error.code.
    int errorCode;
};

// gtest calls this overload, so a failing case is shown by its name instead of the struct's bytes.
void PrintTo(const FailureCase& failure, std::ostream* out) { *out << failure.name; }

class IdentifyFailureTest : public IdentifyCommandTest, public ::testing::WithParamInterface<FailureCase> {};

// A start-up that fails leaves the host profile as it was: the protocol it stores is only
// ever one an ECU was identified with.
TEST_P(IdentifyFailureTest, PrintsTheMeaningAndFails) {
    ecusim::Scenario scenario = Scenario(kCX100, 'C');
    GetParam().arrange(*this, scenario);
    PlugIn(scenario);
    // When the simulator leaves requests unanswered or answers with a protocol other than 'C', the
    // run keeps the library's windows and uses kSilentCANTimeouts.
    if (testsupport::LeavesRequestsUnanswered(scenario) || scenario.protocolCode != 'C') {
        KeepLibraryWindows();
        UseCANTimeouts(kSilentCANTimeouts);
    }
    // A missing profile counts as an empty string, so a case that starts without a profile also
    // checks that none was created.
    const std::string profileBefore = std::filesystem::exists(Profile()) ? commtest::ReadFile(Profile()) : "";

    const KvtdiagResult run = Identify("--json");

    // Every case exits with 1; only the JSON error code tells the cases apart.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(GetParam().meaning), std::string::npos) << run.err;
    const nlohmann::json out = nlohmann::json::parse(run.out);
    EXPECT_EQ(out["ok"], false);
    EXPECT_EQ(out["error"]["code"], GetParam().errorCode);
    EXPECT_NE(out["error"]["message"].get<std::string>().find(GetParam().meaning), std::string::npos) << run.out;
    EXPECT_EQ(std::filesystem::exists(Profile()) ? commtest::ReadFile(Profile()) : "", profileBefore);
}

// In this table, a stored protocol turns the code of NoInterface and of EqvEngine from 1 to 2.
const FailureCase kFailures[] = {
    {"NoInterface",
     [](IdentifyCommandTest&, ecusim::Scenario& s) { s.faults.push_back(testsupport::SilentInquiry()); },
     "no interface answered on /dev/pts/", 1},
    // The protocol of an earlier start-up is tried, and no ECU answers it either: still no
    // interface, not an ECU that did not answer.
    {"NoInterfaceWithStoredProtocol",
     [](IdentifyCommandTest& t, ecusim::Scenario& s) {
         t.StoreProtocolInProfile(3);
         s.faults.push_back(testsupport::SilentInquiry());
         // The device-code request is silenced as well, so the identification tried with the
         // stored protocol 3 also goes unanswered.
         s.faults.push_back(testsupport::SilentOn(kDeviceCodeRequest));
     },
     "the protocol inquiry went unanswered 5 times, and no ECU answered the identification of protocol 3 (CAN) that "
     "the host profile stores from an earlier start-up",
     2},
    {"EqvEngine", [](IdentifyCommandTest&, ecusim::Scenario& s) { s.protocolCode = 'Q'; },
     "answered 'Q': this is an eQV engine: use kvtdiag eqv", 1},
    {"EqvEngineWithStoredProtocol",
     [](IdentifyCommandTest& t, ecusim::Scenario& s) {
         // The stored protocol differs from what the interface answers; kvtdiag still reports the
         // eQV engine.
         t.StoreProtocolInProfile(2);
         s.protocolCode = 'Q';
     },
     "answered 'Q': this is an eQV engine: use kvtdiag eqv", 2},
    {"UnknownProtocolCode", [](IdentifyCommandTest&, ecusim::Scenario& s) { s.protocolCode = 'X'; },
     "answered the protocol inquiry with the code 'X' (0x58), a protocol kvtdiag does not serve", 1},
    {"UnservedEcu", [](IdentifyCommandTest&, ecusim::Scenario& s) { s.protocolCode = 'E'; },
     "the interface answered 'E'", 1},
    {"IdentificationFailed",
     [](IdentifyCommandTest&, ecusim::Scenario& s) { s.faults.push_back(testsupport::SilentOn(kDeviceCodeRequest)); },
     "identification failed: the ECU behind the interface on /dev/pts/", 2},
    {"NotInCatalogue", [](IdentifyCommandTest&, ecusim::Scenario& s) { s.identification = kUnknownEcu; },
     "not in the catalogue", 3},
    {"ModelFolderMissing", [](IdentifyCommandTest& t, ecusim::Scenario&) { t.Remove("CONF/CX100"); },
     "model folder missing", 4},
    {"ModelFileMissing",
     [](IdentifyCommandTest& t, ecusim::Scenario&) { t.Remove("CONF/CX100/Operation/CX100.xml"); },
     "model definition missing", 5},
};

// Each case name is a valid test name as it stands.
INSTANTIATE_TEST_SUITE_P(Failures, IdentifyFailureTest, ::testing::ValuesIn(kFailures),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(IdentifyCommandTest, UnknownStoredModelNameAsksForOneOfTheCatalogueNames) {
    PlugIn(Scenario(kCX300, 'C'));
    // "CX3" matches none of the catalogue names for this ECU. The message lists them and names the
    // profile that holds the wrong name.
    WriteProfile("[InputInfo]\nModel Name=CX3\n");

    const KvtdiagResult run = Identify();

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("sells this ECU as CX300,CX310"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(Profile().string()), std::string::npos) << run.err;
}

// --model: no inquiry; the product list's entry of the name chooses protocol, model file and
// category. The name matches in any letter case; one the list does not hold is a bad
// command line that names the nearest product.
TEST_F(IdentifyCommandTest, ProductChosenByName) {
    PlugIn(Scenario(kCX100, 'C'));

    // The spaces and the lower case check that the name is trimmed and matched in any letter case.
    // Without an inquiry, identified is false and codes is null.
    const nlohmann::json out = IdentifyJson("--model ' cx310 '");
    EXPECT_EQ(out["protocol"], 3);
    EXPECT_EQ(out["identified"], false);
    EXPECT_EQ(out["codes"], nullptr);
    EXPECT_EQ(out["product"], "CX310");
    EXPECT_EQ(out["categoryCode"], "22");
    EXPECT_EQ(out["modelVersion"], "3.1");
    EXPECT_EQ(out["modelDefinition"], BaseText() + "/CONF/CX310/Operation/Model.xml");
    EXPECT_EQ(CountRequests(kInquiry), 0u);

    // CX300 is in the product list but its folder is not installed. That gives error code 4 with
    // exit 1, whereas an unknown name is a bad command line with exit 2.
    const KvtdiagResult missing = Identify("", "--model CX300");
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("model folder missing: " + BaseText() + "/CONF/CX300 (the product is not installed) (error code 4)"),
              std::string::npos)
        << missing.err;

    const KvtdiagResult unknown = Identify("", "--model CX1000");
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_NE(unknown.err.find("no product \"CX1000\" in the product list " + BaseText() +
                               "/ProductList.xml (did you mean 'CX100'?)"),
              std::string::npos)
        << unknown.err;
    // Neither failing run sent the inquiry.
    EXPECT_EQ(CountRequests(kInquiry), 0u);
}

}  // namespace
}  // namespace startuptest
