// kvtdiag serve: the browser host's API, driven as a browser would over HTTP on the loopback
// interface, with the sample ECUs behind the simulator's pseudo-terminal. What the ECU
// received is read from the simulator's request log, byte for byte.
#include <algorithm>
#include <csignal>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "kvtdiag/SampleRun.h"
#include "sim/Link.h"
#include "support/BackgroundRun.h"
#include "support/ServeClient.h"
#include "support/WaitUntil.h"

namespace kvtdiagtest {
namespace {

using ecusim::Bytes;
using testsupport::RawConnection;
using testsupport::ServeAddress;
using testsupport::WaitUntil;

// The SL200's function-test mode on and off, and the fuel pump on: "\x01" text "\x04".
const Bytes kModeOn{0x01, 'Z', 'Z', 'F', '0', '0', '1', '7', '7', 0x04};
const Bytes kModeOff{0x01, 'Z', 'Z', 'F', '0', '0', '0', '7', '6', 0x04};
const Bytes kPumpOn{0x01, 'T', 'Z', '6', '0', '0', '1', '0', '9', 0x04};
// The protocol inquiry, and the LF400's length-framed identification request with its checksum.
const Bytes kInquiry{0x01, 0x50, 0x54, 0x04};
const Bytes kFramedIdentification{0x70, 0x05, 0x71, 0x00, 0x1A};

size_t Received(const ecusim::Simulator& sim, const Bytes& request) {
    const std::vector<Bytes> requests = sim.Requests();
    return static_cast<size_t>(std::count(requests.begin(), requests.end(), request));
}

// The sample LF400 behind a new pseudo-terminal that link names, as a USB adapter's stable
// name leads to whichever device it is now.
std::unique_ptr<ecusim::Simulator> LF400At(const std::string& link) {
    auto sim = std::make_unique<ecusim::Simulator>(
        ecusim::LoadScenario(std::string(KVTLL_SAMPLE_DIR) + "/sim/lf400.scenario"),
        std::make_unique<ecusim::PtyLink>(link));
    sim->Start();
    return sim;
}

std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class ServeTest : public SampleRunTest {
protected:
    void TearDown() override {
        m_server.reset();
        SampleRunTest::TearDown();
    }

    // kvtdiag serve on a free loopback port, on the ECU plugged in (options: more of its
    // own); false when it said no address.
    bool StartServer(const std::string& options = std::string()) {
        const std::string command = Environment() + " exec '" + std::string(KVTDIAG_PATH) + "' serve " + options +
                                    " --listen 127.0.0.1:0 --profile '" + (Root() / "host-profile.ini").string() +
                                    "' </dev/null >'" + OutFile().string() + "' 2>'" + ErrFile().string() + "'";
        std::filesystem::remove(ErrFile());
        m_server = std::make_unique<testsupport::BackgroundRun>(command);
        const std::optional<ServeAddress> address = testsupport::WaitForServeAddress(ErrFile());
        if (!address) return false;
        m_address = *address;
        return true;
    }
    std::filesystem::path OutFile() const { return Root() / "serve-out.txt"; }
    std::string HostPort() const { return "127.0.0.1:" + std::to_string(Port()); }
    httplib::Headers WithToken() const { return {{"Cookie", "kvtdiag_token=" + Token()}}; }

    httplib::Result Run(const std::vector<std::string>& args, const httplib::Headers& headers) {
        httplib::Client client("127.0.0.1", Port());
        client.set_read_timeout(std::chrono::seconds(60));
        return client.Post("/api/run", headers, nlohmann::json{{"args", args}}.dump(), "application/json");
    }
    // A run's document, with the token; null when the answer was no 200 with JSON.
    nlohmann::json Document(const std::vector<std::string>& args) {
        const httplib::Result answer = Run(args, WithToken());
        if (!answer || answer->status != 200 || !nlohmann::json::accept(answer->body)) return nullptr;
        return nlohmann::json::parse(answer->body);
    }
    std::string Request(const std::string& method, const std::string& target, const std::string& body = {}) const {
        return testsupport::ServeRequest(m_address, method, target, body);
    }
    testsupport::BackgroundRun& Server() { return *m_server; }
    int Port() const { return m_address.port; }
    const std::string& Token() const { return m_address.token; }

private:
    std::unique_ptr<testsupport::BackgroundRun> m_server;
    ServeAddress m_address;
};

// A request without the token, or one another site's page makes through the technician's
// browser (its own Host or Origin), is refused before the ECU is asked anything; the same
// request with the token and the server's own address runs.
struct AccessCase {
    const char* name;
    bool bToken;
    const char* host;     // null: the server's own
    const char* origin;   // null: none
    const char* refusal;  // null: accepted
};
const AccessCase kAccessCases[] = {
    {"no token", false, nullptr, nullptr, "the access token is missing or wrong"},
    {"foreign host", true, "attacker.example:8470", nullptr, "is not this server's address"},
    {"foreign origin", true, nullptr, "http://attacker.example", "Origin http://attacker.example"},
    {"origin of another port", true, nullptr, "http://127.0.0.1:1", "Origin http://127.0.0.1:1"},
    {"the server's own page", true, nullptr, "", nullptr},
    {"localhost", true, "", "", nullptr},
};

TEST_F(ServeTest, OnlyTheServersOwnPageWithTheTokenReachesTheEcu) {
    PlugIn("lf400.scenario");
    ASSERT_TRUE(StartServer()) << ReadFile(ErrFile());
    for (const AccessCase& c : kAccessCases) {
        SCOPED_TRACE(c.name);
        Sim()->ClearRequests();
        httplib::Headers headers;
        if (c.bToken) headers = WithToken();
        const std::string port = std::to_string(Port());
        if (c.host) headers.emplace("Host", *c.host ? std::string(c.host) : "localhost:" + port);
        if (c.origin) headers.emplace("Origin", *c.origin ? std::string(c.origin) : "http://" + HostPort());

        const httplib::Result answer = Run({"dtc", "--count"}, headers);

        ASSERT_TRUE(answer);
        const nlohmann::json document = nlohmann::json::parse(answer->body, nullptr, false);
        if (c.refusal) {
            EXPECT_EQ(answer->status, 403);
            EXPECT_EQ(document["ok"], false);
            EXPECT_NE(document["error"]["message"].get<std::string>().find(c.refusal), std::string::npos) << document;
            EXPECT_TRUE(Sim()->Requests().empty()) << "the ECU was asked";
        } else {
            EXPECT_EQ(answer->status, 200);
            EXPECT_EQ(document["ok"], true) << document;
            EXPECT_EQ(document["count"], 3);
            EXPECT_FALSE(Sim()->Requests().empty());
        }
    }
}

// The first page load carries the token in the address: it comes back as a cookie the
// page's scripts cannot read and other sites' pages do not send, and the address loses it.
TEST_F(ServeTest, TheFirstLoadTurnsTheTokenIntoAStrictCookie) {
    ASSERT_TRUE(StartServer()) << ReadFile(ErrFile());
    httplib::Client client("127.0.0.1", Port());

    const httplib::Result first = client.Get(("/?token=" + Token()).c_str());
    const httplib::Result wrong = client.Get("/?token=00000000000000000000000000000000");

    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 303);
    EXPECT_EQ(first->get_header_value("Location"), "/");
    EXPECT_EQ(first->get_header_value("Set-Cookie"), "kvtdiag_token=" + Token() + "; Path=/; HttpOnly; SameSite=Strict");
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->status, 403);
    const httplib::Result page = client.Get("/", WithToken());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("<title>kvtdiag</title>"), std::string::npos);
}

// The DTC read through the API is the document of `kvtdiag --json dtc`, and the step it
// ran; each read keeps a log of its own.
TEST_F(ServeTest, TheDtcDocumentIsTheCommandLines) {
    PlugIn("lf400.scenario");
    const KvtdiagResult cli = Kvtdiag("--json dtc");
    ASSERT_EQ(cli.exitCode, 0) << cli.err;
    ASSERT_TRUE(StartServer()) << ReadFile(ErrFile());

    nlohmann::json served = Document({"dtc"});

    ASSERT_TRUE(served.is_object());
    EXPECT_EQ(served["step"], "dtc");
    EXPECT_EQ(served["exit"], 0);
    nlohmann::json printed = nlohmann::json::parse(cli.out);
    EXPECT_NE(served["log"], printed["log"]);
    for (const char* own : {"step", "exit", "log"}) {
        served.erase(own);
        printed.erase(own);
    }
    EXPECT_EQ(served, printed);
}

// The start-up of a diagnosis serves the requests after it: two DTC reads send the protocol
// inquiry and the identification once. Once the interface was unplugged and plugged in again
// (another device behind the same name), the next request says so, starts up again and reads.
TEST_F(ServeTest, OneStartUpServesTheRequestsUntilTheInterfaceGoes) {
    const std::string link = (Root() / "ecu").string();
    std::unique_ptr<ecusim::Simulator> sim = LF400At(link);
    ASSERT_TRUE(StartServer("--port '" + link + "'")) << ReadFile(ErrFile());

    const nlohmann::json first = Document({"dtc", "--count"});
    const nlohmann::json second = Document({"dtc", "--count"});

    EXPECT_EQ(first["count"], 3) << first;
    EXPECT_EQ(second["count"], 3) << second;
    EXPECT_FALSE(second.contains("warnings")) << second;
    EXPECT_EQ(Received(*sim, kInquiry), 1u);
    EXPECT_EQ(Received(*sim, kFramedIdentification), 1u);

    sim.reset();
    sim = LF400At(link);
    const nlohmann::json third = Document({"dtc", "--count"});

    EXPECT_EQ(third["ok"], true) << third;
    EXPECT_EQ(third["count"], 3);
    EXPECT_NE(third["warnings"].dump().find("the interface went away after the last command"), std::string::npos)
        << third;
    EXPECT_EQ(Received(*sim, kInquiry), 1u);
    EXPECT_EQ(Received(*sim, kFramedIdentification), 1u);
}

// A log that `log list` lists opens as `log show` shows it, a data-list log with its values
// over time for the charts; any other path is refused before anything reads it, and
// /api/run opens no log by its path.
TEST_F(ServeTest, OnlyALogTheListListsOpens) {
    PlugIn("lf400.scenario");
    const KvtdiagResult logged = Kvtdiag("--json datalist --table engine --log");
    ASSERT_EQ(logged.exitCode, 0) << logged.err;
    const std::string log = nlohmann::json::parse(logged.out)["log"].get<std::string>();
    const KvtdiagResult cli = Kvtdiag("--json log show '" + log + "'");
    ASSERT_EQ(cli.exitCode, 0) << cli.err;
    ASSERT_TRUE(StartServer()) << ReadFile(ErrFile());
    httplib::Client client("127.0.0.1", Port());
    const auto open = [&](const std::string& file) { return client.Get("/api/log", {{"file", file}}, WithToken()); };

    const nlohmann::json list = Document({"log", "list"});
    const httplib::Result shown = open(log);

    ASSERT_FALSE(list["logs"].empty()) << list;
    EXPECT_EQ(list["logs"][0]["file"], log) << "the newest first";
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->status, 200) << shown->body;
    nlohmann::json served = nlohmann::json::parse(shown->body);
    EXPECT_EQ(served["step"], "log show " + log);
    served.erase("step");
    served.erase("exit");
    nlohmann::json printed = nlohmann::json::parse(cli.out);
    EXPECT_EQ(served, printed);
    const nlohmann::json& series = printed["plot"]["series"];
    ASSERT_FALSE(series.empty()) << printed;
    for (const nlohmann::json& one : series) {
        EXPECT_EQ(one["values"].size(), one["times"].size()) << one;
        EXPECT_EQ(one["values"].size(), printed["reads"]) << one;
    }

    const std::string folder = std::filesystem::path(log).parent_path().string();
    const struct {
        std::string file;
        int status;
    } refused[] = {
        {"/etc/passwd", 403},
        {folder + "/../../../../../../etc/passwd", 403},
        {(Root() / "host-profile.ini").string(), 403},
        {folder, 403},
        {"", 400},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.file);
        const httplib::Result answer = open(c.file);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.status) << answer->body;
        EXPECT_EQ(nlohmann::json::parse(answer->body, nullptr, false)["ok"], false) << answer->body;
    }
    for (const char* command : {"show", "export", "plot"}) {
        SCOPED_TRACE(command);
        const httplib::Result answer = Run({"log", command, "/etc/passwd", "-o", (Root() / "out.svg").string()}, WithToken());
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 400) << answer->body;
    }
    EXPECT_FALSE(std::filesystem::exists(Root() / "out.svg"));
}

// A malformed request gets 400 with the reason, and nothing runs.
struct MalformedCase {
    const char* body;
    const char* reason;
};
const MalformedCase kMalformed[] = {
    {"{\"args\": [\"dtc\"", "the body is not JSON"},
    {"{\"args\": [1e999]}", "the body is not JSON: [json.exception.out_of_range.406] number overflow"},
    {"[\"dtc\"]", "a JSON object with \"args\""},
    {"{\"args\": \"dtc\"}", "\"args\" must be an array of strings"},
    {"{\"args\": [\"dtc\", 3]}", "an array of strings, not 3"},
    {"{\"args\": []}", "\"args\" names no command"},
    {"{\"args\": [\"dtc\"], \"yes\": true}", "unknown member \"yes\""},
    {"{\"args\": [\"datalist\", \"--watch\"]}", "GET /api/watch"},
    {"{\"args\": [\"serve\"]}", "'serve' cannot run inside the server"},
};

TEST_F(ServeTest, AMalformedRequestGetsItsReason) {
    PlugIn("lf400.scenario");
    ASSERT_TRUE(StartServer()) << ReadFile(ErrFile());
    httplib::Client client("127.0.0.1", Port());
    for (const MalformedCase& c : kMalformed) {
        SCOPED_TRACE(c.body);
        const httplib::Result answer = client.Post("/api/run", WithToken(), c.body, "application/json");
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 400);
        const nlohmann::json document = nlohmann::json::parse(answer->body, nullptr, false);
        EXPECT_EQ(document["ok"], false);
        EXPECT_NE(document["error"]["message"].get<std::string>().find(c.reason), std::string::npos) << document;
    }
    EXPECT_TRUE(Sim()->Requests().empty()) << "the ECU was asked";
}

// While a watch streams, a second command is refused as busy; the browser going away ends
// the watch, and the next command runs.
TEST_F(ServeTest, AWatchHoldsTheDiagnosisUntilItsBrowserGoesAway) {
    PlugIn("lf400.scenario");
    ASSERT_TRUE(StartServer()) << ReadFile(ErrFile());
    RawConnection watch(Port());
    ASSERT_TRUE(watch.Connected());
    ASSERT_TRUE(watch.Send(Request("GET", "/api/watch?args=%5B%22--table%22%2C%22engine%22%5D")));
    const std::string stream = watch.ReadUntil("event: refresh\ndata: {\"refresh\":2");
    ASSERT_NE(stream.find("event: refresh\ndata: {\"refresh\":2"), std::string::npos) << stream;

    const httplib::Result busy = Run({"products"}, WithToken());
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->status, 409);
    EXPECT_NE(busy->body.find("busy: 'datalist --watch --table engine' runs now"), std::string::npos) << busy->body;

    watch.Close();
    // The watch ends on the first refresh it cannot hand over; then the slot is free.
    EXPECT_TRUE(WaitUntil([&] {
        const httplib::Result next = Run({"products"}, WithToken());
        return next && next->status == 200;
    }));
}

// A function test whose browser went away as soon as it asked still ends test mode: the
// ECU is left as the command line leaves it.
TEST_F(ServeTest, AFunctionTestEndsTestModeWhenItsBrowserGoesAway) {
    PlugIn("sl200.scenario");
    ASSERT_TRUE(StartServer()) << ReadFile(ErrFile());
    {
        RawConnection test(Port());
        ASSERT_TRUE(test.Connected());
        ASSERT_TRUE(test.Send(Request("POST", "/api/run",
                                      R"({"args": ["test", "run", "FT_PUMP", "--method", "ON", "--yes"]})")));
    }

    ASSERT_TRUE(WaitUntil([&] {
        const std::vector<Bytes> requests = Sim()->Requests();
        return std::find(requests.begin(), requests.end(), kModeOff) != requests.end();
    }));
    const std::vector<Bytes> requests = Sim()->Requests();
    const auto on = std::find(requests.begin(), requests.end(), kModeOn);
    const auto pump = std::find(requests.begin(), requests.end(), kPumpOn);
    const auto off = std::find(requests.begin(), requests.end(), kModeOff);
    EXPECT_TRUE(on < pump && pump < off) << "test mode on, the pump, test mode off, in that order";
    EXPECT_EQ(Sim()->State().at("testMode"), "off");
}

// SIGTERM and Ctrl-C stop the server cleanly, with the exit code of a run they ended.
TEST_F(ServeTest, AStopSignalStopsTheServer) {
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        ASSERT_TRUE(StartServer()) << ReadFile(ErrFile());
        ASSERT_TRUE(Document({"products"}).is_object());

        Server().Signal(signal);

        EXPECT_EQ(Server().WaitForExit(), 128 + signal);
        EXPECT_NE(ReadFile(ErrFile()).find(signal == SIGINT ? "kvtdiag: the server stopped (Ctrl-C)"
                                                             : "kvtdiag: the server stopped (SIGTERM)"),
                  std::string::npos);
    }
}

// The page's quit stops the server with exit 0; with --json its output is JSON Lines: the
// address, then the run's document.
TEST_F(ServeTest, TheQuitEndsTheRunWithItsDocument) {
    ASSERT_TRUE(StartServer("--json")) << ReadFile(ErrFile());
    RawConnection quit(Port());
    ASSERT_TRUE(quit.Send(Request("POST", "/api/quit")));
    EXPECT_NE(quit.ReadUntil("{\"ok\":true}").find("{\"ok\":true}"), std::string::npos);

    ASSERT_EQ(Server().WaitForExit(), 0) << ReadFile(ErrFile());
    const std::string url = "http://" + HostPort() + "/?token=" + Token();
    const std::string lines =
        nlohmann::json{{"url", url}}.dump() + "\n" + nlohmann::json{{"ok", true}, {"url", url}}.dump() + "\n";
    EXPECT_EQ(ReadFile(OutFile()), lines);
}

// The page's stop ends the watch and answers once it ended: the next command runs at once.
TEST_F(ServeTest, TheStopEndsTheWatchBeforeItAnswers) {
    PlugIn("lf400.scenario");
    ASSERT_TRUE(StartServer()) << ReadFile(ErrFile());
    RawConnection watch(Port());
    ASSERT_TRUE(watch.Send(Request("GET", "/api/watch")));
    ASSERT_NE(watch.ReadUntil("event: refresh").find("event: refresh"), std::string::npos);

    RawConnection stop(Port());
    ASSERT_TRUE(stop.Send(Request("POST", "/api/stop")));
    EXPECT_NE(stop.ReadUntil("{\"ok\":true}").find("{\"ok\":true}"), std::string::npos);

    const nlohmann::json next = Document({"dtc", "--count"});
    EXPECT_EQ(next["ok"], true) << next;
    const std::string stream = watch.ReadUntil("\n\n", "event: end\ndata: ");
    const size_t end = stream.find("event: end\ndata: ");
    ASSERT_NE(end, std::string::npos) << stream;
    const std::string data = stream.substr(end + 17, stream.find('\n', end + 17) - end - 17);
    const nlohmann::json document = nlohmann::json::parse(data, nullptr, false);
    EXPECT_EQ(document["ok"], true) << data;
    EXPECT_EQ(document["exit"], 0) << data;
}

}  // namespace
}  // namespace kvtdiagtest
