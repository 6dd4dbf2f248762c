// The command line of kvtdiag: the global options and every registered command, parsed
// and run under the output contract of Output.h.
#pragma once

#include <string>
#include <vector>

struct GlobalOptions;

// Runs the command that args (the words after the program's name) names, with global
// filled from the global options among them. Failures, of the command line too, are
// reported through Output.h; returns the exit code (the caller ends the run: FinishRun).
int RunCommandLine(const std::vector<std::string>& args, GlobalOptions& global);

// Runs one step of a batch: words name a command as args do, without global options (a
// step that gives one fails as a bad command line); the step runs with the batch's.
int RunStep(const std::vector<std::string>& words, const GlobalOptions& batch);
