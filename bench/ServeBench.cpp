// kvtdiag serve's live data and first page load, with kvtdiag serve run as a technician
// starts it against the simulator's sample ECU on a pseudo-terminal, and a client on the
// loopback interface that reads the watch as a browser's EventSource does. Reported, as
// ratios of one run:
//   rate_to_bound     refreshes per second the client receives against the bound the wire
//                     sets (SampleWire.h: requests per refresh times the gap between them;
//                     goal >= 0.95, as the data-list page's own);
//   server_ms         the server's own work per refresh: the record made an event and
//                     written to the client's socket, and read from it;
//   overhead_to_wire  server_ms against the wire's time per refresh (goal: far below 0.01);
//   page_bytes        the first page load: the page and every file it loads.
// Only the serial protocols: on CAN the watch's interval paces the refreshes, not the wire.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "SampleWire.h"
#include "ServeEvent.h"
#include "sim/Scenario.h"
#include "sim/Simulator.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::seconds kBound(20);   // for the server to start, and for each refresh

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A TCP connection to the server on the loopback interface, read as a stream.
class Connection {
public:
    explicit Connection(int port) : m_fd(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot connect to the server");
    }
    ~Connection() { ::close(m_fd); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void Send(const std::string& text) {
        if (::send(m_fd, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size()))
            throw std::runtime_error("cannot send the request");
    }
    // Reads on until what came holds count times marker, or the peer closed.
    std::string& ReadUntil(const std::string& marker, size_t count = 1) {
        const auto end = Clock::now() + kBound;
        while (Count(marker) < count && Clock::now() < end)
            if (!Receive()) break;
        if (Count(marker) < count) throw std::runtime_error("the server sent no '" + marker + "'");
        return m_read;
    }
    // Reads on until bytes came in all.
    std::string& ReadBytes(size_t bytes) {
        const auto end = Clock::now() + kBound;
        while (m_read.size() < bytes && Clock::now() < end) Receive();
        if (m_read.size() < bytes) throw std::runtime_error("the server's answer ended early");
        return m_read;
    }
    size_t Count(const std::string& marker) const {
        size_t n = 0;
        for (size_t at = m_read.find(marker); at != std::string::npos; at = m_read.find(marker, at + marker.size())) ++n;
        return n;
    }

private:
    // False once the peer closed.
    bool Receive() {
        pollfd wait{m_fd, POLLIN, 0};
        if (::poll(&wait, 1, 100) <= 0) return true;
        char buffer[16384];
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        m_read.append(buffer, static_cast<size_t>(n));
        return true;
    }

    int m_fd;
    std::string m_read;
};

// kvtdiag serve on a copy of the sample installation, with the product's sample ECU behind
// the simulator; stopped with SIGTERM as the technician's Ctrl-C would.
class ServedProduct {
public:
    explicit ServedProduct(const benchwire::SProduct& product) {
        char pattern[] = "/tmp/kvtll-servebench-XXXXXX";
        if (!mkdtemp(pattern)) throw std::runtime_error("no temporary folder");
        m_folder = pattern;
        std::filesystem::copy(KVTLL_SAMPLE_DIR, m_folder / "install", std::filesystem::copy_options::recursive);
        m_sim = std::make_unique<ecusim::Simulator>(
            ecusim::LoadScenario(std::string(KVTLL_SAMPLE_DIR) + "/sim/" + product.scenario));
        m_sim->Start();
        const std::string folder = m_folder.string();
        const std::string command =
            "unset KVTLL_HOME KVTDIAG_PORT KVTDIAG_LANG; cd '" + folder + "/install' && XDG_CONFIG_HOME='" + folder +
            "' KVTLL_USER_REGISTRY='" + folder + "/user' KVTLL_MACHINE_REGISTRY='" + folder + "/machine' exec '" +
            KVTDIAG_PATH + "' serve --listen 127.0.0.1:0 --port '" + m_sim->DevicePath() + "' --install '" + folder +
            "/install' --profile '" + folder + "/profile.ini' </dev/null >/dev/null 2>'" + folder + "/err'";
        const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
        if (posix_spawn(&m_pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
            throw std::runtime_error("cannot start kvtdiag serve");
        const std::regex address("http://127\\.0\\.0\\.1:([0-9]+)/\\?token=([0-9a-f]{32})");
        const auto end = Clock::now() + kBound;
        std::smatch match;
        for (std::string err; !std::regex_search(err, match, address); err = Text(m_folder / "err")) {
            if (Clock::now() > end) throw std::runtime_error("kvtdiag serve said no address: " + err);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        m_port = std::stoi(match[1]);
        m_token = match[2];
    }
    ~ServedProduct() {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
        m_sim->Stop();
        std::filesystem::remove_all(m_folder);
    }
    ServedProduct(const ServedProduct&) = delete;
    ServedProduct& operator=(const ServedProduct&) = delete;

    int Port() const { return m_port; }
    // A GET as the server's own page makes it, with the token's cookie.
    std::string Get(const std::string& target) const {
        return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(m_port) +
               "\r\nCookie: kvtdiag_token=" + m_token + "\r\n\r\n";
    }
    size_t Requests() const { return m_sim->Requests().size(); }

private:
    static std::string Text(const std::filesystem::path& file) {
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::filesystem::path m_folder;
    std::unique_ptr<ecusim::Simulator> m_sim;
    pid_t m_pid = 0;
    int m_port = 0;
    std::string m_token;
};

const std::string kRefresh = "event: refresh\ndata: ";

// The last refresh's record in what the watch sent.
nlohmann::json LastRecord(const std::string& stream) {
    const size_t at = stream.rfind(kRefresh) + kRefresh.size();
    return nlohmann::json::parse(stream.substr(at, stream.find('\n', at) - at));
}

// The server's work for one refresh: the record made an event, written to the browser's
// socket; the other end reads it, as the browser does. Milliseconds per refresh.
double ServerMsPerRefresh(const nlohmann::json& record) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) throw std::runtime_error("no socket pair");
    constexpr int kEvents = 2000;
    std::string buffer(1 << 16, '\0');
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kEvents; ++i) {
        const std::string event = ServerSentEvent("refresh", record);
        for (size_t sent = 0; sent < event.size();) {
            const ssize_t n = ::send(ends[0], event.data() + sent, event.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) throw std::runtime_error("the socket pair failed");
            sent += static_cast<size_t>(n);
            for (ssize_t read = 0; read < n;) read += ::recv(ends[1], buffer.data(), buffer.size(), 0);
        }
    }
    const double ms = MsSince(start) / kEvents;
    ::close(ends[0]);
    ::close(ends[1]);
    return ms;
}

// Each iteration: one refresh of the whole data list arrives at the client.
void BM_ServeWatch(benchmark::State& state) {
    const benchwire::SProduct& product = benchwire::kProducts[state.range(0)];
    state.SetLabel(product.product);
    ServedProduct served(product);
    Connection watch(served.Port());
    watch.Send(served.Get("/api/watch"));
    watch.ReadUntil(kRefresh);   // the start-up and the first refresh

    size_t received = watch.Count(kRefresh);
    const size_t nRequestsBefore = served.Requests();
    const Clock::time_point start = Clock::now();
    for (auto _ : state) watch.ReadUntil(kRefresh, ++received);
    const double wallMs = MsSince(start);
    const double refreshes = double(state.iterations());
    const double requestsPerRefresh = double(served.Requests() - nRequestsBefore) / refreshes;
    const double wireMs = requestsPerRefresh * product.gapMs;
    const double serverMs = ServerMsPerRefresh(LastRecord(watch.ReadUntil(kRefresh, received)));
    state.counters["requests"] = requestsPerRefresh;
    state.counters["rate_to_bound"] = wireMs / (wallMs / refreshes);
    state.counters["server_ms"] = serverMs;
    state.counters["overhead_to_wire"] = serverMs / wireMs;
}
BENCHMARK(BM_ServeWatch)->DenseRange(1, 2)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);

// The body of a GET, whole; throws unless the answer is 200 with a Content-Length.
std::string Load(const ServedProduct& served, const std::string& target) {
    Connection connection(served.Port());
    connection.Send(served.Get(target));
    const std::string head = connection.ReadUntil("\r\n\r\n");
    const std::regex length("Content-Length: ([0-9]+)", std::regex::icase);
    std::smatch match;
    if (head.rfind("HTTP/1.1 200", 0) != 0 || !std::regex_search(head, match, length))
        throw std::runtime_error("no file at " + target + ": " + head.substr(0, 200));
    const size_t bodyAt = head.find("\r\n\r\n") + 4;
    return connection.ReadBytes(bodyAt + std::stoul(match[1])).substr(bodyAt);
}

// Each iteration: the first load of the page and every file it names, a connection each.
void BM_ServePageLoad(benchmark::State& state) {
    ServedProduct served(benchwire::kProducts[0]);
    const std::regex named("(?:src|href)=\"(/[^\"]+)\"");
    size_t bytes = 0, files = 0;
    for (auto _ : state) {
        const std::string page = Load(served, "/");
        bytes = page.size();
        files = 1;
        for (auto at = std::sregex_iterator(page.begin(), page.end(), named); at != std::sregex_iterator(); ++at) {
            bytes += Load(served, (*at)[1]).size();
            ++files;
        }
    }
    state.counters["page_bytes"] = double(bytes);
    state.counters["files"] = double(files);
}
BENCHMARK(BM_ServePageLoad)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
