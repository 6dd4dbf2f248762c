// Confirmation of an operation that changes the ECU or deletes data: on a terminal the
// technician types "yes"; otherwise --yes must be given, checked before anything is sent or
// changed.
#pragma once

#include <string>

// Whether a terminal may be asked at all; a batch asks no one, its steps confirm with --yes
// on their own lines. Set once, before the commands run.
void SetAskingAllowed(bool bAllowed);

// Throws CommandFailure (exit 2) when neither a terminal nor --yes can confirm: "<what>
// <change>: confirm it with --yes ...".
void RequireConfirmationMeans(bool bYes, const std::string& what, const std::string& change = "changes the ECU");
// With --yes true; otherwise asks "<question> Type yes to go on: " on the terminal and
// returns whether the answer was "yes".
bool Confirm(bool bYes, const std::string& question);
