// kvtdiag --json prints exactly one JSON document per run, whose "ok" is true exactly when
// the exit code is 0: every command kvtdiag registers, once where it succeeds and once
// where it fails, run as a technician would against the in-process simulator on a
// pseudo-terminal (the sample LF400 unless a case names another ECU). Every document is one
// a script can use as it is: its paths absolute, no number given as text.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pages/PageCommandSupport.h"
#include "support/KvtdiagHelp.h"
#include "support/ServeClient.h"
#include "support/SimFaults.h"
#include "support/TempFolder.h"

namespace dtcpagetest {
namespace {

class DocumentTest;

struct DocumentCase {
    const char* command;   // as registered: "history clear"
    bool success;
    // The ECU behind the interface: a scenario of the sample, none for a command that talks
    // to no ECU; its product is installed (LF400 is, always).
    const char* scenario;
    const char* product;
    const char* refused;   // the ECU refuses requests that start like this; none: nullptr
    // The command line after the global options; may set the installation up first.
    std::function<std::string(DocumentTest&)> arguments;
    int exitCode;
    const char* variant = nullptr;   // tells apart two cases of one command and outcome
};

std::function<std::string(DocumentTest&)> Line(std::string line) {
    return [line](DocumentTest&) { return line; };
}

const std::string kSample = KVTLL_SAMPLE_DIR;

class DocumentTest : public PageCommandTest, public ::testing::WithParamInterface<DocumentCase> {
public:
    // kvtdiag with the test's port, installation and profile, and settings files and a
    // user folder of its own.
    KvtdiagResult Kvtdiag(const std::string& arguments) {
        const std::string config = (Root() / "config").string();
        return RunKvtdiag(arguments + " --port '" + m_pty.ClientPath() + "' --install '" + BaseText() +
                              "' --profile '" + (Root() / "host-profile.ini").string() + "'",
                          Root() / "stderr.txt",
                          KvtdiagEnvironment() + " XDG_CONFIG_HOME='" + config + "' KVTLL_USER_REGISTRY='" + config +
                              "/user.reg' KVTLL_MACHINE_REGISTRY='" + config + "/machine.reg'");
    }
    void Write(const std::string& relative, const std::string& text) const { m_install->WriteFile(relative, text); }
    void Remove(const std::string& relative) const { std::filesystem::remove(m_install->Base() / relative); }
    std::filesystem::path Base() const { return m_install->Base(); }
    using PageCommandTest::InstallSample;
    // The server of the run to come stops when its page quits, as soon as it listens.
    void QuitServerOnceItListens() { m_quitter = std::make_unique<testsupport::ServeQuitter>(Root() / "stderr.txt"); }

private:
    std::unique_ptr<testsupport::ServeQuitter> m_quitter;
};

const DocumentCase kCases[] = {
    // A batch of one step: one document.
    {"batch", true, "lf400.scenario", nullptr, nullptr,
     [](DocumentTest& t) {
         t.Write("steps.txt", "dtc --count\n");
         return "batch '" + (t.Base() / "steps.txt").string() + "'";
     },
     0},
    {"batch", false, nullptr, nullptr, nullptr,
     [](DocumentTest& t) { return "batch '" + (t.Base() / "missing.txt").string() + "'"; }, 1},
    {"config get", true, nullptr, nullptr, nullptr,
     [](DocumentTest& t) {
         const KvtdiagResult set = t.Kvtdiag("config set serial SN-1");
         EXPECT_EQ(set.exitCode, 0) << set.err;
         return std::string("config get serial");
     },
     0},
    {"config get", false, nullptr, nullptr, nullptr, Line("config get serial"), 1},
    {"config list", true, nullptr, nullptr, nullptr, Line("config list"), 0},
    // config list shows what the profile holds: only its command line can be wrong.
    {"config list", false, nullptr, nullptr, nullptr, Line("config list serial"), 2},
    {"config set", true, nullptr, nullptr, nullptr, Line("config set serial SN-1"), 0},
    {"config set", false, nullptr, nullptr, nullptr, Line("config set serial ../SN-1"), 2},
    {"config unset", true, nullptr, nullptr, nullptr, Line("config unset serial"), 0},
    {"config unset", false, nullptr, nullptr, nullptr, Line("config unset colour"), 2},
    {"datalist", true, "lf400.scenario", nullptr, nullptr, Line("datalist --log"), 0},
    {"datalist", false, "lf400.scenario", nullptr, "70 05 21", Line("datalist"), 1},
    {"dtc", true, "lf400.scenario", nullptr, nullptr, Line("dtc"), 0},
    {"dtc", false, "lf400.scenario", nullptr, "70 05 13", Line("dtc"), 1},
    {"ecm-reset", true, "lf400.scenario", nullptr, nullptr, Line("ecm-reset --yes"), 0},
    {"ecm-reset", false, "lf400.scenario", nullptr, "70 05 18", Line("ecm-reset --yes"), 1},
    {"eqv file", true, nullptr, nullptr, nullptr, Line("eqv file '" + kSample + "/eQV/RMNEV-70196.bin'"), 0},
    {"eqv file", false, nullptr, nullptr, nullptr,
     [](DocumentTest& t) { return "eqv file '" + (t.Base() / "missing.bin").string() + "'"; }, 1},
    {"eqv read", true, "eqv.scenario", nullptr, nullptr, Line("eqv read --file '" + kSample + "/eQV/RMNEV-70196.bin'"),
     0},
    {"eqv read", false, "eqv.scenario", nullptr, "01 43 42", Line("eqv read"), 1},
    {"eqv write", true, "eqv.scenario", nullptr, nullptr, Line("eqv write date --yes"), 0},
    {"eqv write", false, "eqv.scenario", nullptr, "01 44 42", Line("eqv write date --yes"), 1},
    {"formula", true, nullptr, nullptr, nullptr, Line("formula '(DATA-40)*0.5' DATA=130"), 0},
    {"formula", false, nullptr, nullptr, nullptr, Line("formula '(DATA-40'"), 1},
    {"history", true, "lf400.scenario", nullptr, nullptr, Line("history"), 0},
    {"history", false, "lf400.scenario", nullptr, "70 05 15", Line("history"), 1},
    {"history clear", true, "lf400.scenario", nullptr, nullptr, Line("history clear --yes"), 0},
    {"history clear", false, "lf400.scenario", nullptr, "70 05 18", Line("history clear --yes"), 1},
    {"identify", true, "lf400.scenario", nullptr, nullptr, Line("identify"), 0},
    {"identify", false, "lf400.scenario", nullptr, "70 05 71", Line("identify"), 1},
    {"import", true, nullptr, nullptr, nullptr,
     Line("import '" + kSample + "/legacy/DTC_LF400.csv' --device LF400"), 0},
    {"import", false, nullptr, nullptr, nullptr,
     [](DocumentTest& t) { return "import '" + (t.Base() / "missing.csv").string() + "'"; }, 1},
    {"initial-settings", true, "lf400.scenario", nullptr, nullptr, Line("initial-settings"), 0},
    {"initial-settings", false, "lf400.scenario", nullptr, "70 05 21", Line("initial-settings"), 1},
    {"log export", true, nullptr, nullptr, nullptr,
     [](DocumentTest& t) {
         const KvtdiagResult imported =
             t.Kvtdiag("--json import '" + kSample + "/legacy/DTC_LF400.csv' --device LF400");
         EXPECT_EQ(imported.exitCode, 0) << imported.err;
         return "log export '" + nlohmann::json::parse(imported.out)["logs"][0].get<std::string>() + "' -o '" +
                (t.Base() / "dtc.csv").string() + "'";
     },
     0},
    {"log export", false, nullptr, nullptr, nullptr,
     [](DocumentTest& t) { return "log export '" + (t.Base() / "missing.csv").string() + "' -o out.csv"; }, 1},
    {"log list", true, nullptr, nullptr, nullptr, Line("log list"), 0},
    // log list lists what it finds: only its command line can be wrong.
    {"log list", false, nullptr, nullptr, nullptr, Line("log list --kind freeze"), 2},
    {"log plot", true, "lf400.scenario", nullptr, nullptr,
     [](DocumentTest& t) {
         const KvtdiagResult logged = t.Kvtdiag("--json datalist --log");
         EXPECT_EQ(logged.exitCode, 0) << logged.err;
         return "log plot '" + nlohmann::json::parse(logged.out)["log"].get<std::string>() + "' -o '" +
                (t.Base() / "plot.svg").string() + "'";
     },
     0},
    {"log plot", false, nullptr, nullptr, nullptr,
     [](DocumentTest& t) { return "log plot '" + (t.Base() / "missing.csv").string() + "' -o plot.svg"; }, 1},
    {"log show", true, nullptr, nullptr, nullptr,
     [](DocumentTest& t) {
         const KvtdiagResult imported =
             t.Kvtdiag("--json import '" + kSample + "/legacy/DTC_LF400.csv' --device LF400");
         EXPECT_EQ(imported.exitCode, 0) << imported.err;
         return "log show '" + nlohmann::json::parse(imported.out)["logs"][0].get<std::string>() + "'";
     },
     0},
    {"log show", false, nullptr, nullptr, nullptr,
     [](DocumentTest& t) { return "log show '" + (t.Base() / "missing.csv").string() + "'"; }, 1},
    {"maintenance show", true, "lf400.scenario", nullptr, nullptr, Line("maintenance show"), 0},
    {"maintenance show", false, "lf400.scenario", nullptr, "70 05 21", Line("maintenance show"), 1},
    {"maintenance set", true, "lf400.scenario", nullptr, nullptr, Line("maintenance set MS_OILINT=300 --yes"), 0},
    {"maintenance set", false, "lf400.scenario", nullptr, "70 06 3C", Line("maintenance set MS_OILINT=300 --yes"), 1},
    {"model show", true, nullptr, nullptr, nullptr, Line("model show LF400"), 0},
    {"model show", false, nullptr, nullptr, nullptr, Line("model show LF900"), 2},
    {"paths", true, nullptr, nullptr, nullptr, Line("paths --product LF400"), 0},
    // paths lists what it finds, a folder that is not there as missing: only its command
    // line can be wrong.
    {"paths", false, nullptr, nullptr, nullptr, Line("paths --category x"), 2},
    {"ports", true, nullptr, nullptr, nullptr, Line("ports"), 0},
    // ports lists what the machine has: only its command line can be wrong.
    {"ports", false, nullptr, nullptr, nullptr, Line("ports --all"), 2},
    {"products", true, nullptr, nullptr, nullptr, Line("products"), 0},
    {"products", false, nullptr, nullptr, nullptr,
     [](DocumentTest& t) {
         t.Remove("ProductList.xml");
         return std::string("products");
     },
     1},
    {"report-profile list", true, nullptr, nullptr, nullptr, Line("report-profile list"), 0},
    {"report-profile list", false, nullptr, nullptr, nullptr,
     [](DocumentTest& t) {
         t.Write("AdviceProfile.xml", "<AdviceProfile");
         return std::string("report-profile list");
     },
     1},
    {"report-profile get", true, nullptr, nullptr, nullptr,
     [](DocumentTest& t) {
         const KvtdiagResult set = t.Kvtdiag("report-profile set Workshop --text 'Checked by'");
         EXPECT_EQ(set.exitCode, 0) << set.err;
         return std::string("report-profile get Workshop");
     },
     0},
    {"report-profile get", false, nullptr, nullptr, nullptr, Line("report-profile get Workshop"), 1},
    {"report-profile set", true, nullptr, nullptr, nullptr, Line("report-profile set Workshop --text 'Checked by'"), 0},
    {"report-profile set", false, nullptr, nullptr, nullptr,
     [](DocumentTest& t) {
         t.Write("AdviceProfile.xml", "<AdviceProfile");
         return std::string("report-profile set Workshop --text 'Checked by'");
     },
     1},
    {"report-profile remove", true, nullptr, nullptr, nullptr,
     [](DocumentTest& t) {
         const KvtdiagResult set = t.Kvtdiag("report-profile set Workshop --text 'Checked by'");
         EXPECT_EQ(set.exitCode, 0) << set.err;
         return std::string("report-profile remove Workshop --yes");
     },
     0},
    {"report-profile remove", false, nullptr, nullptr, nullptr, Line("report-profile remove Workshop --yes"), 2},
    {"report-profile xml", true, nullptr, nullptr, nullptr, Line("report-profile xml"), 0},
    {"report-profile xml", false, nullptr, nullptr, nullptr,
     [](DocumentTest& t) {
         t.Write("AdviceProfile.xml", "<AdviceProfile");
         return std::string("report-profile xml");
     },
     1},
    // The server runs until it is told to stop: the page's quit ends it.
    {"serve", true, "lf400.scenario", nullptr, nullptr,
     [](DocumentTest& t) {
         t.QuitServerOnceItListens();
         return std::string("serve --listen 127.0.0.1:0");
     },
     0},
    {"serve", false, nullptr, nullptr, nullptr, Line("serve --listen 127.0.0.1"), 2},
    {"rewrite show", true, "lf400.scenario", nullptr, nullptr, Line("rewrite show"), 0},
    {"rewrite show", false, "lf400.scenario", nullptr, "70 05 21", Line("rewrite show"), 1},
    {"rewrite set", true, "lf400.scenario", nullptr, nullptr, Line("rewrite set 'RW_IDLE=1300 rpm' --yes"), 0},
    {"rewrite set", false, "lf400.scenario", nullptr, "70 06 3B", Line("rewrite set 'RW_IDLE=1300 rpm' --yes"), 1},
    {"simple-diag", true, "lf400.scenario", nullptr, nullptr, Line("simple-diag"), 0},
    {"simple-diag", false, "lf400.scenario", nullptr, "70 05 21", Line("simple-diag"), 1},
    {"snapshot", true, "lf400.scenario", nullptr, nullptr, Line("snapshot"), 0},
    {"snapshot", false, "lf400.scenario", nullptr, "70 05 19", Line("snapshot"), 1},
    {"test list", true, nullptr, nullptr, nullptr, Line("test list LF400"), 0},
    {"test list", false, nullptr, nullptr, nullptr, Line("test list QR310"), 1},   // listed, not installed
    {"test run", true, "lf400.scenario", nullptr, nullptr, Line("test run FT_INJ --method 'Cylinder 1' --yes"), 0},
    {"test run", false, "lf400.scenario", nullptr, "70 06 30", Line("test run FT_INJ --method 'Cylinder 1' --yes"), 1},
    // Test mode whose end the ECU refuses: the test ran, the run failed.
    {"test run", false, "sl200.scenario", "SL200", "01 5A 5A 46 30 30 30", Line("test run FT_PUMP --method ON --yes"),
     1, "EndOfTestModeRefused"},
    {"test command", true, "sl200.scenario", "SL200", nullptr,
     Line("test command 'Function Test Mode Ending' --yes"), 0},
    {"test command", false, "sl200.scenario", "SL200", "01 5A 5A",
     Line("test command 'Function Test Mode Ending' --yes"), 1},
    {"user-history list", true, nullptr, nullptr, nullptr, Line("user-history list"), 0},
    {"user-history list", false, nullptr, nullptr, nullptr,
     [](DocumentTest& t) {
         t.Write("UserHistory.xml", "<UserHistory");
         return std::string("user-history list");
     },
     1},
    {"user-history add", true, nullptr, nullptr, nullptr, Line("user-history add LF400 SN-1234"), 0},
    {"user-history add", false, nullptr, nullptr, nullptr, Line("user-history add LF400 SN-1234 Bauer"), 2},
    {"user-history remove", true, nullptr, nullptr, nullptr,
     [](DocumentTest& t) {
         const KvtdiagResult added = t.Kvtdiag("user-history add LF400 SN-1234");
         EXPECT_EQ(added.exitCode, 0) << added.err;
         return std::string("user-history remove LF400 SN-1234 --yes");
     },
     0},
    {"user-history remove", false, nullptr, nullptr, nullptr,
     [](DocumentTest& t) {
         t.Write("UserHistory.xml", "<UserHistory");
         return std::string("user-history remove LF400 --yes");
     },
     1},
};

// Members that name a file or folder with text: "file", "path", "log", "logs",
// "installation", "productList", and those ending in "Log", "Folder", "Definition" or
// "Image". ("modelFile" is the product list's file name of a model, no path; members
// named as a stored file names its fields, "LargeImage", hold what was stored.)
bool IsPathMember(const std::string& key) {
    static const std::set<std::string> names = {"file", "path", "log", "logs", "installation", "productList"};
    if (key.empty() || std::isupper(static_cast<unsigned char>(key[0]))) return false;
    const auto endsWith = [&](const std::string& end) {
        return key.size() > end.size() && key.compare(key.size() - end.size(), end.size(), end) == 0;
    };
    return names.count(key) || endsWith("Log") || endsWith("Folder") || endsWith("Definition") || endsWith("Image");
}

// Members that hold a value as the ECU or the model gives it; a change's read-back with
// them. (The bytes eqv write lists are hexadecimal text, as the identification codes.)
bool IsValueMember(const std::string& key, const nlohmann::json& object) {
    return key == "value" || key == "old" || key == "new" || (key == "readBack" && object.contains("old"));
}

// "82", "-0.5"; not "01020304", a code.
bool IsDecimalNumber(const std::string& text) {
    const size_t start = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    const size_t point = std::min(text.find('.'), text.size());
    const auto digits = [&](size_t from, size_t to) {
        return to > from && text.find_first_not_of("0123456789", from) >= to;
    };
    if (!digits(start, point) || (point - start > 1 && text[start] == '0')) return false;
    return point == text.size() || digits(point + 1, text.size());
}

// A script takes the document as it is: every path absolute, no number as a text.
void ExpectUsableMembers(const nlohmann::json& node, const std::string& where) {
    if (node.is_array()) {
        for (size_t i = 0; i < node.size(); ++i) ExpectUsableMembers(node[i], where + "[" + std::to_string(i) + "]");
        return;
    }
    if (!node.is_object()) return;
    for (const auto& [key, member] : node.items()) {
        const std::string at = where + "." + key;
        if (IsPathMember(key)) {
            for (const nlohmann::json& path : member.is_array() ? member : nlohmann::json::array({member})) {
                EXPECT_TRUE(!path.is_string() || path.get<std::string>().rfind('/', 0) == 0)
                    << at << " is no absolute path: " << path;
            }
        }
        if (IsValueMember(key, node)) {
            EXPECT_FALSE(member.is_string() && IsDecimalNumber(member.get<std::string>()))
                << at << " holds a number as a text: " << member;
        }
        ExpectUsableMembers(member, at);
    }
}

// The run's document: the whole output, or the last line of JSON Lines (a run that
// reported as it went: a watch's refreshes, a server's address).
std::optional<std::string> RunDocument(const std::string& out) {
    if (nlohmann::json::accept(out)) return out;
    std::istringstream lines(out);
    std::string line;
    for (std::string next; std::getline(lines, next); line = next)
        if (!nlohmann::json::accept(next)) return std::nullopt;
    return line.empty() ? std::nullopt : std::optional<std::string>(line);
}

void PrintTo(const DocumentCase& c, std::ostream* out) {
    *out << c.command << (c.success ? " (success)" : " (failure)");
}

TEST_P(DocumentTest, OneDocumentWhoseOkAgreesWithTheExitCode) {
    const DocumentCase& c = GetParam();
    InstallSample("LF400");
    if (c.product) InstallSample(c.product);
    if (c.scenario) {
        ecusim::Scenario scenario = ecusim::LoadScenario(kSample + "/sim/" + c.scenario);
        if (c.refused) scenario.faults.push_back(testsupport::RefuseOn(ecusim::BytePattern(c.refused)));
        PlugIn(scenario);
    }
    const std::string arguments = c.arguments(*this);

    const KvtdiagResult run = Kvtdiag("--json " + arguments);

    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    const std::optional<std::string> document = RunDocument(run.out);
    ASSERT_TRUE(document) << "not one JSON document, nor JSON Lines:\n" << run.out;
    const nlohmann::json out = nlohmann::json::parse(*document);
    ASSERT_TRUE(out.is_object()) << run.out;
    ASSERT_TRUE(out.contains("ok") && out["ok"].is_boolean()) << run.out;
    EXPECT_EQ(out["ok"].get<bool>(), run.exitCode == 0) << run.out;
    if (run.exitCode != 0) {
        ASSERT_TRUE(out.contains("error")) << run.out;
        EXPECT_TRUE(out["error"]["code"].is_null() || out["error"]["code"].is_number_integer()) << run.out;
        EXPECT_FALSE(out["error"]["message"].get<std::string>().empty()) << run.out;
    } else {
        EXPECT_FALSE(out.contains("error")) << run.out;
    }
    ExpectUsableMembers(out, "");
}

std::string CaseName(const ::testing::TestParamInfo<DocumentCase>& info) {
    std::string name = info.param.command;
    std::replace_if(name.begin(), name.end(), [](char ch) { return ch == ' ' || ch == '-'; }, '_');
    name += info.param.success ? "_Succeeds" : "_Fails";
    return info.param.variant ? name + "_" + info.param.variant : name;
}

INSTANTIATE_TEST_SUITE_P(Commands, DocumentTest, ::testing::ValuesIn(kCases), CaseName);

// A command added later comes with its cases: the table holds a success and a failure of
// every command kvtdiag registers, and of nothing else.
TEST(DocumentCasesTest, EveryRegisteredCommandHasASuccessAndAFailure) {
    TempFolder folder;
    const std::set<std::string> registered = testsupport::RegisteredCommands(folder.path() / "stderr.txt");
    ASSERT_GT(registered.size(), 20u) << "the commands were not read from the help";
    std::set<std::string> succeeding;
    std::set<std::string> failing;
    for (const DocumentCase& c : kCases) (c.success ? succeeding : failing).insert(c.command);
    EXPECT_EQ(succeeding, registered);
    EXPECT_EQ(failing, registered);
}

}  // namespace
}  // namespace dtcpagetest
