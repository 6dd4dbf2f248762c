// kvtdiag batch: several commands in one process, so that a script pays the start-up of
// a diagnosis once. Each line names a command as kvtdiag's own command line does, and the
// command runs with the same code: the port stays open and the start-up (protocol
// inquiry, identification, model) done by the first command that needs it serves the
// commands after it, until one fails.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "BatchLine.h"
#include "Command.h"
#include "CommandLine.h"
#include "Confirm.h"
#include "Output.h"
#include "Session.h"

namespace {

struct BatchOptions {
    std::string file = "-";
    bool keepGoing = false;
};

std::string Trimmed(const std::string& line) {
    const size_t first = line.find_first_not_of(" \t\r");
    return first == std::string::npos ? std::string() : line.substr(first, line.find_last_not_of(" \t\r") + 1 - first);
}

// The step's words, without a leading "kvtdiag" (a line copied from a shell).
std::vector<std::string> CommandWords(std::vector<std::string> words) {
    if (!words.empty() && words.front() == "kvtdiag") words.erase(words.begin());
    return words;
}

// The step's document on one line, out at once, so that a reader sees each step as it
// ends; false when stdout cannot be written.
bool PrintStep(const StepResult& step) {
    if (JsonOutput()) std::cout << step.document.dump() << '\n';
    std::cout.flush();
    return static_cast<bool>(std::cout);
}

int Run(const BatchOptions& options, const GlobalOptions& global) {
    if (global.kept) throw CommandFailure("a batch cannot run another batch", std::nullopt, kExitUsage);
    std::ifstream file;
    if (options.file != "-") {
        file.open(options.file);
        if (!file)
            throw CommandFailure("the batch file " + std::filesystem::absolute(options.file).string() +
                                 " cannot be read: " + std::strerror(errno));
    }
    std::istream& in = options.file == "-" ? std::cin : file;

    SetAskingAllowed(false);   // the input holds the steps, not answers
    KeptSession kept(global);
    GlobalOptions batch = global;
    batch.kept = &kept;
    int exitCode = kExitOk;
    for (std::string line; std::getline(in, line);) {
        const BatchLine split = SplitBatchLine(line);
        if (split.words.empty() && split.problem.empty()) continue;
        const std::string step = Trimmed(line);
        if (!JsonOutput()) std::cout << "> " << step << std::endl;
        BeginStep(step);
        const StepResult result = EndStep(split.problem.empty() ? RunStep(CommandWords(split.words), batch)
                                                                : Fail(split.problem, std::nullopt, kExitUsage));
        if (!PrintStep(result)) {
            std::cerr << "kvtdiag: cannot write the output: " << std::strerror(errno ? errno : EIO) << '\n';
            exitCode = kExitFailure;
            break;
        }
        if (result.exitCode == kExitOk) continue;
        kept.ForgetDiagnosis();   // whatever failed, the next step that needs the ECU starts up again
        if (exitCode == kExitOk) exitCode = result.exitCode;
        if (!options.keepGoing || result.exitCode >= kExitSignalBase) break;
    }
    EndSteps(exitCode);
    return exitCode;
}

CommandRegistration batchCommand(
    "batch",
    "Run several commands, one a line, in one process: the start-up of a diagnosis is done once for all of them",
    {{"kvtdiag batch batch/lf400-check.txt --port /dev/ttyUSB0", "LF400"},
     {"kvtdiag --json batch --keep-going batch/lf400-check.txt --port /dev/ttyUSB0", "LF400"}},
    [](CLI::App& cmd, GlobalOptions& global) -> CommandRun {
        auto options = std::make_shared<BatchOptions>();
        cmd.add_option("FILE", options->file, "The commands, one a line (default, or -: standard input)");
        cmd.add_flag("--keep-going", options->keepGoing,
                     "Run the steps after a failed one too (the exit code stays the first failure's)");
        cmd.footer("\nThe steps come from FILE or, without one, from standard input (printf 'products\\n' | kvtdiag batch).\n"
                   "Each line is a command line after \"kvtdiag\" (the word itself may stand first), quoted as in a\n"
                   "shell ('...', \"...\", \\); empty lines and lines starting with # are skipped. The global\n"
                   "options (--port, --install, --lang, --serial, --customer, --profile, --json, -v) are the\n"
                   "batch's: a step that gives one fails as a bad command line. Commands that change the ECU or delete data need --yes on their line:\n"
                   "nobody is asked.\n"
                   "Output: each step's output as the command prints it, after a line \"> STEP\"; with --json one\n"
                   "document a line (JSON Lines) for each step as it ends, with \"step\" (its line) and \"exit\" (its\n"
                   "exit code) besides the command's own members.\n"
                   "The port stays open, and the start-up of a diagnosis (protocol inquiry, identification, model)\n"
                   "that the first command working on the ECU does serves the steps after it; after a failed step\n"
                   "the next one starts up again (identify --model and eqv leave no start-up standing either).\n"
                   "The batch stops at the first failed step, or with --keep-going after the last; its exit code is\n"
                   "the first failed step's. A stop signal (Ctrl-C) ends the step under way as it ends the command\n"
                   "on its own, and the batch with it (exit 128 + the signal's number); an interface that goes\n"
                   "away ends the batch (exit 1).\n");
        return [options, &global] { return Run(*options, global); };
    });

}  // namespace
