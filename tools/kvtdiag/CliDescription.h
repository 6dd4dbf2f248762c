// kvtdiag's command line as data, read from the same CLI11 definitions that print --help:
// the commands (hidden ones left out), their options and positionals. Shell completion and
// the man page are made from it, so they always show what --help shows.
#pragma once

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

struct CliArgument {
    std::vector<std::string> names;   // "--device", "--product"; a positional: its name
    std::string type;                 // as --help shows it: "PRODUCT", "FILE", "TEXT"; empty for a flag
    std::string description;
};

struct CliCommand {
    std::string path;   // "log list"; empty for the program itself
    std::string description;
    std::vector<CliArgument> options;
    std::vector<CliArgument> positionals;
    std::vector<CliCommand> commands;
};

CliCommand DescribeCli(const CLI::App& app, const std::string& path = std::string());

// The kind of words a completion offers for an argument's value: "products", "tests" or
// "keys" (from the installation at completion time), "folders", or empty (file names, or
// the user's own words).
std::string CompletionWords(const CliArgument& argument);
