// kvtdiag config: the settings kvtdiag remembers between runs (RememberedSettings.h), listed,
// read, set and removed. A value is checked before it is kept: an installation that holds
// a product list, a port that names a serial device, a language the installation has, a
// serial number or customer that can stand in a file name.
#include <filesystem>
#include <iostream>
#include <memory>

#include "Command.h"
#include "InstallationCheck.h"
#include "Language.h"
#include "Output.h"
#include "RememberedSettings.h"
#include "Session.h"
#include "platform/HostProfile.h"
#include "platform/ModuleFolder.h"
#include "platform/SerialPort.h"

namespace {

struct ConfigOptions {
    std::string key;
    std::string value;
};

// The host profile kvtdiag keeps its settings in; a folder the user named is not made.
class KeptSettings {
public:
    // m_path is declared before m_profile, so it is built first; the profile is then opened from
    // that path. Swapping the two fields would open the profile from an empty string.
    explicit KeptSettings(const GlobalOptions& global)
        : m_path(HostProfilePath(global)), m_profile(CString::FromUtf8(m_path), global.profile.empty()) {}

    const std::string& Path() const { return m_path; }
    IHostProfile& Profile() { return m_profile; }

    // Returns nullopt only when the entry is absent. An entry that holds an empty string comes
    // back as an empty value, not as unset.
    std::optional<std::string> Get(const RememberedSetting& setting) {
        // This is the default handed to GetProfileString. Getting it back is read as "the entry is
        // absent", which keeps an absent entry apart from one kept as an empty string.
        const CString missing(u"\uFFFF");
        const CString value =
            m_profile.GetProfileString(CString::FromUtf8(setting.section), CString::FromUtf8(setting.entry), missing);
        if (value == missing) return std::nullopt;
        return value.ToUtf8();
    }

    // The setting and the entry it empties in one write; none: removed.
    void Change(const RememberedSetting& setting, const std::optional<std::string>& value) {
        // The first change sets or removes the setting's own entry. Both changes go to
        // ChangeEntries together, so the two entries are written in one call.
        std::vector<CIniHostProfile::EntryChange> changes = {
            {CString::FromUtf8(setting.entry), value ? std::optional(CString::FromUtf8(*value)) : std::nullopt}};
        // When the setting names a second entry in emptied, that entry is written as an empty
        // string when a value is set. When the setting is removed (nullopt), the emptied entry is
        // removed as well.
        if (setting.emptied)
            changes.push_back({CString::FromUtf8(setting.emptied), value ? std::optional(CString()) : std::nullopt});
        // A failed write throws with the profile path and WriteProblem's account of it. The
        // message tells the technician that nothing was changed.
        if (!m_profile.ChangeEntries(CString::FromUtf8(setting.section), changes))
            throw CommandFailure("cannot write the host profile " + m_path + " (" + WriteProblem(m_path) +
                                 "): nothing was changed");
    }

private:
    std::string m_path;
    CIniHostProfile m_profile;
};

// An unset setting becomes JSON null rather than a string, so a reader can tell it apart from a
// value kept as "".
nlohmann::json ValueJson(const std::optional<std::string>& value) { return value ? nlohmann::json(*value) : nullptr; }

// Always throws, with kExitUsage, so a refused value ends the command before Change runs. An
// example message: "nothing was kept: port 'x' names no serial device: ...".
[[noreturn]] void Refuse(const RememberedSetting& setting, const std::string& value, const std::string& why) {
    throw CommandFailure("nothing was kept: " + std::string(setting.key) + " '" + value + "' " + why, std::nullopt,
                         kExitUsage);
}

// The value as it is kept, once checked; throws CommandFailure (exit 2) when it is refused.
std::string CheckedValue(const RememberedSetting& setting, const std::string& value, const GlobalOptions& global,
                         KeptSettings& kept) {
    // The keys install, port and lang each have their own check. Every other key is checked by
    // VehicleTextProblem, because it has to be usable as part of a log file name.
    const std::string key = setting.key;
    if (key == "install") {
        // The kept value is the folder AbsoluteFolderPath returns, not the text as typed.
        const std::string folder = AbsoluteFolderPath(value);
        // This is the error_code overload of is_directory. A filesystem error then counts as "is
        // no folder" instead of throwing a filesystem exception.
        std::error_code error;
        if (!std::filesystem::is_directory(folder, error)) Refuse(setting, value, "is no folder");
        // The folder counts as an installation only when ProductList.xml inside it passes
        // XmlFileProblem. An empty problem text means the list is usable.
        const CString list = CString::FromUtf8((std::filesystem::path(folder) / "ProductList.xml").string());
        if (const std::string problem = XmlFileProblem(list); !problem.empty())
            Refuse(setting, value, "is no installation: its product list " + list.ToUtf8() + " " + problem);
        return folder;
    }
    if (key == "port") {
        // An empty DevicePath means the name maps to no serial device. A non-empty result is
        // accepted, and the value is kept as given, not as the device path.
        if (CSerialPort::DevicePath(CString::FromUtf8(value)).IsEmpty())
            Refuse(setting, value, "names no serial device: give a path such as /dev/ttyUSB0 or a name such as COM1");
        return value;
    }
    if (key == "lang") {
        // The language is checked against the installation that ChooseInstallation picks from the
        // global options and the kept profile. When there is none, it is checked against the
        // module folder. CheckedLanguage's result is what gets kept.
        const std::optional<ChosenValue> install = ChooseInstallation(global, kept.Profile(), kept.Path());
        return CheckedLanguage(value, "config set lang", install ? install->value : GetModuleFolder().ToUtf8());
    }
    // For the other keys, an empty problem text means the value is kept unchanged.
    if (const std::string problem = VehicleTextProblem(value); !problem.empty())
        Refuse(setting, value, "cannot name the vehicle in log files: " + problem);
    return value;
}

// Reads each remembered setting once. A table row shows "-" for an unset setting, while JSON shows
// null. The section and entry columns show where each setting lives in the profile.
int ListSettings(const GlobalOptions& global) {
    KeptSettings kept(global);
    nlohmann::json settings = nlohmann::json::array();
    Table table({"setting", "value", "kept as", "meaning"});
    for (const RememberedSetting& setting : RememberedSettings()) {
        const std::optional<std::string> value = kept.Get(setting);
        settings.push_back({{"key", setting.key}, {"value", ValueJson(value)}, {"section", setting.section},
                            {"entry", setting.entry}, {"meaning", setting.meaning}});
        table.AddRow({setting.key, value.value_or("-"),
                      std::string("[") + setting.section + "] " + setting.entry, setting.meaning});
    }
    if (JsonOutput()) {
        SetResult({{"profile", kept.Path()}, {"settings", settings}});
    } else {
        std::cout << "Kept in the host profile " << kept.Path() << ":\n";
        table.Print(std::cout);
    }
    return kExitOk;
}

// An unset key throws with kExitFailure, so the exit code is 1. The members still go with the
// failure, so JSON output carries the profile, the key and a null value.
int Get(const ConfigOptions& options, const GlobalOptions& global) {
    const RememberedSetting& setting = FindRememberedSetting(options.key);
    KeptSettings kept(global);
    const std::optional<std::string> value = kept.Get(setting);
    const nlohmann::json members = {{"profile", kept.Path()}, {"key", setting.key}, {"value", ValueJson(value)}};
    if (!value)
        throw CommandFailure(std::string(setting.key) + " is not set: no " + WhereKept(setting, kept.Path()),
                             std::nullopt, kExitFailure, members);
    if (JsonOutput())
        SetResult(members);
    else
        std::cout << *value << "\n";
    return kExitOk;
}

// CheckedValue runs before Change. A refused value throws with kExitUsage and leaves the profile
// untouched. What is written and printed is the checked value, which may differ from the text
// typed, for example an absolute install folder.
int Set(const ConfigOptions& options, const GlobalOptions& global) {
    const RememberedSetting& setting = FindRememberedSetting(options.key);
    KeptSettings kept(global);
    const std::string value = CheckedValue(setting, options.value, global, kept);
    kept.Change(setting, value);
    if (JsonOutput())
        SetResult({{"profile", kept.Path()}, {"key", setting.key}, {"value", value}});
    else
        std::cout << setting.key << " = " << value << " (" << WhereKept(setting, kept.Path()) << ")\n";
    return kExitOk;
}

// Reads first, so an unset key causes no write and still exits 0. JSON "removed" reports whether
// anything was there to remove.
int Unset(const ConfigOptions& options, const GlobalOptions& global) {
    const RememberedSetting& setting = FindRememberedSetting(options.key);
    KeptSettings kept(global);
    const bool wasSet = kept.Get(setting).has_value();
    if (wasSet) kept.Change(setting, std::nullopt);
    if (JsonOutput())
        SetResult({{"profile", kept.Path()}, {"key", setting.key}, {"removed", wasSet}});
    else
        std::cout << setting.key << (wasSet ? " removed from " : " was not set in ") << kept.Path() << "\n";
    return kExitOk;
}

CommandRegistration configCommand(
    "config",
    "List, read, set or remove what kvtdiag remembers: install, port, lang, serial, customer (in the host profile)",
    {"kvtdiag config list", "kvtdiag config set install /opt/kvtll", "kvtdiag config set lang deu", "kvtdiag config get lang",
     "kvtdiag config set port /dev/ttyUSB0", "kvtdiag config unset port"},
    [](CLI::App& cmd, GlobalOptions& global) -> CommandRun {
        // The options live in a shared_ptr because CLI11 writes into their fields during parsing.
        // The runner returned below uses them after this setup lambda has returned.
        auto options = std::make_shared<ConfigOptions>();
        // Exactly one of list, get, set or unset must be given.
        cmd.require_subcommand(1);
        cmd.footer("\nThe command line wins over the environment (KVTLL_HOME, KVTDIAG_PORT, KVTDIAG_LANG), which wins\n"
                   "over these settings. The port is also kept by every start-up that found the ECU on a port\n"
                   "given otherwise. serial and customer go into every log (the log name ends in the serial\n"
                   "number); --serial and --customer give them for one run.");
        CLI::App* list = cmd.add_subcommand("list", "Print every setting and where it is kept");
        // With fallthrough, options the subcommand does not know go on to the parent commands.
        // This lets global options follow the subcommand on the command line.
        list->fallthrough();
        CLI::App* get = cmd.add_subcommand("get", "Print one setting (exit 1 when it is not set)");
        get->fallthrough();
        get->add_option("KEY", options->key, "install, port, lang, serial or customer")->required();
        CLI::App* set = cmd.add_subcommand("set", "Check a value and keep it");
        set->fallthrough();
        set->add_option("KEY", options->key, "install, port, lang, serial or customer")->required();
        set->add_option("VALUE", options->value, "The value")->required();
        CLI::App* unset = cmd.add_subcommand("unset", "Remove a setting: the default holds again");
        unset->fallthrough();
        unset->add_option("KEY", options->key, "install, port, lang, serial or customer")->required();
        // Only one subcommand can be parsed, so when get, set and unset were not parsed, the one
        // given was list.
        return [options, get, set, unset, &global] {
            if (get->parsed()) return Get(*options, global);
            if (set->parsed()) return Set(*options, global);
            if (unset->parsed()) return Unset(*options, global);
            return ListSettings(global);
        };
    });

}  // namespace
