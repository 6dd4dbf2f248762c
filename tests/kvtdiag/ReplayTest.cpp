// A diagnosis replayed from its own DeviceDebug.log: kvtdiag runs it against the sample ECU
// of each protocol, then against kvt-ecusim --replay of the log it wrote, and gets the same
// documents (time stamps aside) over the same exchanges.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "SampleRun.h"
#include "support/EcusimProgram.h"
#include "support/TempFolder.h"

namespace {

struct ReplayCase {
    const char* name;
    const char* scenario;
    const char* steps;      // of the batch, one a line
    bool broadcasts;        // the ECU broadcasts (CAN)
    // One exchange of the log, as kvtdiag logs it, that both runs must show.
    const char* exchange;
};

// The sample CAN ECU's broadcast identifiers (sample/sim/default.scenario), as logged.
const std::set<std::string> kBroadcastIds{"0x1 0x8F", "0x1 0x90", "0x1 0xA3", "0x1 0xA4"};

// Each request the log shows sent, with the bytes received after it until the next one
// (the reads taken together), as "<sent> -> <received>". Frames of CAN broadcasts are left
// out: they come at their own times, before or after an answer.
std::vector<std::string> Exchanges(const std::filesystem::path& log, bool broadcasts) {
    std::vector<std::pair<std::string, std::vector<std::string>>> exchanges;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
        const bool sent = line.rfind("Sent:     |", 0) == 0;
        const bool received = line.rfind("Received: |", 0) == 0;
        if ((!sent && !received) || line.size() < 46) continue;
        const std::string payload = line.substr(46);
        if (sent) {
            exchanges.push_back({payload.substr(payload.empty() ? 0 : 1), {}});
        } else if (!exchanges.empty()) {
            std::istringstream bytes(payload);
            for (std::string byte; bytes >> byte;) exchanges.back().second.push_back(byte);
        }
    }
    std::vector<std::string> texts;
    for (auto& [request, answer] : exchanges) {
        std::string text = request + " ->";
        for (size_t i = 0; i < answer.size(); ++i) {
            if (broadcasts && i % 13 == 0 && i + 2 < answer.size() && kBroadcastIds.count(answer[i + 1] + " " + answer[i + 2])) {
                i += 12;
                continue;
            }
            text += " " + answer[i];
        }
        texts.push_back(text);
    }
    return texts;
}

// The batch's documents with what differs from run to run taken out: the port, and the
// time stamps in the names of the logs written.
std::vector<nlohmann::json> Documents(const std::string& out) {
    const std::regex stamp(R"(\d{6}_\d{6})");
    std::vector<nlohmann::json> documents;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        nlohmann::json document = nlohmann::json::parse(line);
        document.erase("port");
        nlohmann::json flat = document.flatten();
        for (auto& value : flat)
            if (value.is_string()) value = std::regex_replace(value.get<std::string>(), stamp, "<time>");
        documents.push_back(flat.unflatten());
    }
    return documents;
}

class ReplayTest : public kvtdiagtest::SampleRunTest, public ::testing::WithParamInterface<ReplayCase> {};

TEST_P(ReplayTest, GivesTheSameDocumentsOverTheSameExchanges) {
    const ReplayCase& c = GetParam();
    const std::string steps = (Root() / "steps.txt").string();
    TempFolder::Write(steps, c.steps);
    const std::filesystem::path debugLog = Install() / "DeviceDebug.log";

    PlugIn(c.scenario);
    const KvtdiagResult first = Kvtdiag("--json --port '" + Sim()->DevicePath() + "' batch '" + steps + "'");
    ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
    const std::filesystem::path fieldLog = Root() / "field.log";
    std::filesystem::copy_file(debugLog, fieldLog);

    const std::string replayErrors = (Root() / "replay-stderr.txt").string();
    testsupport::EcusimProgram replay({"--replay", fieldLog.string()}, replayErrors);
    const std::string device = replay.ReadLine();
    ASSERT_EQ(device.rfind("/dev/", 0), 0u) << TempFolder::Read(replayErrors);
    EXPECT_EQ(replay.ReadLine().rfind("ready", 0), 0u);
    const KvtdiagResult second = Kvtdiag("--json --port '" + device + "' batch '" + steps + "'");
    EXPECT_EQ(second.exitCode, 0) << second.out << second.err;
    EXPECT_EQ(replay.Stop(SIGTERM), 0);

    const std::vector<nlohmann::json> documents = Documents(first.out);
    for (const nlohmann::json& document : documents) EXPECT_EQ(document["ok"], true) << document;
    EXPECT_EQ(Documents(second.out), documents);
    const std::vector<std::string> exchanges = Exchanges(fieldLog, c.broadcasts);
    EXPECT_NE(std::find(exchanges.begin(), exchanges.end(), c.exchange), exchanges.end()) << c.exchange;
    EXPECT_EQ(Exchanges(debugLog, c.broadcasts), exchanges);
    EXPECT_EQ(TempFolder::Read(replayErrors), "");   // every request had its answer
}

const char* const kDiagnosis = "identify\ndtc\ndatalist\nhistory\n";

INSTANTIATE_TEST_SUITE_P(
    EachProtocol, ReplayTest,
    ::testing::Values(
        ReplayCase{"SerialLine", "sl200.scenario", kDiagnosis, false,
                   "0x1 0x42 0x44 0x30 0x30 0x30 0x30 0x30 0x36 0x4 -> 0x1 0x42 0x44 0x30 0x30 0x30 0x33 0x30 0x35 0x4"},
        ReplayCase{"LengthFramed", "lf400.scenario", kDiagnosis, false,
                   "0x70 0x5 0x71 0x0 0x1A -> 0x0 0xB 0x71 0x0 0x2 0x40 0x2 0x1 0x2 0x3 0x3A"},
        ReplayCase{"Can", "default.scenario", kDiagnosis, true,
                   "0x1 0x7 0xC0 0x1 0x0 0x0 0x0 0x0 0x0 0x0 0x0 0xC6 0x4 -> "
                   "0x1 0x7 0xB0 0x3 0x60 0x5 0x1 0x7 0x0 0x0 0x0 0xD7 0x4"},
        ReplayCase{"Eqv", "eqv.scenario", "eqv read --file eQV/RMNEV-70196.bin\n", false,
                   "0x1 0x45 0x42 0x30 0x30 0x30 0x31 0x30 0x36 0x4 -> 0x1 0x45 0x42 0x30 0x30 0x30 0x31 0x30 0x36 0x4"}),
    [](const ::testing::TestParamInfo<ReplayCase>& param) { return std::string(param.param.name); });

}  // namespace
