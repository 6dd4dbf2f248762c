// kvtdiag run as a technician would on a copy of the sample installation, with the sample
// ECU of a scenario (sample/sim/<name>) behind the simulator's pseudo-terminal: the fixture
// of the tests that hold a promise over every command.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "sim/Scenario.h"
#include "sim/Simulator.h"
#include "support/AnswerWindows.h"
#include "support/KvtdiagRun.h"
#include "support/TempFolder.h"

namespace kvtdiagtest {

class SampleRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy(KVTLL_SAMPLE_DIR, Install(), std::filesystem::copy_options::recursive);
        std::filesystem::create_directories(Config());
    }
    void TearDown() override { m_sim.reset(); }

    const std::filesystem::path& Root() const { return m_folder.path(); }
    std::filesystem::path Install() const { return Root() / "install"; }
    std::filesystem::path Config() const { return Root() / "config"; }
    std::filesystem::path ErrFile() const { return Root() / "stderr.txt"; }

    // The sample ECU of sample/sim/<scenario> behind a new pseudo-terminal.
    void PlugIn(const std::string& scenario) {
        m_sim = std::make_unique<ecusim::Simulator>(
            ecusim::LoadScenario(std::string(KVTLL_SAMPLE_DIR) + "/sim/" + scenario));
        m_sim->Start();
    }
    ecusim::Simulator* Sim() { return m_sim.get(); }

    // What goes before the program on the shell's line: in the installation's folder (paths
    // in a command line are relative to it), with the installation, the port, settings and
    // a host profile of the test's own.
    std::string Environment() const {
        std::string environment = BareEnvironment() + " KVTLL_HOME='" + Install().string() + "'";
        if (m_sim) environment += " KVTDIAG_PORT='" + m_sim->DevicePath() + "'";
        return environment;
    }
    // The same without an installation, port or language from the environment, not even
    // the test's own: the command line and the host profile choose them.
    std::string BareEnvironment() const {
        return "unset KVTLL_HOME KVTDIAG_PORT KVTDIAG_LANG; cd '" + Install().string() + "' && " +
               testsupport::KvtdiagAnswerWindows() + " XDG_CONFIG_HOME='" + Config().string() +
               "' KVTLL_USER_REGISTRY='" + (Config() / "user-settings").string() + "' KVTLL_MACHINE_REGISTRY='" +
               (Config() / "machine-settings").string() + "'";
    }
    // kvtdiag arguments, without a terminal.
    KvtdiagResult Kvtdiag(const std::string& arguments) {
        return RunKvtdiag(arguments + " --profile '" + (Root() / "host-profile.ini").string() + "' </dev/null",
                          ErrFile(), Environment());
    }

private:
    TempFolder m_folder;
    std::unique_ptr<ecusim::Simulator> m_sim;
};

}  // namespace kvtdiagtest
