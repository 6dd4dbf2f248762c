// What kvtdiag remembers between runs. It lives in the host profile (the INI file
// --profile names, default ~/.config/kvtll/host-profile.ini), beside what the library keeps
// there itself (the protocol of the last start-up), in the entries the library reads where
// it has them (the port, and the frame numbers and customer that go into every log):
//
//   install   [kvtdiag] Install       the installation folder
//   port      [DeviceInfo] Port       the interface's serial port (the last one that worked)
//   lang      [kvtdiag] Language      the code of the language files the model texts come from
//   serial    [InputInfo] Frame Number1, and Frame Number2 emptied   the vehicle's serial number
//   customer  [InputInfo] Customer Code                             its customer
//
// A value on the command line wins over the environment (KVTLL_HOME, KVTDIAG_PORT,
// KVTDIAG_LANG), which wins over the profile; without any, the library's defaults hold.
// Each change replaces the file whole, under a lock, so a reader sees it all or not at
// all; a profile the user named is never given a folder it lacks.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Command.h"

class IHostProfile;

struct RememberedSetting {
    const char* key;        // as `kvtdiag config` names it
    const char* section;
    const char* entry;
    const char* emptied;    // an entry set empty with it, so that it adds nothing; nullptr: none
    const char* meaning;
};

const std::vector<RememberedSetting>& RememberedSettings();
// The setting of this key (any letter case); throws CommandFailure (exit 2) naming the keys
// otherwise.
const RememberedSetting& FindRememberedSetting(const std::string& key);
// "\"Port\" in section DeviceInfo of the host profile FILE", for messages.
std::string WhereKept(const RememberedSetting& setting, const std::string& profilePath);

// The host profile in use: --profile made absolute, else the default one.
std::string HostProfilePath(const GlobalOptions& global);

// The folder as an absolute path without "." or ".." and without a trailing '/'.
std::string AbsoluteFolderPath(const std::string& folder);

// A value and where it came from ("--install", "KVTLL_HOME", WhereKept(...)).
struct ChosenValue {
    std::string value;
    std::string source;
};

// The installation named by --install, else KVTLL_HOME, else the profile; nothing: the
// library's own folder. A folder from --install or the profile is made absolute.
std::optional<ChosenValue> ChooseInstallation(const GlobalOptions& global, IHostProfile& profile,
                                              const std::string& profilePath);
// The language code named by --lang, else KVTDIAG_LANG, else the profile; nothing: the
// user's locale.
std::optional<ChosenValue> ChooseLanguage(const GlobalOptions& global, IHostProfile& profile,
                                          const std::string& profilePath);

// Empty when text may stand for a vehicle's serial number or customer, which go into the
// names of log files; otherwise what is wrong with it (empty, too long, a line break or
// other control character, a path separator, "..").
std::string VehicleTextProblem(const std::string& text);
