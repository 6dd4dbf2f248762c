// kvtdiag's manual page (roff, section 1), made from the command line's description
// (CliDescription.h): every command with its options and positionals, the global options,
// and the closing text of --help (output, examples, exit codes, environment).
#pragma once

#include <string>

struct CliCommand;

std::string ManPage(const CliCommand& program, const std::string& version, const std::string& closing);
