// kvtdiag run against the simulator as a technician would: the DTC page tests' start-up
// fixture, with the program pointed at the simulator's port, the test's installation and
// host profile.
#pragma once

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "pages/DTCPageSupport.h"
#include "support/KvtdiagRun.h"

namespace dtcpagetest {

class PageCommandTest : public DTCPageTest {
protected:
    std::filesystem::path Root() const { return m_install->Base().parent_path(); }

    // kvtdiag <arguments> on the simulator's port, the test's installation and profile.
    KvtdiagResult Run(const std::string& arguments) {
        return RunKvtdiag(arguments + " --port '" + m_pty.ClientPath() + "' --install '" + BaseText() +
                              "' --profile '" + (Root() / "host-profile.ini").string() + "'",
                          Root() / "stderr.txt", KvtdiagEnvironment());
    }
    // The JSON document of a run that must succeed.
    nlohmann::json Json(const std::string& arguments) {
        const KvtdiagResult run = Run("--json " + arguments);
        EXPECT_EQ(run.exitCode, 0) << run.err << run.out;
        return run.exitCode == 0 ? nlohmann::json::parse(run.out) : nlohmann::json::object();
    }
    // The shell command line that runs kvtdiag in the background (support/BackgroundRun.h)
    // with its stdout in out.txt and its stderr in err.txt (or left to the caller) in Root().
    std::string KvtdiagInBackground(const std::string& prefix, const std::string& arguments,
                                    bool keepStderr = false) const {
        return prefix + " exec '" + std::string(KVTDIAG_PATH) + "' " + arguments + " >'" +
               (Root() / "out.txt").string() + "'" + (keepStderr ? "" : " 2>'" + (Root() / "err.txt").string() + "'");
    }
    // kvtdiag --json log show of a log, with the test's installation.
    KvtdiagResult ShowLog(const std::string& log) {
        return RunKvtdiag("--json log show '" + log + "' --install '" + BaseText() + "'", Root() / "stderr.txt");
    }
};

}  // namespace dtcpagetest
