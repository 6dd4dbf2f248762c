// kvtdiag: the command-line host of the diagnostic library.
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "Command.h"
#include "CommandLine.h"
#include "Output.h"

int main(int argc, char** argv) {
    // Output to a closed pipe is a failed write like any other, not the end of the process:
    // a run that changes the ECU must still leave it as it should be.
    std::signal(SIGPIPE, SIG_IGN);
    // Messages for people never wait for the output: a reader that stopped reading it must
    // not hold back "stopping after ..." (nor the end a second Ctrl-C asks for).
    std::cerr.tie(nullptr);
    GlobalOptions global;
    return FinishRun(RunCommandLine(std::vector<std::string>(argv + 1, argv + argc), global));
}
