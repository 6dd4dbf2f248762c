// kvtdiag: the command-line host of the diagnostic library.
#include <csignal>
#include <string>
#include <vector>

#include "Command.h"
#include "CommandLine.h"
#include "Output.h"

int main(int argc, char** argv) {
    // Output to a closed pipe is a failed write like any other, not the end of the process:
    // a run that changes the ECU must still leave it as it should be.
    std::signal(SIGPIPE, SIG_IGN);
    GlobalOptions global;
    return FinishRun(RunCommandLine(std::vector<std::string>(argv + 1, argv + argc), global));
}
