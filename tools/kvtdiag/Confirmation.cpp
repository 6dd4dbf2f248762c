/*
 * Confirm throws instead of returning false. --yes returns at once, and no terminal gives a usage
 * failure. Any typed answer other than y or yes, in any case, fails with CommandFailure's default
 * codes.
 */
#include "Confirmation.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <iostream>

#include "Command.h"
#include "Output.h"

void Confirm(const std::string& question, bool bYes) {
    if (bYes) return;
    if (!isatty(STDIN_FILENO) || !isatty(STDERR_FILENO))
        throw CommandFailure("this changes the ECU: confirm with --yes when no terminal can ask (" + question + ")",
                             std::nullopt, kExitUsage);
    std::cerr << "kvtdiag: " << question << " [y/N] " << std::flush;
    std::string answer;
    std::getline(std::cin, answer);
    std::transform(answer.begin(), answer.end(), answer.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // After lowering, "Y" and "Yes" confirm; an empty line or the end of input declines.
    if (answer != "y" && answer != "yes") throw CommandFailure("not confirmed: nothing was changed");
}
