// kvtdiag on a copy of the sample installation with nothing chosen for it but what a test
// gives: no installation, port or language from the environment unless given, and a host
// profile of the test's own, which the test can write and read.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "kvtdiag/SampleRun.h"
#include "support/TempFolder.h"

namespace kvtdiagtest {

class SettingsRunTest : public SampleRunTest {
protected:
    std::string ProfilePath() const { return (Root() / "host-profile.ini").string(); }
    std::string Profile() const { return TempFolder::Read(ProfilePath()); }
    void WriteProfile(const std::string& text) const { TempFolder::Write(ProfilePath(), text); }

    // kvtdiag arguments with the test's host profile; environment: assignments such as
    // "KVTDIAG_PORT=/dev/pts/3".
    KvtdiagResult Run(const std::string& arguments, const std::string& environment = "") {
        return RunWithProfile(arguments, ProfilePath(), environment);
    }
    KvtdiagResult RunWithProfile(const std::string& arguments, const std::string& profile,
                                 const std::string& environment = "") {
        return RunKvtdiag(arguments + (profile.empty() ? "" : " --profile '" + profile + "'") + " </dev/null",
                          ErrFile(), BareEnvironment() + " " + environment);
    }
    // The document of a run with --json that must succeed.
    nlohmann::json Json(const std::string& arguments, const std::string& environment = "") {
        const KvtdiagResult run = Run("--json " + arguments, environment);
        EXPECT_EQ(run.exitCode, 0) << arguments << "\n" << run.err << run.out;
        return run.exitCode == 0 ? nlohmann::json::parse(run.out) : nlohmann::json::object();
    }
    // --port and --install of the simulator and the test's installation.
    std::string PortAndInstall() {
        return "--port '" + Sim()->DevicePath() + "' --install '" + Install().string() + "'";
    }
};

}  // namespace kvtdiagtest
