// kvtdiag batch: several commands in one process, run as a script would against the sample
// ECUs behind the simulator's pseudo-terminal. What the ECU received is read from the
// simulator's request log, byte for byte.
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kvtdiag/SampleRun.h"
#include "support/BackgroundRun.h"
#include "support/KvtdiagTerminal.h"

namespace kvtdiagtest {
namespace {

using ecusim::Bytes;

// The protocol inquiry, and the length-framed identification request with its checksum.
const Bytes kInquiry{0x01, 0x50, 0x54, 0x04};
const Bytes kFramedIdentification{0x70, 0x05, 0x71, 0x00, 0x1A};

class BatchTest : public SampleRunTest {
protected:
    // The steps as a batch file of the test's own.
    std::string Steps(const std::string& text) {
        const std::filesystem::path file = Root() / "steps.txt";
        std::ofstream(file) << text;
        return "'" + file.string() + "'";
    }
    size_t Received(const Bytes& request) {
        const std::vector<Bytes> requests = Sim()->Requests();
        return static_cast<size_t>(std::count(requests.begin(), requests.end(), request));
    }
};

// The documents of a --json batch, one a line.
std::vector<nlohmann::json> Documents(const std::string& out) {
    std::vector<nlohmann::json> documents;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_TRUE(nlohmann::json::accept(line)) << "not one JSON document: " << line;
        if (nlohmann::json::accept(line)) documents.push_back(nlohmann::json::parse(line));
    }
    return documents;
}

// Three commands on the LF400, one start-up: the inquiry and the identification go out
// once, and each step's document carries its line and exit code.
TEST_F(BatchTest, OneStartUpServesEveryStep) {
    PlugIn("lf400.scenario");

    const KvtdiagResult run =
        Kvtdiag("--json batch " + Steps("identify\n\n# the faults now\ndtc --count\n  datalist --table engine  \n"));

    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::vector<nlohmann::json> documents = Documents(run.out);
    ASSERT_EQ(documents.size(), 3u) << run.out;
    const char* const steps[] = {"identify", "dtc --count", "datalist --table engine"};
    for (size_t i = 0; i < documents.size(); ++i) {
        EXPECT_EQ(documents[i]["step"], steps[i]);
        EXPECT_EQ(documents[i]["ok"], true) << documents[i];
        EXPECT_EQ(documents[i]["exit"], 0);
    }
    EXPECT_EQ(documents[0]["product"], "LF400");
    EXPECT_EQ(documents[1]["count"], 3);   // 99-9 is no DTC of the model
    EXPECT_EQ(Received(kInquiry), 1u);
    EXPECT_EQ(Received(kFramedIdentification), 1u);
}

// A step that reads a log of another product with that product's model leaves the pages
// to the ECU's model: the live data after it reads as before, on the same start-up.
TEST_F(BatchTest, ALogShownBetweenReadsLeavesTheLiveDataAsItWas) {
    PlugIn("sl200.scenario");
    const KvtdiagResult logged = Kvtdiag("--json datalist --table engine --log");
    ASSERT_EQ(logged.exitCode, 0) << logged.err;
    const std::string log = nlohmann::json::parse(logged.out)["log"].get<std::string>();
    PlugIn("lf400.scenario");

    const KvtdiagResult run = Kvtdiag("--json batch " + Steps("datalist --table engine\nlog show '" + log +
                                                              "'\ndatalist --table engine\n"));

    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::vector<nlohmann::json> documents = Documents(run.out);
    ASSERT_EQ(documents.size(), 3u) << run.out;
    EXPECT_EQ(documents[1]["ok"], true) << documents[1];
    EXPECT_EQ(documents[2]["ok"], true) << documents[2];
    EXPECT_EQ(documents[2]["tables"], documents[0]["tables"]);
    EXPECT_EQ(Received(kInquiry), 1u);
}

// Text output: each step's output as the command prints it, after its line.
TEST_F(BatchTest, TextOutputHeadsEachStepWithItsLine) {
    PlugIn("lf400.scenario");

    const KvtdiagResult run = Kvtdiag("batch " + Steps("kvtdiag dtc --count\nformula \"(DATA-40)*0.5\" DATA=130\n"));

    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "> kvtdiag dtc --count\n3\n> formula \"(DATA-40)*0.5\" DATA=130\n45\n") << run.out;
}

// The steps come from standard input as well.
TEST_F(BatchTest, ReadsTheStepsFromStandardInput) {
    const std::string steps = Steps("formula 'DATA*2' DATA=21\nproducts\n");
    const KvtdiagResult run = RunKvtdiag(
        "--json batch --profile '" + (Root() / "host-profile.ini").string() + "' <" + steps, ErrFile(), Environment());

    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::vector<nlohmann::json> documents = Documents(run.out);
    ASSERT_EQ(documents.size(), 2u) << run.out;
    EXPECT_EQ(documents[0]["step"], "formula 'DATA*2' DATA=21");
    EXPECT_EQ(documents[1]["step"], "products");
}

// A failed step ends the batch with its exit code; with --keep-going the steps after it
// run too, and the exit code stays the first failure's.
struct FailureCase {
    const char* options;
    size_t steps;   // documents printed
    const char* name;
};

class BatchFailureTest : public BatchTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(BatchFailureTest, ExitCodeIsTheFirstFailedSteps) {
    const FailureCase& c = GetParam();

    const KvtdiagResult run = Kvtdiag(std::string("--json batch ") + c.options + " " +
                                      Steps("formula 'DATA*2' DATA=21\nmodel show LF900\nlog show missing.csv\n"
                                            "products\n"));

    EXPECT_EQ(run.exitCode, 2) << run.err;
    const std::vector<nlohmann::json> documents = Documents(run.out);
    ASSERT_EQ(documents.size(), c.steps) << run.out;
    EXPECT_EQ(documents[0]["ok"], true);
    EXPECT_EQ(documents[1]["ok"], false);
    EXPECT_EQ(documents[1]["exit"], 2);
    EXPECT_NE(documents[1]["error"]["message"].get<std::string>().find("LF900"), std::string::npos) << documents[1];
    if (c.steps == 4) {
        EXPECT_EQ(documents[2]["exit"], 1);
        EXPECT_EQ(documents[3]["ok"], true);
        EXPECT_EQ(documents[3]["step"], "products");
    }
}

INSTANTIATE_TEST_SUITE_P(Batch, BatchFailureTest,
                         ::testing::Values(FailureCase{"", 2, "StopsAtTheFirstFailure"},
                                           FailureCase{"--keep-going", 4, "KeepsGoing"}),
                         [](const auto& test) { return std::string(test.param.name); });

// Lines a step cannot be: each fails as a bad command line (exit 2) before it runs, and
// says why.
struct BadLineCase {
    const char* line;
    const char* message;
};

class BatchBadLineTest : public BatchTest, public ::testing::WithParamInterface<BadLineCase> {};

TEST_P(BatchBadLineTest, FailsAsABadCommandLine) {
    PlugIn("lf400.scenario");

    const KvtdiagResult run = Kvtdiag(std::string("--json batch ") + Steps(std::string(GetParam().line) + "\n"));

    EXPECT_EQ(run.exitCode, 2) << run.err;
    const std::vector<nlohmann::json> documents = Documents(run.out);
    ASSERT_EQ(documents.size(), 1u) << run.out;
    EXPECT_EQ(documents[0]["exit"], 2);
    EXPECT_NE(documents[0]["error"]["message"].get<std::string>().find(GetParam().message), std::string::npos)
        << documents[0];
    EXPECT_TRUE(Sim()->Requests().empty()) << "the ECU was asked";
}

INSTANTIATE_TEST_SUITE_P(
    Batch, BatchBadLineTest,
    ::testing::Values(BadLineCase{"dtc --port /dev/ttyS0", "--port applies to the whole batch"},
                      BadLineCase{"--json dtc", "--json applies to the whole batch"},
                      BadLineCase{"batch", "a batch cannot run another batch"},
                      BadLineCase{"formula '(DATA-40", "a ' is not closed"},
                      BadLineCase{"dtc --count \\", "escapes nothing"},
                      BadLineCase{"identfy", "did you mean 'identify'"}),
    [](const auto& test) { return "Line" + std::to_string(test.index); });

// A step that changes the ECU needs --yes on its line, even with a terminal to ask on:
// refused before anything is sent, nobody asked.
TEST_F(BatchTest, AChangeWithoutYesIsRefusedBeforeAnythingIsSent) {
    PlugIn("lf400.scenario");
    std::string seen;

    const int exitCode = testsupport::RunKvtdiagOnTerminal(
        "batch " + Steps("ecm-reset\ndtc\n") + " --profile '" + (Root() / "host-profile.ini").string() + "'", "yes",
        seen, Environment());

    EXPECT_EQ(exitCode, 2) << seen;
    EXPECT_EQ(seen.find("Type yes"), std::string::npos) << seen;
    EXPECT_NE(seen.find("ecm-reset changes the ECU: in a batch confirm it with --yes on its line"), std::string::npos)
        << seen;
    EXPECT_TRUE(Sim()->Requests().empty()) << "the ECU was asked";
}

// Ctrl-C in a step ends it as it ends the command on its own (the watch closes its log
// and says so) and the batch with it: exit 130, the steps after it never run.
TEST_F(BatchTest, CtrlCEndsTheStepAndTheBatch) {
    PlugIn("lf400.scenario");
    const std::string command = Environment() + " exec '" + std::string(KVTDIAG_PATH) + "' --json batch " +
                                Steps("datalist --table engine --watch --log\nproducts\n") + " --profile '" +
                                (Root() / "host-profile.ini").string() + "' </dev/null >'" +
                                (Root() / "out.txt").string() + "' 2>'" + ErrFile().string() + "'";
    testsupport::BackgroundRun run(command);
    ASSERT_TRUE(run.Started());
    // Four data requests a refresh: a few refreshes.
    const bool bWatching = Sim()->WaitForRequests(20, 10000);
    run.Signal(SIGINT);
    const int exitCode = run.WaitForExit();
    ASSERT_TRUE(bWatching);
    ASSERT_NE(exitCode, -1) << "the batch went on after Ctrl-C";
    std::ifstream in(Root() / "out.txt");
    const std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(exitCode, 130) << out;
    // The watch's refreshes, then its step's document, the last line.
    const std::vector<nlohmann::json> lines = Documents(out);
    ASSERT_GE(lines.size(), 2u) << out;
    EXPECT_EQ(lines.front()["refresh"], 1);
    const nlohmann::json& step = lines.back();
    EXPECT_EQ(step["step"], "datalist --table engine --watch --log");
    EXPECT_EQ(step["exit"], 130);
    EXPECT_EQ(step["refreshes"], lines.size() - 1);
    EXPECT_TRUE(step["log"].is_string()) << step;
}

}  // namespace
}  // namespace kvtdiagtest
