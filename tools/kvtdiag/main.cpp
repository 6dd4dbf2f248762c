// kvtdiag: the command-line host of the diagnostic library.
#include <algorithm>
#include <iostream>
#include <map>

#include "Command.h"

int main(int argc, char** argv) {
    CLI::App app{"kvtdiag - engine ECU diagnosis from the command line", "kvtdiag"};
    app.set_version_flag("--version", std::string("kvtdiag ") + KVTLL_VERSION);
    app.require_subcommand(1);

    GlobalOptions global;
    app.add_flag("--json", global.json, "Print machine-readable JSON instead of tables");
    app.add_option("--install", global.installDir, "Installation folder (default: the library's own)");
    app.add_flag("-v,--verbose", global.verbose, "Print more detail");

    auto& registry = CommandRegistry();
    std::sort(registry.begin(), registry.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    std::map<CLI::App*, CommandRun> runs;
    for (const auto& entry : registry) {
        CLI::App* cmd = app.add_subcommand(entry.name, entry.description);
        cmd->fallthrough();
        runs[cmd] = entry.setup(*cmd, global);
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);   // prints help, version or the error
        return code == 0 ? kExitOk : kExitUsage;
    }

    for (CLI::App* sub : app.get_subcommands()) {
        const auto it = runs.find(sub);
        if (it == runs.end() || !it->second) continue;
        try {
            return it->second();
        } catch (const std::exception& e) {
            return Fail(e.what());
        }
    }
    return Fail("no command given; see kvtdiag --help");
}
