// Every example kvtdiag's help shows runs on the sample installation: the top-level help's
// and each command's, in the order shown, on a fresh copy of the sample per help text. Each
// runs with the sample ECU it names ("# ECU: LF400") behind a new pseudo-terminal, the
// examples' port and installation (/dev/ttyUSB0, /opt/kvtll) put in for the test's, and
// --yes added where the command would ask for confirmation.
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kvtdiag/SampleRun.h"
#include "support/KvtdiagHelp.h"
#include "support/ServeClient.h"

namespace kvtdiagtest {
namespace {

// The sample scenario that plays each ECU an example may name.
const std::map<std::string, std::string> kSampleEcus = {
    {"LF400", "lf400.scenario"},
    {"SL200", "sl200.scenario"},
    {"CN600", "default.scenario"},
    {"eQV engine", "eqv.scenario"},
};

struct Example {
    std::string line;
    std::string ecu;   // empty: none
};

std::vector<Example> ExamplesOfHelp(const std::string& help) {
    std::vector<Example> examples;
    for (std::string line : testsupport::HelpSection(help, "Examples")) {
        if (line.rfind("  ", 0) != 0) continue;
        Example example;
        const size_t tag = line.rfind("# ECU: ");
        if (tag != std::string::npos) {
            example.ecu = line.substr(tag + 7);
            line.erase(tag);
        }
        example.line = line.substr(2, line.find_last_not_of(' ') - 1);
        examples.push_back(example);
    }
    return examples;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The command a command line runs ("history clear", "dtc"), its global options skipped.
std::string CommandOf(const std::string& arguments, const std::set<std::string>& registered) {
    std::istringstream in(arguments);
    std::vector<std::string> words;
    for (std::string word; in >> word;) {
        if (word == "--install" || word == "--port" || word == "--profile") {
            in >> word;
            continue;
        }
        if (word.rfind("-", 0) == 0) continue;
        words.push_back(word);
        if (words.size() == 2) break;
    }
    if (words.size() == 2 && registered.count(words[0] + " " + words[1])) return words[0] + " " + words[1];
    return words.empty() ? std::string() : words[0];
}

// "" for the top-level help, then every command it lists.
std::vector<std::string> HelpTexts() {
    const TempFolder folder;
    std::vector<std::string> paths{""};
    for (const std::string& line :
         testsupport::HelpSection(testsupport::KvtdiagHelp("", folder.path() / "stderr.txt"), "Subcommands:"))
        if (line.size() > 2 && line[2] != ' ') paths.push_back(line.substr(2, line.find(' ', 2) - 2));
    return paths;
}

class HelpExamplesTest : public SampleRunTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(HelpExamplesTest, EveryExampleRunsOnTheSample) {
    const std::set<std::string> registered = testsupport::RegisteredCommands(ErrFile());
    const std::vector<Example> examples = ExamplesOfHelp(testsupport::KvtdiagHelp(GetParam(), ErrFile()));
    ASSERT_FALSE(examples.empty()) << "the help shows no examples";
    for (const Example& example : examples) {
        SCOPED_TRACE(example.line);
        const size_t program = example.line.find("kvtdiag ");
        ASSERT_NE(program, std::string::npos);
        if (!example.ecu.empty()) {
            ASSERT_EQ(kSampleEcus.count(example.ecu), 1u) << "no sample scenario plays the ECU " << example.ecu;
            PlugIn(kSampleEcus.at(example.ecu));
        }
        std::string environment = example.line.substr(0, program);
        std::string arguments = example.line.substr(program + 8);
        for (std::string* text : {&environment, &arguments}) {
            if (Sim()) {
                ReplaceAll(*text, "/dev/ttyUSB0", Sim()->DevicePath());
                ReplaceAll(*text, "/dev/serial/by-id/usb-interface-if00", Sim()->DevicePath());
            }
            ReplaceAll(*text, "/opt/kvtll", Install().string());
        }
        const std::string command = CommandOf(arguments, registered);
        bool asks = false;
        for (const testsupport::HelpArgument& argument :
             testsupport::HelpArguments(testsupport::KvtdiagHelp(command, ErrFile())))
            asks = asks || argument.names == "--yes";
        if (asks && arguments.find("--yes") == std::string::npos) arguments += " --yes";

        // The server runs until it is told to stop: the page's quit ends it.
        std::unique_ptr<testsupport::ServeQuitter> quitter;
        if (command == "serve") quitter = std::make_unique<testsupport::ServeQuitter>(ErrFile());
        const KvtdiagResult run =
            RunKvtdiag(arguments + " --profile '" + (Root() / "host-profile.ini").string() + "' </dev/null", ErrFile(),
                       Environment() + " " + environment);
        EXPECT_EQ(run.exitCode, 0) << run.err << run.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Help, HelpExamplesTest, ::testing::ValuesIn(HelpTexts()), [](const auto& test) {
    if (test.param.empty()) return std::string("TopLevel");
    std::string name;
    for (const char c : test.param) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
});

}  // namespace
}  // namespace kvtdiagtest
