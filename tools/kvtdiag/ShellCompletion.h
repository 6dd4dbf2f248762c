// Completion scripts for bash and zsh, made from the command line's description
// (CliDescription.h): the commands, each command's options (the global ones too), and for
// values and positionals the words of the installation, which the script asks kvtdiag
// for when it completes (kvtdiag completion words products|tests|keys).
#pragma once

#include <string>

struct CliCommand;

enum class Shell { Bash, Zsh };

std::string CompletionScript(const CliCommand& program, Shell shell);
