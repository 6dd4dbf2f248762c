// Runs the kvtdiag binary as a user would, capturing its exit code, stdout and stderr.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

struct KvtdiagResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// arguments: the command line after the program name, already quoted for the shell.
// errFile: where stderr is collected (inside the test's own folder).
// prefix: what goes before the program on the shell's line (variables, a wrapper).
inline KvtdiagResult RunKvtdiag(const std::string& arguments, const std::filesystem::path& errFile,
                                const std::string& prefix = std::string()) {
    const std::string command =
        prefix + " '" + KVTDIAG_PATH + "' " + arguments + " 2>'" + errFile.string() + "'";
    KvtdiagResult result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.out.append(buffer, n);
    const int status = ::pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(errFile);
    result.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return result;
}
