// kvtdiag's data-list commands as a technician runs them, against the in-process
// simulator on a pseudo-terminal with the sample installation's catalogue and models.
#pragma once

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "pages/DataListPageSupport.h"
#include "support/KvtdiagDocument.h"
#include "support/KvtdiagRun.h"
#include "support/SimFaults.h"

namespace datalisttest {

// Fixture that runs kvtdiag as a child process against the simulator's pseudo-terminal, keeping
// the host profile and captured standard error in the folder above the installation base.
class DataListCommandTest : public DataListPageTest {
protected:
    std::filesystem::path Root() const { return m_install->Base().parent_path(); }
    // The paths are single-quoted so each reaches the command line as one argument; they are
    // appended after the command's own arguments.
    std::string Options() const {
        return " --port '" + m_pty.ClientPath() + "' --install '" + BaseText() + "' --profile '" +
               (Root() / "host-profile.ini").string() + "'";
    }
    KvtdiagResult Run(const std::string& arguments) {
        return RunKvtdiag(arguments + Options(), Root() / "stderr.txt", KvtdiagEnvironment());
    }
    // On a nonzero exit the test fails and an empty object is returned, so later lookups find
    // nothing instead of parsing failed output.
    nlohmann::json Json(const std::string& arguments) {
        const KvtdiagResult run = Run("--json " + arguments);
        EXPECT_EQ(run.exitCode, 0) << run.err << run.out;
        return run.exitCode == 0 ? testsupport::RunDocument(run.out) : nlohmann::json::object();
    }
    // Reads a log back with only the installation given: no port, profile or environment, so no
    // ECU is involved.
    nlohmann::json Show(const std::string& log) {
        const KvtdiagResult run =
            RunKvtdiag("--json log show '" + log + "' --install '" + BaseText() + "'", Root() / "stderr.txt");
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return run.exitCode == 0 ? nlohmann::json::parse(run.out) : nlohmann::json::object();
    }
    void PlugInSample(const char* product, const char* scenario) {
        InstallSample(product);
        PlugIn(SampleScenario(scenario));
    }
    // The SL200, refusing every request for block P20 (its software version).
    void PlugInSL200RefusingBlockP20() {
        InstallSample("SL200");
        ecusim::Scenario scenario = SampleScenario("sl200.scenario");
        // Requests matching this pattern are refused, so every read of that block fails.
        scenario.faults.push_back(testsupport::RefuseOn(ecusim::BytePattern("01 43 50 32 30")));
        PlugIn(scenario);
    }
};

// One expected row as the JSON output lays it out.
inline nlohmann::json Value(const char* key, const char* name, const nlohmann::json& value, const char* unit) {
    return {{"key", key}, {"name", name}, {"value", value}, {"unit", unit}};
}

}  // namespace datalisttest
