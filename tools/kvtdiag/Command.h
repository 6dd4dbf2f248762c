// Sub-command registry of kvtdiag.
//
// Each sub-command lives in a file of its own and registers itself with a static
// CommandRegistration, so adding a command touches no other file:
//
//   static CommandRegistration reg("formula", "Evaluate a conversion formula",
//       [](CLI::App& cmd, GlobalOptions& global) -> CommandRun {
//           auto expr = std::make_shared<std::string>();
//           cmd.add_option("EXPR", *expr)->required();
//           return [expr, &global] { ...; return 0; };
//       });
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

// Options every sub-command understands.
struct GlobalOptions {
    bool json = false;          // --json: machine-readable output on stdout
    std::string installDir;     // --install DIR: the installation to work on
    bool verbose = false;
};

// Exit codes of kvtdiag.
enum ExitCode {
    kExitOk = 0,
    kExitFailure = 1,      // the operation ran and failed (ECU, file, data)
    kExitUsage = 2,        // bad command line
};

using CommandRun = std::function<int()>;
using CommandSetup = std::function<CommandRun(CLI::App& cmd, GlobalOptions& global)>;

struct CommandEntry {
    std::string name;
    std::string description;
    CommandSetup setup;
};

std::vector<CommandEntry>& CommandRegistry();

struct CommandRegistration {
    CommandRegistration(std::string name, std::string description, CommandSetup setup);
};

// Prints "kvtdiag: <message>" on stderr and returns kExitFailure.
int Fail(const std::string& message);
