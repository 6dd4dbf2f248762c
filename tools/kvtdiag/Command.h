// Sub-command registry of kvtdiag.
//
// Each sub-command lives in a file of its own and registers itself with a static
// CommandRegistration, so adding a command touches no other file:
//
//   static CommandRegistration formulaCommand("formula", "Evaluate a conversion formula",
//       {"kvtdiag formula \"(DATA-40)*0.5\" DATA=130", {"kvtdiag dtc --port /dev/ttyUSB0", "LF400"}},
//       [](CLI::App& cmd, GlobalOptions& global) -> CommandRun {
//           auto expr = std::make_shared<std::string>();
//           cmd.add_option("EXPR", *expr)->required();
//           return [expr, &global] { ...; return kExitOk; };
//       });
//
// A command that uses the library holds a Session (Session.h) for its whole run; results
// go out through Output.h, so that every command keeps the same output contract.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

class KeptSession;

// Options every sub-command understands (they may stand before or after its name).
struct GlobalOptions {
    bool json = false;          // --json: one JSON document on stdout
    std::string installDir;     // --install DIR: the installation to work on
    std::string port;           // --port DEVICE: the diagnostic interface's serial port
    bool portGiven = false;     // --port was on the command line (even empty)
    std::string profile;        // --profile FILE: the host profile
    std::optional<std::string> lang;       // --lang CODE: the language of the model texts
    std::optional<std::string> serial;     // --serial: the vehicle's serial number, for this run
    std::optional<std::string> customer;   // --customer: the vehicle's customer, for this run
    bool verbose = false;
    // Set while several commands run in one process (kvtdiag batch): the library's state
    // their sessions share (Session.h).
    KeptSession* kept = nullptr;
};

// Exit codes of kvtdiag.
enum ExitCode {
    kExitOk = 0,
    kExitFailure = 1,      // the operation ran and failed (port, ECU, link, file, data)
    kExitUsage = 2,        // bad command line
    // 128 + the signal's number: a run ended by Ctrl-C (130), SIGTERM (143), SIGHUP or
    // another signal, as shells report a program a signal ended.
    kExitSignalBase = 128,
};

using CommandRun = std::function<int()>;
using CommandSetup = std::function<CommandRun(CLI::App& cmd, GlobalOptions& global)>;

// An example of the command's help: a whole command line, and the ECU of the sample
// installation it needs on the port ("LF400", "SL200", "CN600", "eQV engine"; empty for
// none), shown beside it as "# ECU: LF400" so that it can be tried on kvt-ecusim with that
// ECU's sample scenario. Every example runs on the sample installation (a test runs them).
struct CommandExample {
    CommandExample(const char* text) : line(text) {}   // NOLINT: a plain line reads best in the lists
    CommandExample(std::string text, std::string sampleEcu) : line(std::move(text)), ecu(std::move(sampleEcu)) {}
    std::string line;
    std::string ecu;
};

struct CommandEntry {
    std::string name;
    std::string description;
    std::vector<CommandExample> examples;   // shown in the command's help, in this order
    CommandSetup setup;
};

std::vector<CommandEntry>& CommandRegistry();

struct CommandRegistration {
    CommandRegistration(std::string name, std::string description, std::vector<CommandExample> examples,
                        CommandSetup setup);
};
