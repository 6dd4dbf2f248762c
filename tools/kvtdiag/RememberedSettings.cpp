/*
 * Resolves the settings kvtdiag keeps in the host profile and checks text meant for vehicle log
 * names. A table maps each key to its profile section and entry. FindRememberedSetting looks a key
 * up by name, and FromProfile reads its value, treating an empty entry as absent.
 * ChooseInstallation and ChooseLanguage take the command line, then the environment, then the
 * profile; an environment variable set to empty counts as unset.
 */
#include "RememberedSettings.h"

#include <cstdlib>
#include <filesystem>

#include "Output.h"
#include "Suggest.h"
#include "platform/HostProfile.h"

namespace {

// Counted in the CString's char16_t units, as GetLength reports them.
constexpr size_t kLongestVehicleText = 64;

// key must name an entry of the table: FindRememberedSetting throws a usage failure otherwise.
std::optional<ChosenValue> FromProfile(IHostProfile& profile, const char* key, const std::string& profilePath) {
    const RememberedSetting& setting = FindRememberedSetting(key);
    const std::string value =
        profile.GetProfileString(CString::FromUtf8(setting.section), CString::FromUtf8(setting.entry)).ToUtf8();
    if (value.empty()) return std::nullopt;
    return ChosenValue{value, WhereKept(setting, profilePath)};
}

const char* Environment(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

}  // namespace

// lexically_normal keeps a trailing separator as an empty filename: "/opt/kvt/./" becomes
// "/opt/kvt/", whose parent_path is "/opt/kvt". The root "/" has no filename either but is
// returned as it is.
std::string AbsoluteFolderPath(const std::string& folder) {
    const std::filesystem::path path = std::filesystem::absolute(folder).lexically_normal();
    return (path.has_filename() || path == path.root_path() ? path : path.parent_path()).string();
}

// Built once on first use and returned by reference; its order is the order keys appear in
// messages.
const std::vector<RememberedSetting>& RememberedSettings() {
    static const std::vector<RememberedSetting> settings = {
        {"install", "kvtdiag", "Install", nullptr, "the installation folder"},
        {"port", "DeviceInfo", "Port", nullptr, "the interface's serial port (kept when a start-up found the ECU)"},
        {"lang", "kvtdiag", "Language", nullptr, "the code of the language files the model texts come from"},
        {"serial", "InputInfo", "Frame Number1", "Frame Number2", "the vehicle's serial number, in log names"},
        {"customer", "InputInfo", "Customer Code", nullptr, "the vehicle's customer, in log headers"},
    };
    return settings;
}

// Keys are compared with SameName. On a miss every key has been collected in table order, for both
// the suggestion and the listed keys.
const RememberedSetting& FindRememberedSetting(const std::string& key) {
    std::vector<std::string> keys;
    for (const RememberedSetting& setting : RememberedSettings()) {
        if (SameName(setting.key, key)) return setting;
        keys.push_back(setting.key);
    }
    std::string list;
    for (const std::string& name : keys) list += (list.empty() ? "" : ", ") + name;
    throw CommandFailure("no setting '" + key + "'" + DidYouMean(key, keys) + ": kvtdiag remembers " + list,
                         std::nullopt, kExitUsage);
}

std::string WhereKept(const RememberedSetting& setting, const std::string& profilePath) {
    return "\"" + std::string(setting.entry) + "\" in section " + setting.section + " of the host profile " + profilePath;
}

std::string HostProfilePath(const GlobalOptions& global) {
    return global.profile.empty() ? GetDefaultHostProfilePath().ToUtf8()
                                  : std::filesystem::absolute(global.profile).string();
}

std::optional<ChosenValue> ChooseInstallation(const GlobalOptions& global, IHostProfile& profile,
                                              const std::string& profilePath) {
    if (!global.installDir.empty())
        return ChosenValue{AbsoluteFolderPath(global.installDir), "--install"};
    // An unset or empty KVTLL_HOME falls through to the profile. The value from this variable is
    // used as given, unlike the other two sources.
    if (const char* home = Environment("KVTLL_HOME")) return ChosenValue{home, "KVTLL_HOME"};
    std::optional<ChosenValue> kept = FromProfile(profile, "install", profilePath);
    if (kept) kept->value = AbsoluteFolderPath(kept->value);
    return kept;
}

std::optional<ChosenValue> ChooseLanguage(const GlobalOptions& global, IHostProfile& profile,
                                          const std::string& profilePath) {
    if (global.lang) return ChosenValue{*global.lang, "--lang"};
    if (const char* lang = Environment("KVTDIAG_LANG")) return ChosenValue{lang, "KVTDIAG_LANG"};
    return FromProfile(profile, "lang", profilePath);
}

// Checks run in order and the first failure is reported: empty, too long, each character, "..",
// then blanks at either end. Control characters cover 0x00–0x1F, DEL and 0x80–0x9F. "AB/12"
// reports "it holds a path separator ('/')".
std::string VehicleTextProblem(const std::string& text) {
    const CString wide = CString::FromUtf8(text);
    if (wide.IsEmpty()) return "it is empty";
    if (static_cast<size_t>(wide.GetLength()) > kLongestVehicleText)
        return "it is longer than " + std::to_string(kLongestVehicleText) + " characters";
    for (int i = 0; i < wide.GetLength(); ++i) {
        const char16_t ch = wide[i];
        if (ch < 0x20 || ch == 0x7F || (ch >= 0x80 && ch < 0xA0)) return "it holds a control character";
        if (ch == u'/' || ch == u'\\') return "it holds a path separator ('" + std::string(1, char(ch)) + "')";
    }
    if (text.find("..") != std::string::npos) return "it holds \"..\"";
    // Reached only for non-empty text, so GetAt(0) and the last index are both valid.
    if (wide.GetAt(0) == u' ' || wide.GetAt(wide.GetLength() - 1) == u' ') return "it begins or ends with a blank";
    return {};
}
