// kvtdiag's commands as its help shows them to a technician: the tests that hold a promise
// over every command find the commands, their arguments and their examples here, so that
// a new command or example is tested without touching those tests.
#pragma once

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/KvtdiagRun.h"

namespace testsupport {

// kvtdiag <path> --help; empty when it fails.
inline std::string KvtdiagHelp(const std::string& path, const std::filesystem::path& errFile) {
    const KvtdiagResult help = RunKvtdiag(path + " --help", errFile);
    return help.exitCode == 0 ? help.out : std::string();
}

// The lines of one section of a help text ("Positionals:", "Options:", "Subcommands:",
// "Examples:"), up to the next blank line.
inline std::vector<std::string> HelpSection(const std::string& help, const std::string& title) {
    std::vector<std::string> lines;
    std::istringstream in(help);
    bool inSection = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(title, 0) == 0)
            inSection = true;
        else if (inSection && line.empty())
            break;
        else if (inSection)
            lines.push_back(line);
    }
    return lines;
}

// An option or positional of a command: its names ("--product,--device") and the kind of
// value it takes as the help shows it ("PRODUCT", "INT:INT in [1 - 3]"; empty for a flag).
struct HelpArgument {
    std::string names;
    std::string type;
};

inline std::vector<HelpArgument> HelpArguments(const std::string& help) {
    std::vector<HelpArgument> arguments;
    for (const char* title : {"Positionals:", "Options:"})
        for (const std::string& line : HelpSection(help, title)) {
            if (line.size() < 3 || line.compare(0, 2, "  ") != 0 || line[2] == ' ') continue;
            const size_t namesEnd = std::min(line.find(' ', 2), line.size());
            HelpArgument argument{line.substr(2, namesEnd - 2), std::string()};
            if (namesEnd + 1 < line.size() && line[namesEnd + 1] != ' ')
                argument.type = line.substr(namesEnd + 1, line.find("  ", namesEnd + 1) - namesEnd - 1);
            arguments.push_back(argument);
        }
    return arguments;
}

// Every command kvtdiag registers that runs on its own: "history" and "history clear", not
// "eqv" (which needs one of its own words), from the top-level help down.
inline void RegisteredCommands(const std::filesystem::path& errFile, const std::string& path,
                               std::set<std::string>& out) {
    const std::string help = KvtdiagHelp(path, errFile);
    const size_t usage = help.find("Usage:");
    const bool needsCommand =
        usage != std::string::npos && help.substr(usage, help.find('\n', usage) - usage).find(" SUBCOMMAND") !=
                                          std::string::npos;
    if (!path.empty() && !needsCommand) out.insert(path);
    for (const std::string& line : HelpSection(help, "Subcommands:")) {
        if (line.size() < 3 || line.compare(0, 2, "  ") != 0 || line[2] == ' ') continue;
        const std::string name = line.substr(2, line.find(' ', 2) - 2);
        RegisteredCommands(errFile, path.empty() ? name : path + " " + name, out);
    }
}

inline std::set<std::string> RegisteredCommands(const std::filesystem::path& errFile) {
    std::set<std::string> commands;
    RegisteredCommands(errFile, std::string(), commands);
    return commands;
}

}  // namespace testsupport
