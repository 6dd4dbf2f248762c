// kvtdiag eqv as a technician runs it: the engine data file offline, the engine read and
// compared with a file, and settings written with confirmation and read back, against
// the simulator's eQV engine on a copy of the sample installation.
#include <gtest/gtest.h>


#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/EqvEngine.h"
#include "sim/Scenario.h"
#include "sim/Simulator.h"
#include "support/AnswerWindows.h"
#include "support/CommTestSupport.h"
#include "support/KvtdiagRun.h"
#include "support/KvtdiagTerminal.h"
#include "support/WaitUntil.h"

extern char** environ;

namespace {

// The sample's engine data file, whose code RMNEV-70196 is the engine the read test expects the
// simulated ECU to report.
const std::string kSampleFile = std::string(KVTLL_SAMPLE_DIR) + "/eQV/RMNEV-70196.bin";

class EqvCommandTest : public ::testing::Test {
protected:
    // Each test works on its own copy of the sample installation, so nothing kvtdiag writes there
    // reaches the shared sample.
    void SetUp() override {
        std::filesystem::copy(KVTLL_SAMPLE_DIR, Install(), std::filesystem::copy_options::recursive);
    }
    std::filesystem::path Install() const { return m_folder.Path() / "install"; }

    // The given faults replace the scenario's own, so a call without arguments runs a fault-free
    // engine. StartEngine must run before Run or RunOnTerminal so the simulator's device path can
    // be passed as the port.
    void StartEngine(const std::vector<ecusim::Fault>& faults = {}) {
        ecusim::Scenario scenario = ecusim::LoadScenario(std::string(KVTLL_SAMPLE_DIR) + "/sim/eqv.scenario");
        scenario.faults = faults;
        m_sim = std::make_unique<ecusim::Simulator>(scenario);
        m_sim->Start();
    }
    // A reference dynamic_cast throws std::bad_cast if the scenario's ECU is not an eQV engine.
    ecusim::EqvEngine& Engine() { return dynamic_cast<ecusim::EqvEngine&>(m_sim->GetEcu()); }

    // kvtdiag with the installation, a profile, the engine's port and no terminal.
    KvtdiagResult Run(const std::string& arguments) {
        // The port is added only when an engine runs, so file commands work offline. Standard
        // input from /dev/null leaves kvtdiag no terminal to ask on.
        std::string line = "--install '" + Install().string() + "' --profile '" + (m_folder.Path() / "profile.ini").string() +
                           "' " + arguments;
        if (m_sim) line += " --port '" + m_sim->DevicePath() + "'";
        return RunKvtdiag(line + " </dev/null", m_folder.Path() / "stderr.txt", testsupport::KvtdiagAnswerWindows());
    }
    // A data file of the sample's with another engine number.
    std::string OtherEngineFile() const {
        // Byte 93 lies in the engine number bytes 92 to 95, so the copy keeps the type but names
        // another engine number. The read test expects comparison code 2 for it.
        std::ifstream in(kSampleFile, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        bytes[93] = 0x35;
        const std::string path = (m_folder.Path() / "other.bin").string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // kvtdiag on a terminal against the engine: answers the confirmation question with
    // answer. The exit code; what the terminal showed in seen.
    int RunOnTerminal(const std::string& arguments, const std::string& answer, std::string& seen) {
        // Takes the same arguments as Run but always adds the engine's port, so it needs
        // StartEngine first.
        return testsupport::RunKvtdiagOnTerminal("--install '" + Install().string() + "' --profile '" +
                                                     (m_folder.Path() / "profile.ini").string() + "' " + arguments +
                                                     " --port '" + m_sim->DevicePath() + "'",
                                                 answer, seen, testsupport::KvtdiagAnswerWindows());
    }
    // Byte 0 of each request is SOH, so byte 1 is the first command character. Write frames start
    // with D; the diagnostic-mode and engine-code requests start with E and C and are not counted.
    std::vector<ecusim::Bytes> Writes() const {
        std::vector<ecusim::Bytes> writes;
        for (const auto& request : m_sim->Requests())
            if (request.size() > 1 && request[1] == 'D') writes.push_back(request);
        return writes;
    }

    commtest::TempBaseFolder m_folder;
    std::unique_ptr<ecusim::Simulator> m_sim;
};

TEST_F(EqvCommandTest, FileShowsTypeNumberAndEngineCode) {
    // The JSON output gives type, number and engine code separately. The relative run below
    // changes into the sample folder first and expects the absolute path back.
    const KvtdiagResult json = Run("--json eqv file '" + kSampleFile + "'");
    ASSERT_EQ(json.exitCode, 0) << json.out << json.err;
    const nlohmann::json out = nlohmann::json::parse(json.out);
    EXPECT_EQ(out["file"]["type"], 2);
    EXPECT_EQ(out["file"]["number"], 70196);
    EXPECT_EQ(out["file"]["engine"], "RMNEV-70196");
    // A path given relative to the folder kvtdiag runs in is shown absolute.
    const KvtdiagResult relative = RunKvtdiag("--json eqv file eQV/RMNEV-70196.bin", m_folder.Path() / "stderr.txt",
                                              "cd '" + std::string(KVTLL_SAMPLE_DIR) + "' &&");
    ASSERT_EQ(relative.exitCode, 0) << relative.err;
    EXPECT_EQ(nlohmann::json::parse(relative.out)["file"]["path"], kSampleFile);
    const KvtdiagResult text = Run("eqv file '" + kSampleFile + "'");
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_NE(text.out.find("RMNEV-70196"), std::string::npos) << text.out;
}

// A 127-byte file and a missing path both exit with 1 and give their reason on standard error.
TEST_F(EqvCommandTest, FileThatIsNoEngineDataFileIsRefusedWithTheReason) {
    const std::string shortFile = (m_folder.Path() / "short.bin").string();
    std::ofstream(shortFile, std::ios::binary) << std::string(127, 'x');
    const KvtdiagResult tooShort = Run("eqv file '" + shortFile + "'");
    EXPECT_EQ(tooShort.exitCode, 1);
    EXPECT_NE(tooShort.err.find("not exactly 128 bytes"), std::string::npos) << tooShort.err;
    const KvtdiagResult missing = Run("eqv file '" + (m_folder.Path() / "none.bin").string() + "'");
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("File not opened"), std::string::npos) << missing.err;
}

// A matching file gives comparison code 0, leaves the engine in diagnostic mode and sends no
// write. A file with another engine number gives exit code 1 and comparison code 2.
TEST_F(EqvCommandTest, ReadIdentifiesTheEngineAndComparesItWithTheFile) {
    StartEngine();
    const KvtdiagResult match = Run("--json eqv read --file '" + kSampleFile + "'");
    ASSERT_EQ(match.exitCode, 0) << match.out << match.err;
    const nlohmann::json out = nlohmann::json::parse(match.out);
    EXPECT_EQ(out["ecu"]["engine"], "RMNEV-70196");
    EXPECT_EQ(out["ecu"]["userId"], 0x1234);
    EXPECT_EQ(out["comparison"]["code"], 0);
    EXPECT_TRUE(Engine().InDiagnosticMode());
    EXPECT_TRUE(Writes().empty());

    const KvtdiagResult differs = Run("--json eqv read --file '" + OtherEngineFile() + "'");
    EXPECT_EQ(differs.exitCode, 1) << differs.out << differs.err;
    EXPECT_EQ(nlohmann::json::parse(differs.out)["comparison"]["code"], 2);
}

// Without --yes and without a terminal, the command exits with 2 and names --yes. The engine
// receives no request at all, not even the diagnostic-mode switch.
TEST_F(EqvCommandTest, WriteNeedsConfirmationBeforeAnythingIsSent) {
    StartEngine();
    const KvtdiagResult run = Run("eqv write governor-mode");
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_NE(run.err.find("--yes"), std::string::npos) << run.err;
    EXPECT_TRUE(m_sim->Requests().empty());
}

// Answering no exits with 1 and sends no write. Answering yes exits with 0, sends exactly one
// write and sets setting 0x8E to 01.
TEST_F(EqvCommandTest, OnATerminalOnlyYesWrites) {
    StartEngine();
    std::string declined;
    EXPECT_EQ(RunOnTerminal("eqv write 8E 01", "no", declined), 1) << declined;
    // The question names what is written to which engine.
    EXPECT_NE(declined.find("Write 8E (8E=01) to the engine RMNEV-70196"), std::string::npos) << declined;
    EXPECT_NE(declined.find("nothing was sent"), std::string::npos) << declined;
    EXPECT_TRUE(Writes().empty());

    std::string confirmed;
    EXPECT_EQ(RunOnTerminal("eqv write 8E 01", "yes", confirmed), 0) << confirmed;
    EXPECT_EQ(Writes().size(), 1u);
    EXPECT_EQ(Engine().Setting(0x8E), 0x01);
}

// Each malformed form must exit with 2. The simulator records no request afterwards, so every one
// of them is refused before anything reaches the engine.
TEST_F(EqvCommandTest, InvalidSettingOrDataIsRefusedBeforeThePortIsUsed) {
    StartEngine();
    for (const char* arguments : {"eqv write 8E --yes", "eqv write 8E 1 --yes", "eqv write 8E 0G --yes",
                                  "eqv write E4 01 --yes", "eqv write 32 04 --yes", "eqv write governor-mode 04 --yes",
                                  "eqv write speed --yes"}) {
        const KvtdiagResult run = Run(arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments << ": " << run.err;
    }
    EXPECT_TRUE(m_sim->Requests().empty());
}

// The file names another engine than the connected one, so the command exits with 1, sends no
// write and leaves setting 0x32 at 0.
TEST_F(EqvCommandTest, WriteOfAnotherEnginesFileWritesNothing) {
    StartEngine();
    const KvtdiagResult run = Run("eqv write governor-mode --yes --file '" + OtherEngineFile() + "'");
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("nothing was written"), std::string::npos) << run.err;
    EXPECT_TRUE(Writes().empty());
    EXPECT_EQ(Engine().Setting(0x32), 0);
}

// Writing the date sends E0 and then E1 and reads each back; both read-back values equal the data
// written and the engine's setting. The lower-case 8e 5a below is accepted and reported upper case
// as 5A.
TEST_F(EqvCommandTest, WrittenSettingsAreReadBack) {
    StartEngine();
    const KvtdiagResult date = Run("--json eqv write date --yes --file '" + kSampleFile + "'");
    ASSERT_EQ(date.exitCode, 0) << date.out << date.err;
    const nlohmann::json written = nlohmann::json::parse(date.out)["written"];
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0]["address"], "E0");
    EXPECT_EQ(written[1]["address"], "E1");
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(written[i]["readBack"], written[i]["data"]);
        // The data field is a hex string, so stoi with base 16 turns, for example, 26 into 0x26
        // for comparison with the engine's setting.
        EXPECT_EQ(std::stoi(written[i]["data"].get<std::string>(), nullptr, 16), Engine().Setting(0xE0 + i));
    }

    const KvtdiagResult other = Run("--json eqv write 8e 5a --yes");
    ASSERT_EQ(other.exitCode, 0) << other.out << other.err;
    const nlohmann::json out = nlohmann::json::parse(other.out);
    EXPECT_EQ(out["written"][0]["data"], "5A");
    EXPECT_TRUE(out["written"][0]["readBack"].is_null());   // outside the engine code answer
    EXPECT_EQ(Engine().Setting(0x8E), 0x5A);
}

// The fault refuses requests beginning SOH, D, B, E, 1, which is the write to E1. E0 has already
// been written by then, so two writes reach the engine, and the error names E1 and the value E0
// was given.
TEST_F(EqvCommandTest, FailedSecondWriteNamesWhatWasWrittenBefore) {
    ecusim::Fault refuseDateLow;
    refuseDateLow.kind = ecusim::FaultKind::Refuse;
    refuseDateLow.match = ecusim::BytePattern("01 44 42 45 31");   // D B E1 ..
    refuseDateLow.count = 0;
    StartEngine({refuseDateLow});
    const KvtdiagResult run = Run("eqv write date --yes");
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("address E1"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("written before it: E0="), std::string::npos) << run.err;
    EXPECT_EQ(Writes().size(), 2u);
}

}  // namespace
