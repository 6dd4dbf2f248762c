// kvtdiag serve: the diagnosis in a browser on the technician's own machine. Each API
// request runs one kvtdiag command with the same code as the command line and answers with
// the document that `kvtdiag --json <command>` prints; a watch streams its refreshes as
// Server-Sent Events. One diagnosis at a time: the port and the library's state are the
// process's, kept from one request to the next as kvtdiag batch keeps them, so that the
// start-up of a diagnosis is done once.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "Command.h"
#include "CommandLine.h"
#include "Confirm.h"
#include "LineWatch.h"
#include "Output.h"
#include "ServeAccess.h"
#include "ServeEvent.h"
#include "ServeFiles.h"
#include "ServeRequest.h"
#include "ServeSignals.h"
#include "Session.h"

namespace {

struct ServeOptions {
    std::string listen = "127.0.0.1:8470";
};

// A document of the server's own refusals, in the shape of a failed command's.
std::string RefusalDocument(const std::string& message) {
    return nlohmann::json{{"ok", false}, {"error", {{"code", nullptr}, {"message", message}}}}.dump();
}

void Refuse(httplib::Response& res, int status, const std::string& message) {
    res.status = status;
    res.set_content(RefusalDocument(message), "application/json");
}

std::string CommandText(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
    return text;
}

// The one diagnosis that may run; a second one is refused (409), never queued behind it.
class DiagnosisSlot {
public:
    class Hold {
    public:
        explicit Hold(DiagnosisSlot& slot) : m_slot(slot) {}
        ~Hold() {
            std::lock_guard<std::mutex> lock(m_slot.m_mutex);
            m_slot.m_running.reset();
        }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        DiagnosisSlot& m_slot;
    };

    // Null, with what runs in *running, when the slot is taken.
    std::shared_ptr<Hold> Take(const std::string& command, std::string* running) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_running) {
            *running = *m_running;
            return nullptr;
        }
        m_running = command;
        return std::make_shared<Hold>(*this);
    }

private:
    std::mutex m_mutex;
    std::optional<std::string> m_running;   // guarded by m_mutex
};

// The watch that streams now, which the page's stop ends.
class WatchState {
public:
    // While the watch is held, Stop waits.
    class Running {
    public:
        explicit Running(WatchState& state) : m_state(state) {}
        ~Running() {
            {
                std::lock_guard<std::mutex> lock(m_state.m_mutex);
                m_state.m_bRunning = false;
            }
            m_state.m_ended.notify_all();
        }
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;

    private:
        WatchState& m_state;
    };

    std::shared_ptr<Running> Start() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bRunning = true;
        m_bStop = false;
        return std::make_shared<Running>(*this);
    }
    bool StopAsked() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_bStop;
    }
    // Returns once no watch runs.
    void Stop() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_bStop = true;
        m_ended.wait(lock, [this] { return !m_bRunning; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_bRunning = false;   // guarded by m_mutex
    bool m_bStop = false;      // guarded by m_mutex
};

class Server {
public:
    Server(const GlobalOptions& global, const ListenAddress& address)
        : m_global(Json(global)), m_signals([this](int signal) { Stop(signal); }) {
        const bool bBound = address.port == 0 ? (m_port = m_http.bind_to_any_port(address.host)) > 0
                                              : m_http.bind_to_port(address.host, m_port = address.port);
        if (!bBound)
            throw CommandFailure("cannot listen on " + address.host + ":" + std::to_string(address.port) +
                                 ": the address is in use or not this machine's; give another with --listen");
        m_guard.emplace(NewAccessToken(), ListenAddress{address.host, m_port});
        Route();
    }

    const AccessGuard& Guard() const { return *m_guard; }

    // Serves until a stop signal or a quit from the page; returns the signal (0: none).
    int Serve() {
        m_signals.Resume();
        m_http.listen_after_bind();
        m_bServed = true;
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_stopSignal;
    }

private:
    // signal: the one that stopped the server; 0 for a quit from the page.
    void Stop(int signal) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_stopSignal) m_stopSignal = signal;
        }
        // A stop before the server runs would be lost.
        while (!m_http.is_running() && !m_bServed) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        m_http.stop();
    }

    // One command, as a step of this host: the same run as on the command line, its
    // document handed back. A run a stop signal ended stops the server after it.
    StepResult RunCommand(const std::vector<std::string>& words) {
        m_signals.Pause();
        BeginStep(CommandText(words));
        const StepResult result = EndStep(RunKept(words));
        if (m_kept) m_kept->SetBetweenCommands(true);
        m_signals.Resume();
        if (result.exitCode >= kExitSignalBase) Stop(result.exitCode - kExitSignalBase);
        return result;
    }

    // The command on the session the commands before it left standing. A failed command
    // leaves no start-up standing; a lost line, or a change of the settings (the port, the
    // installation), no session: the next command starts afresh.
    int RunKept(const std::vector<std::string>& words) {
        try {
            if (m_kept && m_kept->LineLost()) {
                m_kept.reset();
                Warn("the interface went away after the last command (unplugged, or the program serving it "
                     "ended): the diagnosis starts afresh, from opening the port");
            }
            if (!m_kept) m_kept = std::make_unique<KeptSession>(m_global);
        } catch (const CommandFailure& failure) {
            return Fail(failure.what(), failure.LibraryCode(), failure.ExitCode(), failure.Members());
        }
        m_kept->SetBetweenCommands(false);
        GlobalOptions global = m_global;
        global.kept = m_kept.get();
        const int exitCode = RunStep(words, global);
        if (words.front() == "config") m_kept.reset();
        else if (exitCode != kExitOk) m_kept->ForgetDiagnosis();
        return exitCode;
    }

    std::shared_ptr<DiagnosisSlot::Hold> TakeSlot(const std::vector<std::string>& words, httplib::Response& res) {
        std::string running;
        std::shared_ptr<DiagnosisSlot::Hold> hold = m_slot.Take(CommandText(words), &running);
        if (!hold) Refuse(res, 409, "busy: '" + running + "' runs now; one diagnosis at a time");
        return hold;
    }

    void Route() {
        m_http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
            const RequestCredentials credentials{req.get_header_value("Host"), req.get_header_value("Origin"),
                                                 req.get_param_value("token"), req.get_header_value("Cookie")};
            if (const std::optional<std::string> refusal = m_guard->Refusal(credentials)) {
                Refuse(res, 403, *refusal);
                return httplib::Server::HandlerResponse::Handled;
            }
            // The first load: the token goes into a cookie, and out of the address bar.
            if (m_guard->TokenInAddress(credentials) && req.method == "GET" && req.path == "/") {
                res.set_header("Set-Cookie", m_guard->Cookie());
                res.set_redirect("/", 303);
                return httplib::Server::HandlerResponse::Handled;
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });

        for (const ServeFile& file : ServeFiles()) {
            // The server's patterns are regular expressions: a dot stands for itself.
            const std::string path = file.path == "/index.html" ? "/" : std::regex_replace(std::string(file.path), std::regex("\\."), "\\.");
            m_http.Get(path, [&file](const httplib::Request&, httplib::Response& res) {
                res.set_content(file.bytes.data(), file.bytes.size(), std::string(file.contentType).c_str());
                res.set_header("Cache-Control", "no-cache");
            });
        }

        // The page's quit: the server stops once nothing runs, and no command starts after it.
        m_http.Post("/api/quit", [this](const httplib::Request&, httplib::Response& res) {
            m_quitHold = TakeSlot({"quit"}, res);
            if (!m_quitHold) return;
            res.set_content(nlohmann::json{{"ok", true}}.dump(), "application/json");
            Stop(0);
        });

        // Ends the watch at its next refresh, and answers once it ended.
        m_http.Post("/api/stop", [this](const httplib::Request&, httplib::Response& res) {
            m_watch.Stop();
            res.set_content(nlohmann::json{{"ok", true}}.dump(), "application/json");
        });

        m_http.Post("/api/run", [this](const httplib::Request& req, httplib::Response& res) {
            if (req.get_header_value("Content-Type").rfind("application/json", 0) != 0)
                return Refuse(res, 400, "the body must be JSON, sent as Content-Type: application/json");
            const ServeRequest request = ParseRunRequest(req.body);
            if (!request.problem.empty()) return Refuse(res, 400, request.problem);
            const std::shared_ptr<DiagnosisSlot::Hold> hold = TakeSlot(request.words, res);
            if (!hold) return;
            res.set_content(RunCommand(request.words).document.dump(), "application/json");
        });

        // A log, as `log show` shows it; only one that `log list` lists is opened, so that no
        // path a request names reaches the file system unchecked.
        m_http.Get("/api/log", [this](const httplib::Request& req, httplib::Response& res) {
            const std::string file = req.get_param_value("file");
            if (file.empty()) return Refuse(res, 400, "name the log: GET /api/log?file=PATH, PATH one that 'log list' lists");
            const std::shared_ptr<DiagnosisSlot::Hold> hold = TakeSlot({"log", "show", file}, res);
            if (!hold) return;
            const StepResult list = RunCommand({"log", "list"});
            if (list.exitCode != kExitOk) return res.set_content(list.document.dump(), "application/json");
            if (!ListsLog(list.document, file))
                return Refuse(res, 403, "'" + file + "' is no log of this installation: only the logs 'log list' lists open");
            res.set_content(RunCommand({"log", "show", file}).document.dump(), "application/json");
        });

        // EventSource makes GET requests: the watch changes nothing in the ECU.
        m_http.Get("/api/watch", [this](const httplib::Request& req, httplib::Response& res) {
            const ServeRequest request = ParseWatchArgs(req.get_param_value("args"));
            if (!request.problem.empty()) return Refuse(res, 400, request.problem);
            std::shared_ptr<DiagnosisSlot::Hold> hold = TakeSlot(request.words, res);
            if (!hold) return;
            std::shared_ptr<WatchState::Running> watching = m_watch.Start();
            res.set_header("Cache-Control", "no-store");
            res.set_chunked_content_provider(
                "text/event-stream", [this, words = request.words, hold, watching](size_t, httplib::DataSink& sink) {
                    // A refresh the browser can no longer take ends the watch, as a closed stdout does.
                    SetRecordSink([this, &sink](const nlohmann::json& record) {
                        if (m_watch.StopAsked()) return false;
                        const std::string event = ServerSentEvent("refresh", record);
                        return sink.is_writable() && sink.write(event.data(), event.size());
                    });
                    const StepResult result = RunCommand(words);
                    SetRecordSink(nullptr);
                    const std::string end = ServerSentEvent("end", result.document);
                    if (sink.is_writable()) sink.write(end.data(), end.size());
                    sink.done();
                    return true;
                });
        });
    }

    // Each command runs as with --json: its answer is its document.
    static GlobalOptions Json(GlobalOptions global) {
        global.json = true;
        return global;
    }

    const GlobalOptions m_global;
    std::unique_ptr<KeptSession> m_kept;   // used by the command that holds m_slot
    httplib::Server m_http;
    int m_port = 0;
    std::optional<AccessGuard> m_guard;
    DiagnosisSlot m_slot;
    std::mutex m_mutex;
    int m_stopSignal = 0;   // guarded by m_mutex
    std::atomic<bool> m_bServed{false};   // the server ran and stopped
    WatchState m_watch;
    std::shared_ptr<DiagnosisSlot::Hold> m_quitHold;   // set once, by the quit
    ServeSignals m_signals;   // last: its thread may stop the server as soon as it runs
};

int Run(const ServeOptions& options, const GlobalOptions& global) {
    if (global.kept) throw CommandFailure("a batch cannot run a server", std::nullopt, kExitUsage);
    const std::optional<ListenAddress> address = ParseListenAddress(options.listen);
    if (!address)
        throw CommandFailure("--listen '" + options.listen + "' is no HOST:PORT (127.0.0.1:8470; port 0: any free one)",
                             std::nullopt, kExitUsage);
    SetAskingAllowed(false);   // the browser confirms; a command it sends carries --yes
    Server server(global, *address);
    const std::string url = server.Guard().Url();
    std::cerr << "kvtdiag: open " << url << " in a browser on this machine; Ctrl-C stops the server" << std::endl;
    if (!PrintRecord({{"url", url}})) throw CommandFailure("cannot write the output");
    const bool bJson = JsonOutput();
    SetJsonOutput(true);   // each request's answer is its command's JSON document
    const int signal = server.Serve();
    LeaveSteps();
    SetJsonOutput(bJson);
    SetResult({{"url", url}});
    if (signal) throw CommandFailure("the server stopped (" + SignalName(signal) + ")", std::nullopt, kExitSignalBase + signal);
    return kExitOk;
}

CommandRegistration serveCommand(
    "serve",
    "Serve the diagnosis to a browser on this machine: the commands' documents as a JSON API, a watch as events",
    {{"kvtdiag serve --listen 127.0.0.1:0 --port /dev/ttyUSB0", "LF400"}},
    [](CLI::App& cmd, GlobalOptions& global) -> CommandRun {
        auto options = std::make_shared<ServeOptions>();
        cmd.add_option("--listen", options->listen, "HOST:PORT to listen on (default 127.0.0.1:8470; port 0: any free one)");
        cmd.footer("\nSays on stderr which address to open, with an access token (with --json also as a record\n"
                   "{\"url\": ...} on stdout); every request needs it (the first page load turns it into a cookie).\n"
                   "Requests from pages of other sites are refused.\n"
                   "API: POST /api/run with {\"args\": [\"dtc\"]} runs a command as the command line names it and\n"
                   "answers with its --json document; commands that change the ECU carry --yes. GET\n"
                   "/api/watch?args=[\"--table\",\"engine\"] streams a datalist watch as Server-Sent Events (\"refresh\"\n"
                   "events, then \"end\" with the document); POST /api/stop ends it. One command runs at a time:\n"
                   "another gets 409 busy. POST /api/quit (the page's Quit) stops the server (exit 0); so does\n"
                   "Ctrl-C or SIGTERM (exit 128 + the signal's number), taken during a command as the command takes it.\n"
                   "GET /api/log?file=PATH answers with the document of log show for a log that log list lists\n"
                   "(any other path: 403); /api/run takes no other log command than log list.\n"
                   "The port stays open and the start-up of a diagnosis serves the requests after it, until a\n"
                   "command fails, kvtdiag config changes a setting or the interface goes away; the request after\n"
                   "that starts up again (and, when the interface went away, says so in its warnings).\n");
        return [options, &global] { return Run(*options, global); };
    });

}  // namespace
