// The user's own folder of this library's files (host profile, user settings, and the
// stores the installation folder cannot hold).
#pragma once

#include "platform/String.h"

// "$XDG_CONFIG_HOME/kvtll" (an absolute XDG_CONFIG_HOME only), else "$HOME/.config/kvtll";
// empty when neither is set.
CString GetUserConfigFolder();
