/*
 * Keeps one process-wide flag, which a batch clears, and checks before a change whether it can be
 * confirmed at all. --yes always suffices. Without it, a batch or a run lacking a terminal on
 * stdin and stderr throws a usage failure. Confirm asks only when --yes is missing.
 */
#include "Confirm.h"

#include <unistd.h>

#include <iostream>

#include "Command.h"
#include "Output.h"

namespace {

bool g_bAskingAllowed = true;

bool OnTerminal() {
    // The answer comes from stdin and the question goes to stderr, so both must be terminals.
    return isatty(STDIN_FILENO) != 0 && isatty(STDERR_FILENO) != 0;
}

}  // namespace

void SetAskingAllowed(bool bAllowed) { g_bAskingAllowed = bAllowed; }

void RequireConfirmationMeans(bool bYes, const std::string& what, const std::string& change) {
    if (!bYes && !g_bAskingAllowed)
        throw CommandFailure(what + " " + change + ": in a batch confirm it with --yes on its line", std::nullopt,
                             kExitUsage);
    if (!bYes && !OnTerminal())
        throw CommandFailure(what + " " + change + ": confirm it with --yes when kvtdiag does not run on a terminal",
                             std::nullopt, kExitUsage);
}

bool Confirm(bool bYes, const std::string& question) {
    if (bYes) return true;
    std::cerr << "kvtdiag: " << question << " Type yes to go on: " << std::flush;
    std::string answer;
    std::getline(std::cin, answer);
    // Only the exact word yes counts: "y", "YES" or an empty line decline, and so does the end of
    // input, which leaves answer empty.
    return answer == "yes";
}
