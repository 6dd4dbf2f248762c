// What kvtdiag says when a technician's run goes wrong: each case sets up one fault (of
// the port, the installation, the interface, the command line or the output) and checks
// that the message names its real cause, that the exit code is right, and that the JSON
// document says the same. The interface is the in-process simulator on a pseudo-terminal.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include <nlohmann/json.hpp>

#include "support/BackgroundRun.h"
#include "support/KvtdiagRun.h"
#include "support/SimFaults.h"
#include "support/StartupTestSupport.h"
#include "support/WaitUntil.h"
#include "platform/SerialPort.h"

namespace startuptest {
namespace {

class KvtdiagFailureTest;

// One fault and what kvtdiag must say about it.
struct FailureCase {
    const char* name;
    // Sets up the fault; returns the command line (after the program name). The default
    // line is Identify() of the fixture.
    std::function<std::string(KvtdiagFailureTest&, ecusim::Scenario&)> arrange;
    const char* message;   // a part of the message that names the cause
    int exitCode;
    bool inquirySent = false;   // whether the fault may only show after the inquiry
};

void PrintTo(const FailureCase& failure, std::ostream* out) { *out << failure.name; }

class KvtdiagFailureTest : public StartupTest, public ::testing::WithParamInterface<FailureCase> {
public:
    std::filesystem::path Root() const { return m_install->Base().parent_path(); }
    std::string Profile() const { return (Root() / "host-profile.ini").string(); }
    std::string Port() const { return m_pty.ClientPath(); }

    // identify on the test's installation and profile, with this port option.
    std::string Identify(const std::string& portOption) const {
        return "identify " + portOption + " --install '" + BaseText() + "' --profile '" + Profile() + "'";
    }
    std::string Identify() const { return Identify("--port '" + Port() + "'"); }

    using StartupTest::BaseText;
    void Write(const std::string& relative, const std::string& text) const { m_install->WriteFile(relative, text); }
    void Remove(const std::string& relative) const { std::filesystem::remove(m_install->Base() / relative); }
    void MakeFolder(const std::string& relative) const { m_install->MakeFolder(relative); }

    // Held like another kvtdiag run holds them, until the test ends.
    void HoldPort() { m_heldPort = CSerialPort::Open(CString::FromUtf8(Port())); }
    void HoldDebugLog() {
        m_heldLog = ::open((m_install->Base() / "DeviceDebug.log").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_EQ(flock(m_heldLog, LOCK_EX | LOCK_NB), 0);
    }

    std::string prefix;       // before the program on the shell's line
    std::string skipReason;   // the case cannot be set up here

protected:
    void TearDown() override {
        m_heldPort.reset();
        if (m_heldLog >= 0) ::close(m_heldLog);
        StartupTest::TearDown();
    }

private:
    std::unique_ptr<CSerialPort> m_heldPort;
    int m_heldLog = -1;
};

TEST_P(KvtdiagFailureTest, NamesTheCauseWithItsExitCode) {
    const FailureCase& c = GetParam();
    ecusim::Scenario scenario = Scenario(kCX100, 'C');
    const std::string arguments = c.arrange(*this, scenario);
    if (!skipReason.empty()) GTEST_SKIP() << skipReason;
    PlugIn(scenario);

    const KvtdiagResult text = RunKvtdiag(arguments, Root() / "stderr.txt", prefix);
    EXPECT_EQ(text.exitCode, c.exitCode) << text.err;
    EXPECT_NE(text.err.find(c.message), std::string::npos) << text.err;
    if (!c.inquirySent) {
        EXPECT_EQ(CountRequests(kInquiry), 0u) << "the fault is found before the line is used";
    }

    PlugIn(scenario);   // a fresh interface for the second run
    const KvtdiagResult json = RunKvtdiag("--json " + arguments, Root() / "stderr.txt", prefix);
    EXPECT_EQ(json.exitCode, c.exitCode) << json.err;
    const nlohmann::json out = nlohmann::json::parse(json.out);
    EXPECT_EQ(out["ok"], false);
    EXPECT_NE(out["error"]["message"].get<std::string>().find(c.message), std::string::npos) << json.out;
}

const FailureCase kFailures[] = {
    // The port: checked before anything is sent.
    {"PortMissing", [](KvtdiagFailureTest& t, auto&) { return t.Identify("--port /dev/kvtll-no-such-port"); },
     "no such device: /dev/kvtll-no-such-port", 1},
    {"PortNameWithoutDevice", [](KvtdiagFailureTest& t, auto&) { return t.Identify("--port COM99"); },
     "no such device: /dev/ttyS98 (COM99)", 1},
    {"PortIsAFile",
     [](KvtdiagFailureTest& t, auto&) {
         t.Write("port.txt", "");
         return t.Identify("--port '" + t.BaseText() + "/port.txt'");
     },
     "is a file, not a serial device", 1},
    {"PortIsAFolder", [](KvtdiagFailureTest& t, auto&) { return t.Identify("--port '" + t.BaseText() + "'"); },
     "is a folder", 1},
    {"PortInUse",
     [](KvtdiagFailureTest& t, auto&) {
         t.HoldPort();
         return t.Identify();
     },
     "in use: another program", 1},
    {"PortWithoutPermission",
     [](KvtdiagFailureTest& t, auto&) {
         // Root opens anything: the run goes as an unprivileged user then.
         if (geteuid() == 0) {
             if (::access("/usr/bin/setpriv", X_OK) != 0) t.skipReason = "needs setpriv to run unprivileged";
             t.prefix = "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups";
             // That user may read the test's installation, not more.
             std::filesystem::permissions(t.Root(), std::filesystem::perms(0755));
         }
         ::chmod(t.Port().c_str(), 0);
         return t.Identify();
     },
     "permission denied on /dev/pts/", 1},
    {"NoPortGiven", [](KvtdiagFailureTest& t, auto&) { return t.Identify(""); }, "no port given", 2},
    {"EmptyPort", [](KvtdiagFailureTest& t, auto&) { return t.Identify("--port ''"); }, "is empty", 2},
    // The installation: checked before the line is used, or after the model was read.
    {"ProductListMissing",
     [](KvtdiagFailureTest& t, auto&) {
         t.Remove("ProductList.xml");
         return t.Identify();
     },
     "ProductList.xml is missing", 1},
    {"ProductListIsAFolder",
     [](KvtdiagFailureTest& t, auto&) {
         t.Remove("ProductList.xml");
         t.MakeFolder("ProductList.xml");
         return t.Identify();
     },
     "ProductList.xml is a folder, not a file", 1},
    {"ProductListMalformed",
     [](KvtdiagFailureTest& t, auto&) {
         t.Write("ProductList.xml", std::string(kProductList).substr(0, 200));
         return t.Identify();
     },
     "ProductList.xml is not well-formed XML: line 4, column ", 1},
    {"ModelDefinitionTruncated",
     [](KvtdiagFailureTest& t, auto&) {
         t.Write("CONF/CX100/Operation/CX100.xml", ModelFile("1.1").substr(0, 70));
         return t.Identify();
     },
     "CX100.xml is not well-formed XML: line 3, column ", 1, true},
    {"ModelDefinitionWithWrongRoot",
     [](KvtdiagFailureTest& t, auto&) {
         t.Write("CONF/CX100/Operation/CX100.xml", kProductList);
         return t.Identify();
     },
     "CX100.xml holds no model definition: nothing under its root element <ProductList>", 1, true},
    {"InstallationInUse",
     [](KvtdiagFailureTest& t, auto&) {
         t.HoldDebugLog();
         return t.Identify();
     },
     "is in use by another kvtdiag run", 1},
    // The interface (gone while kvtdiag waits: see InterfaceGoneIsReportedAtOnce).
    {"NoAnswerNamesThePort",
     [](KvtdiagFailureTest& t, ecusim::Scenario& s) {
         s.faults.push_back(testsupport::SilentInquiry());
         return t.Identify();
     },
     "no interface answered on /dev/pts/", 1, true},
    // The command line.
    {"CommandTypo", [](KvtdiagFailureTest&, auto&) { return std::string("identfy"); },
     "unknown command 'identfy' (did you mean 'identify'?)", 2},
    {"SubcommandTypo", [](KvtdiagFailureTest&, auto&) { return std::string("model shwo"); },
     "unknown command 'model shwo' (did you mean 'show'?)", 2},
    {"CommandWithoutItsCommand", [](KvtdiagFailureTest&, auto&) { return std::string("model"); },
     "'model' needs a command: show", 2},
    {"OptionTypo", [](KvtdiagFailureTest& t, auto&) { return t.Identify() + " --profle x"; },
     "unknown option '--profle' (did you mean '--profile'?)", 2},
    {"ProductNotInTheList", [](KvtdiagFailureTest& t, auto&) { return t.Identify() + " --model CX10"; },
     "no product \"CX10\" in the product list", 2},
    {"ProtocolOutOfRange", [](KvtdiagFailureTest& t, auto&) {
         return "model show CX100 --protocol 5 --install '" + t.BaseText() + "'";
     },
     "--protocol", 2},
    {"CategoryNotANumber", [](KvtdiagFailureTest& t, auto&) {
         return "paths --product CX100 --category abc --install '" + t.BaseText() + "'";
     },
     "--category", 2},
    {"InstallationFolderMissing",
     [](KvtdiagFailureTest& t, auto&) { return "products --install '" + t.BaseText() + "/none'"; },
     "/none (--install) does not exist", 1},
};

INSTANTIATE_TEST_SUITE_P(Cases, KvtdiagFailureTest, ::testing::ValuesIn(kFailures),
                         [](const auto& test) { return std::string(test.param.name); });

// An interface that goes away while kvtdiag waits for the ECU is reported as such at
// once, not after the five identification attempts meant for a silent ECU. (The
// pseudo-terminal goes with it, so there is one run only.)
TEST_F(KvtdiagFailureTest, InterfaceGoneIsReportedAtOnce) {
    ecusim::Scenario scenario = Scenario(kCX100, 'C');
    scenario.faults.push_back(testsupport::HangUpOn());
    PlugIn(scenario);

    const KvtdiagResult run = RunKvtdiag("--json " + Identify(), Root() / "stderr.txt");

    EXPECT_EQ(run.exitCode, 1);
    const std::string expected = "the interface went away: " + Port() + " disappeared during the start-up";
    EXPECT_NE(run.err.find(expected), std::string::npos) << run.err;
    EXPECT_NE(nlohmann::json::parse(run.out)["error"]["message"].get<std::string>().find(expected), std::string::npos)
        << run.out;
    EXPECT_LT(CountLogEntries("Device identification trying again"), 4u) << run.err;
}

// Ctrl-C while kvtdiag waits for the ECU ends the run at once, says what was left
// unfinished and stores nothing.
TEST_F(KvtdiagFailureTest, CtrlCEndsTheWaitAndSaysWhatIsUnfinished) {
    ecusim::Scenario scenario = Scenario(kCX100, 'C');
    scenario.faults.push_back(testsupport::SilentOn(kDeviceCodeRequest));
    PlugIn(scenario);
    const std::string command = "exec '" + std::string(KVTDIAG_PATH) + "' " + Identify() + " >'" +
                                (Root() / "out.txt").string() + "' 2>'" + (Root() / "err.txt").string() + "'";
    testsupport::BackgroundRun run(command);
    ASSERT_TRUE(run.Started());

    ASSERT_TRUE(m_sim->WaitForRequests(2, 10000)) << "the inquiry and the first identification request";
    run.Signal(SIGINT);
    const int exitCode = run.WaitForExit();

    ASSERT_NE(exitCode, -1) << "kvtdiag went on after Ctrl-C";
    EXPECT_EQ(exitCode, 130);
    const std::string err = commtest::ReadFile(Root() / "err.txt");
    EXPECT_NE(err.find("interrupted (Ctrl-C): the start-up (protocol inquiry, identification, model) was not finished; "
                       "the port " + Port() + " is closed"),
              std::string::npos)
        << err;
    EXPECT_FALSE(std::filesystem::exists(Profile())) << "nothing stored";
    EXPECT_LT(CountLogEntries("Device identification trying again"), 4u);
}

// On a terminal, a wait of more than a second says what it waits for; the port it waits
// on is named.
TEST_F(KvtdiagFailureTest, OnATerminalTheWaitIsNamed) {
    ecusim::Scenario scenario = Scenario(kCX100, 'C');
    scenario.faults.push_back(testsupport::SilentOn(kDeviceCodeRequest));
    PlugIn(scenario);
    int master = -1, terminal = -1;
    ASSERT_EQ(openpty(&master, &terminal, nullptr, nullptr, nullptr), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, terminal, STDERR_FILENO);
    const std::string command = "exec '" + std::string(KVTDIAG_PATH) + "' " + Identify() + " >/dev/null";
    const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char**>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(terminal);

    std::string seen;
    const std::string expected = "kvtdiag: waiting for the interface on " + Port();
    testsupport::WaitUntil([&] {
        pollfd p{master, POLLIN, 0};
        char buffer[256];
        if (::poll(&p, 1, 10) > 0 && (p.revents & POLLIN)) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0) seen.append(buffer, static_cast<size_t>(n));
        }
        return seen.find(expected) != std::string::npos;
    });
    ::kill(pid, SIGINT);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(master);

    EXPECT_NE(seen.find(expected), std::string::npos) << seen;
}

// Side effects that did not happen are said, and the run still does its work.
TEST_F(KvtdiagFailureTest, UnwritableDebugLogAndProfileAreWarnings) {
    PlugIn(Scenario(kCX100, 'C'));
    Remove("DeviceDebug.log");   // made by this process's own device manager
    MakeFolder("DeviceDebug.log");
    std::filesystem::create_directories(Profile());

    const KvtdiagResult run = RunKvtdiag("--json " + Identify(), Root() / "stderr.txt");

    ASSERT_EQ(run.exitCode, 0) << run.err;
    const nlohmann::json out = nlohmann::json::parse(run.out);
    EXPECT_EQ(out["ok"], true);
    const std::string warnings = out["warnings"].dump();
    EXPECT_NE(warnings.find("the debug log " + BaseText() + "/DeviceDebug.log cannot be written (it is a folder)"),
              std::string::npos)
        << warnings;
    EXPECT_NE(warnings.find("the host profile " + Profile() + " cannot be written (it is a folder)"), std::string::npos)
        << warnings;
    EXPECT_NE(run.err.find("kvtdiag: warning: the debug log"), std::string::npos) << run.err;
}

// A profile the user named in a folder that does not exist: the folder is not made behind
// their back; the run works and says the profile was not written, and why.
TEST_F(KvtdiagFailureTest, AProfileInAMissingFolderIsNotCreated) {
    PlugIn(Scenario(kCX100, 'C'));
    const std::filesystem::path missing = Root() / "no-such-folder";
    const std::string profile = (missing / "p.ini").string();
    const std::string line = "--json identify --port '" + Port() + "' --install '" + BaseText() + "' --profile '" +
                             profile + "'";

    const KvtdiagResult run = RunKvtdiag(line, Root() / "stderr.txt");

    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_FALSE(std::filesystem::exists(missing));
    const std::string warnings = nlohmann::json::parse(run.out)["warnings"].dump();
    EXPECT_NE(warnings.find("the host profile " + profile + " cannot be written (its folder " + missing.string() +
                            " does not exist)"),
              std::string::npos)
        << warnings;
}

// Output that cannot be written fails the run.
TEST_F(KvtdiagFailureTest, OutputToAFullDiskFails) {
    for (const char* command : {"ports", "formula 1+1", "--json formula 1+1"}) {
        const std::string line = "'" + std::string(KVTDIAG_PATH) + "' " + command + " >/dev/full 2>/dev/null";
        const int status = std::system(line.c_str());
        EXPECT_EQ(WEXITSTATUS(status), 1) << command;
    }
}

}  // namespace
}  // namespace startuptest
