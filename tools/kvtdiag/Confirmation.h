// Asking before a command changes an ECU or deletes data: on a terminal the user answers
// the question; otherwise (scripts, pipes) only --yes confirms.
#pragma once

#include <string>

// Returns when the change is confirmed: by bYes, or by "y"/"yes" typed on a terminal.
// Throws CommandFailure otherwise: exit 2 without a terminal and without --yes (nothing
// can be asked), exit 1 when the user declined.
void Confirm(const std::string& question, bool bYes);
