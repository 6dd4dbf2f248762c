/*
 * Builds a new CLI11 app for each run from the global options and the registry's commands, parses
 * the words, and runs the CommandRun of the one command they name. Before the parse,
 * UnknownCommand catches mistyped command words. After a parse error, UsageMessage looks for an
 * unknown option or a missing subcommand and only then falls back on CLI11's own text.
 * RunCommandLine sets the JSON output mode from the raw words before anything can fail. RunStep
 * copies the batch's GlobalOptions and refuses any global option that a step gives. Every failure
 * goes out through Fail, so the caller gets only the exit code.
 */
#include "CommandLine.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <iostream>
#include <optional>

#include "Command.h"
#include "Output.h"
#include "Suggest.h"
#include "Text.h"

namespace {

// Appended to the footer of every command through Footer.
const char* const kGlobalHelp =
    "Global options (before or after the command):\n"
    "  --json            one JSON document on stdout: {\"ok\": true, ...} or\n"
    "                    {\"ok\": false, \"error\": {\"code\": <library error code or null>, \"message\": \"...\"}};\n"
    "                    JSON Lines from a watch (a line a refresh, then that document) and a batch\n"
    "  --install DIR     the installation (default: KVTLL_HOME, else the one kept by kvtdiag config,\n"
    "                    else the library's own folder)\n"
    "  --port DEVICE     serial port of the diagnostic interface, for commands that talk to an ECU\n"
    "                    (default: KVTDIAG_PORT, else the one kept by kvtdiag config: the last port\n"
    "                    on which a start-up found the ECU)\n"
    "  --lang CODE       language of the model texts, a code of the installation's language files\n"
    "                    such as DEU, any case (default: KVTDIAG_LANG, else the one kept by kvtdiag\n"
    "                    config, else the locale's)\n"
    "  --serial TEXT     the vehicle's serial number, for this run: log names end in it\n"
    "  --customer TEXT   the vehicle's customer, for this run: log headers name it\n"
    "  --profile FILE    host profile, where kvtdiag config keeps settings (default:\n"
    "                    ~/.config/kvtll/host-profile.ini)\n"
    "  -v, --verbose     more detail on stderr\n";

// Closes both every command's footer and the program's own footer.
const char* const kContractHelp =
    "Exit codes: 0 done; 1 the operation failed (port, ECU, link, file, data); 2 bad command line;\n"
    "128 + the signal's number for a run a stop signal ended (130 for Ctrl-C).\n"
    "Settings: the command line wins over the environment, which wins over what kvtdiag config keeps.\n"
    "Environment: KVTLL_HOME (installation), KVTDIAG_PORT (port), KVTDIAG_LANG (language of the\n"
    "model texts), KVTLL_PORT_<NAME> (maps a port name such as COM1 to a device),\n"
    "KVTLL_MACHINE_REGISTRY and KVTLL_USER_REGISTRY (settings files, default\n"
    "/etc/kvtll/machine-settings and ~/.config/kvtll/user-settings), KVTDIAG_ANSWER_WINDOW (ms each\n"
    "serial-line, length-framed or eQV attempt waits for an answer to begin, for a slow interface;\n"
    "a silent attempt then reads the port up to six more times, 10 ms + 1 ms a byte each).\n"
    "A first argument that starts with '-' goes after \"--\": kvtdiag formula -- \"-DATA\" DATA=1";

// Lines to try on the sample installation, whatever the command.
const std::vector<CommandExample> kExamples = {
    "kvtdiag products --install /opt/kvtll",
    {"kvtdiag identify --port /dev/ttyUSB0", "LF400"},
    {"kvtdiag dtc --port /dev/ttyUSB0", "LF400"},
    {"kvtdiag dtc --port /dev/ttyUSB0 --lang deu --serial SN-1234 --customer \"Bauer GmbH\"", "LF400"},
    {"KVTDIAG_PORT=/dev/ttyUSB0 kvtdiag datalist --table engine --watch --count 3", "LF400"},
    "kvtdiag test list sl200",
    {"kvtdiag --json eqv read --file eQV/RMNEV-70196.bin --port /dev/ttyUSB0", "eQV engine"},
};

// Pads each line to the longest line of the list, so the "# ECU:" notes line up two spaces past
// it. With lines of 30 and 40 characters, the first gets 12 spaces and the second 2. Lines without
// an ECU still count toward the width. An empty list gives no heading at all.
std::string ExamplesText(const std::vector<CommandExample>& examples) {
    if (examples.empty()) return {};
    size_t width = 0;
    for (const CommandExample& example : examples) width = std::max(width, example.line.size());
    std::string text = "\nExamples (\"# ECU:\" names the ECU of the sample installation an example needs on the\n"
                       "port; kvt-ecusim plays each with its scenario in sample/sim):\n";
    for (const CommandExample& example : examples)
        text += "  " + example.line +
                (example.ecu.empty() ? "" : std::string(width - example.line.size() + 2, ' ') + "# ECU: " + example.ecu) +
                "\n";
    return text;
}

// A command's help footer: the global options, then its examples, then the exit codes and
// environment.
std::string Footer(const std::vector<CommandExample>& examples) {
    return std::string("\n") + kGlobalHelp + ExamplesText(examples) + "\n" + kContractHelp;
}

std::vector<std::string> Names(const std::vector<CLI::App*>& commands) {
    std::vector<std::string> names;
    for (const CLI::App* command : commands) names.push_back(command->get_name());
    return names;
}

// Without a filter, CLI11's get_subcommands returns only the parsed subcommands, which Run relies
// on; this filter returns all of them.
std::vector<CLI::App*> Subcommands(CLI::App& app) {
    return app.get_subcommands([](CLI::App*) { return true; });
}

CLI::App* FindSubcommand(CLI::App& app, const std::string& name) {
    for (CLI::App* command : Subcommands(app))
        if (command->get_name() == name) return command;
    return nullptr;
}

// "-3" or "-0.5": a value, not an option.
bool IsNumber(const std::string& arg) {
    // strtod must use up the whole word: "-3" and "-0.5" pass, "-x" leaves end at the start and
    // fails, and an empty word fails.
    char* end = nullptr;
    std::strtod(arg.c_str(), &end);
    return !arg.empty() && end == arg.c_str() + arg.size();
}

// "kvtdiag datalist --help": the help of the deepest command the arguments name.
std::string HelpOf(CLI::App& app, const std::vector<std::string>& args) {
    // Words that name no subcommand at the current level are skipped, so options and their values
    // between commands do not stop the descent: "--json datalist --table engine" gives "kvtdiag
    // datalist --help".
    CLI::App* level = &app;
    std::string path = "kvtdiag ";
    for (const std::string& arg : args) {
        if (arg == "--") break;
        if (CLI::App* command = FindSubcommand(*level, arg)) {
            path += arg + " ";
            level = command;
        }
    }
    return path + "--help";
}

// The global options that take the next word as their value. "--port=/dev/ttyUSB0" does not match
// and so skips no extra word, because its value is already in it.
bool TakesValue(const std::string& option) {
    return option == "--install" || option == "--port" || option == "--profile" || option == "--lang" ||
           option == "--serial" || option == "--customer";
}

// "unknown command 'identfy'; did you mean 'identify'?" when the command words (the
// first words that are no options, nested as deep as the commands go) name none.
std::optional<std::string> UnknownCommand(CLI::App& app, const std::vector<std::string>& args) {
    // Descends one command level for each word that is not an option. The path collects the named
    // levels, so "log lst" reports 'log lst' and points to "kvtdiag log --help".
    CLI::App* level = &app;
    std::string path;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") break;
        // At the top level a value-taking global option skips its value, so "--port identify" does
        // not read the device name as a command.
        if (arg.rfind("-", 0) == 0) {
            if (level == &app && TakesValue(arg)) ++i;
            // Once inside a command, its options may take values that look like words, so the
            // first option ends the search.
            if (level != &app) break;   // the command's own options and values follow
            continue;
        }
        const std::vector<CLI::App*> commands = Subcommands(*level);
        // A command without subcommands takes positionals next (formula EXPR), which are no
        // command words.
        if (commands.empty()) break;
        CLI::App* command = FindSubcommand(*level, arg);
        if (!command)
            return "unknown command '" + path + arg + "'" + DidYouMean(arg, Names(commands)) +
                   "; see kvtdiag " + path + "--help";
        path += arg + " ";
        level = command;
    }
    return std::nullopt;
}

// Gathers the long names of every command in the tree, so a name counts as known if any command
// has it, not just the command named.
void CollectLongNames(const CLI::App& app, std::vector<std::string>& names) {
    for (const CLI::Option* option : app.get_options())
        for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
    for (CLI::App* command : const_cast<CLI::App&>(app).get_subcommands([](CLI::App*) { return true; }))
        CollectLongNames(*command, names);
}

// What went wrong on the command line, with a suggestion where a word was mistyped.
std::string UsageMessage(CLI::App& app, const std::vector<std::string>& args, const CLI::ParseError& error) {
    // Checks the raw words in order and returns the first problem it finds; CLI11's own message is
    // the last resort.
    std::vector<std::string> known;
    CollectLongNames(app, known);
    for (const std::string& arg : args) {
        if (arg == "--") break;
        // A single-dash word other than -v, -h or a number is taken for a value the user meant,
        // such as "-DATA", so the advice is to put it after "--".
        if (arg.size() > 1 && arg[0] == '-' && arg[1] != '-' && arg != "-v" && arg != "-h" && !IsNumber(arg))
            return "unknown option '" + arg + "'; an argument that starts with '-' goes after \"--\" (kvtdiag formula -- \"" +
                   arg + "\")";
        // Only words starting with "--" are checked; "--port=x" is compared as "--port".
        if (arg.rfind("--", 0) != 0) continue;
        const std::string name = arg.substr(0, arg.find('='));
        if (std::find(known.begin(), known.end(), name) == known.end())
            return "unknown option '" + name + "'" + DidYouMean(name, known) + "; see kvtdiag --help";
    }
    // Only the top-level words are searched, for the first one that names a command that has
    // commands of its own: "kvtdiag log" gives "'log' needs a command: ...".
    if (error.get_name() == "RequiredError" && std::string(error.what()).find("subcommand") != std::string::npos) {
        // The deepest command named wants one of its own.
        for (const std::string& arg : args)
            if (CLI::App* command = FindSubcommand(app, arg); command && !Subcommands(*command).empty())
                return "'" + arg + "' needs a command: " + Joined(Names(Subcommands(*command))) + "; see kvtdiag " + arg +
                       " --help";
        // No such word was found, so the program itself lacked a command.
        return "no command given; see kvtdiag --help";
    }
    // Any other parse error keeps CLI11's text and points to the help of the deepest command
    // named.
    return std::string(error.what()) + "; see " + HelpOf(app, args);
}

// Scans the raw words before any parse, so that even a bad command line is reported as JSON; a
// "--json" after "--" is a value and does not count.
bool WantsJson(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (arg == "--") return false;
        if (arg == "--json") return true;
    }
    return false;
}

// The program's command line: the global options bound to global, and every registered
// command with its run.
class CommandApp {
public:
    // The options are bound to the caller's GlobalOptions, so a parse fills it directly; Run then
    // reads the option counts.
    explicit CommandApp(GlobalOptions& global) : m_global(global) {
        m_app.set_version_flag("--version", std::string("kvtdiag ") + KVTLL_VERSION);
        // Exactly one command must be given; CLI11 raises a RequiredError otherwise, which
        // UsageMessage rewrites.
        m_app.require_subcommand(1);

        m_globals.push_back(m_app.add_flag("--json", global.json, "One JSON document on stdout, also for errors"));
        m_globals.push_back(m_app.add_option("--install", global.installDir,
                                             "Installation folder (default: KVTLL_HOME, else kept by kvtdiag config, else the "
                                             "library's own)"));
        // Kept apart from the others because Run reads its count to set portGiven.
        m_port = m_app.add_option("--port", global.port,
                                  "Serial port of the diagnostic interface (device path or name; "
                                  "default: KVTDIAG_PORT, else kept by kvtdiag config or the last start-up)");
        m_globals.push_back(m_port);
        m_globals.push_back(m_app.add_option(
            "--lang", global.lang,
            "Language of the model texts: a code of the installation's language files, any case "
            "(default: KVTDIAG_LANG, else kept by kvtdiag config, else the locale's)"));
        m_globals.push_back(
            m_app.add_option("--serial", global.serial, "The vehicle's serial number, for this run (log names end in it)"));
        m_globals.push_back(
            m_app.add_option("--customer", global.customer, "The vehicle's customer, for this run (log headers name it)"));
        m_globals.push_back(m_app.add_option("--profile", global.profile,
                                             "Host profile (INI file; default ~/.config/kvtll/host-profile.ini)"));
        m_globals.push_back(m_app.add_flag("-v,--verbose", global.verbose, "More detail on stderr"));

        auto& registry = CommandRegistry();
        // Sorts the shared registry in place by name, so help lists the commands alphabetically
        // whatever order the static registrations ran in.
        std::sort(registry.begin(), registry.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
        for (const auto& entry : registry) {
            CLI::App* cmd = m_app.add_subcommand(entry.name, entry.description);
            // Options the command does not know pass up to the program, so the global options may
            // also follow the command's name.
            cmd->fallthrough();
            // The setup adds the command's own options and returns its run, which is keyed by the
            // subcommand that a parse selects.
            m_runs[cmd] = entry.setup(*cmd, global);
            // Subcommands that the setup created get the same footer, after any footer they set
            // themselves.
            for (CLI::App* help : Subcommands(*cmd)) help->footer(help->get_footer() + Footer(entry.examples));
            cmd->footer(cmd->get_footer() + Footer(entry.examples));
        }

        // After the commands: they would inherit it.
        m_app.footer("\nOutput: tables for people; with --json one document on stdout for every command, also for\n"
                     "errors: {\"ok\": true, ...} or {\"ok\": false, \"error\": {\"code\": <library error code or null>,\n"
                     "\"message\": \"...\"}}, with \"warnings\" when there were any; numbers are numbers, paths\n"
                     "absolute. A watch (datalist --watch) prints a line a refresh before that document, a batch a\n"
                     "document a step: JSON Lines. Commands that talk to an ECU need the port (--port,\n"
                     "KVTDIAG_PORT or \"Port\" in section DeviceInfo of the host profile, which kvtdiag config sets\n"
                     "and a start-up that found the ECU keeps).\n"
                     "Run kvtdiag COMMAND --help for a command's options and examples.\n" +
                     ExamplesText(kExamples) + "\n" + std::string(kContractHelp));
    }

    // bStep: a step of a batch, whose global options are the batch's.
    int Run(const std::vector<std::string>& args, bool bStep) {
        // Checked before the parse so that a mistyped command gets a suggestion instead of CLI11's
        // error.
        if (const auto unknown = UnknownCommand(m_app, args)) return Fail(*unknown, std::nullopt, kExitUsage);
        try {
            std::vector<std::string> reversed(args.rbegin(), args.rend());   // CLI11 takes them last first
            m_app.parse(reversed);
        } catch (const CLI::Success& e) {
            // CLI11's exit for a Success such as --help returns its exit code, 0; in a step the
            // JSON mode stays as the batch set it.
            if (bStep) return m_app.exit(e, JsonOutput() ? std::cerr : std::cout);   // JSON Lines stay JSON
            SetJsonOutput(false);   // --help and --version print their text, also with --json
            return m_app.exit(e);
        } catch (const CLI::ParseError& e) {
            return Fail(UsageMessage(m_app, args, e), std::nullopt, kExitUsage);
        }
        // Only a whole run sets portGiven; a step keeps the batch's value through its copy.
        if (!bStep) m_global.portGiven = m_port->count() > 0;
        // Counts are known only after the parse, so this check follows it; --help and --version
        // are not among these options and stay allowed in a step.
        for (const CLI::Option* option : m_globals)
            if (bStep && option->count() > 0)
                return Fail(option->get_name() + " applies to the whole batch: give it before 'batch' (kvtdiag " +
                                option->get_name() + " ... batch)",
                            std::nullopt, kExitUsage);

        // After a successful parse this lists only the selected command; a command whose setup
        // returned an empty run is passed over.
        for (CLI::App* sub : m_app.get_subcommands()) {
            const auto it = m_runs.find(sub);
            if (it == m_runs.end() || !it->second) continue;
            try {
                return it->second();
            } catch (const CommandFailure& e) {
                // A CommandFailure carries its own library code and exit code; any other exception
                // gets Fail's defaults.
                return Fail(e.what(), e.LibraryCode(), e.ExitCode(), e.Members());
            } catch (const std::exception& e) {
                return Fail(e.what());
            }
        }
        // Reached only when the selected command has no run.
        return Fail("no command given; see kvtdiag --help", std::nullopt, kExitUsage);
    }

private:
    CLI::App m_app{"kvtdiag - engine ECU diagnosis from the command line", "kvtdiag"};
    // The caller's options, which the app's options are bound to; they must outlive this object.
    GlobalOptions& m_global;
    std::vector<const CLI::Option*> m_globals;
    CLI::Option* m_port = nullptr;
    std::map<CLI::App*, CommandRun> m_runs;
};

}  // namespace

// The JSON mode is set before the app is built, so usage failures already follow it.
int RunCommandLine(const std::vector<std::string>& args, GlobalOptions& global) {
    SetJsonOutput(WantsJson(args));
    return CommandApp(global).Run(args, false);
}

int RunStep(const std::vector<std::string>& words, const GlobalOptions& batch) {
    // The step's options are bound to this copy, so whatever its parse writes lands here and the
    // batch's options stay as they are.
    GlobalOptions global = batch;   // what the step's command is bound to
    return CommandApp(global).Run(words, true);
}
