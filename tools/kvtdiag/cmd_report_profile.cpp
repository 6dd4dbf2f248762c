// kvtdiag report-profile: the report profiles (AdviceProfile.xml), per profile the look of
// its report entries: listed, one profile's entry shown, one profile set as the host does,
// or the whole profile as the XML text the host hands to its report.
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Command.h"
#include "Output.h"
#include "Session.h"
#include "StoreFiles.h"
#include "files/ServiceReportProfileManager.h"
#include "utillib/ClassRef.h"

namespace {

enum class Action { List, Get, Set, Xml };

// One field of an item: its name in the file and on the command line.
struct SField {
    const char* pszName;       // as in the file and in JSON
    const char* pszOption;     // command-line option of "set"
    CString SServiceReportItemValues::*pValue;
};
const SField kFields[] = {
    {"Text", "--text", &SServiceReportItemValues::strText},
    {"FontName", "--font-name", &SServiceReportItemValues::strFontName},
    {"FontSize", "--font-size", &SServiceReportItemValues::strFontSize},
    {"FontColor", "--font-color", &SServiceReportItemValues::strFontColor},
    {"FontBold", "--font-bold", &SServiceReportItemValues::strFontBold},
    {"FontItalic", "--font-italic", &SServiceReportItemValues::strFontItalic},
    {"FontUnderline", "--font-underline", &SServiceReportItemValues::strFontUnderline},
    {"LargeImage", "--large-image", &SServiceReportItemValues::strLargeImage},
    {"LargeImgPath", "--large-image-path", &SServiceReportItemValues::strLargeImgPath},
    {"Path", "--path", &SServiceReportItemValues::strPath},
};
constexpr size_t kFieldCount = std::size(kFields);

struct ProfileOptions {
    Action action = Action::List;
    std::string name;
    std::string values[kFieldCount];
    CLI::Option* given[kFieldCount] = {};
    std::string saveInExcel;   // "true" / "false", empty: unchanged
    size_t entry = 0;          // set: the entry to change (from 1); 0: every entry
    bool AnyFieldGiven() const {
        for (const CLI::Option* option : given)
            if (option && option->count() > 0) return true;
        return !saveInExcel.empty();
    }
};

CClassRef<CServiceReportProfileManager> ReadProfiles(std::optional<StoreLock>& lock) {
    CClassRef<CServiceReportProfileManager> profiles(new CServiceReportProfileManager);
    lock.emplace(profiles->GetWritePath());
    CheckStoreRead(profiles->ReadProfile(), profiles->GetReadPath());
    return profiles;
}

nlohmann::json ItemJson(const SServiceReportItemValues& values) {
    nlohmann::json item;
    for (const SField& field : kFields) item[field.pszName] = ToUtf8(values.*field.pValue);
    item["SaveInExcel"] = values.bSaveInExcel;
    return item;
}

void PrintItem(const SServiceReportItemValues& values) {
    Table table({"field", "value"});
    for (const SField& field : kFields) table.AddRow({field.pszName, ToUtf8(values.*field.pValue)});
    table.AddRow({"SaveInExcel", values.bSaveInExcel ? "True" : "False"});
    table.Print(std::cout);
}

int List(const CServiceReportProfileManager& profiles) {
    if (JsonOutput()) {
        nlohmann::json list = nlohmann::json::array();
        for (int p = 0; p < profiles.GetChildCount(); ++p) {
            const CServiceReportProfile* profile = profiles.GetProfileAt(p);
            nlohmann::json items = nlohmann::json::array();
            for (int i = 0; i < profile->GetChildCount(); ++i) items.push_back(ItemJson(profile->GetItemAt(i)->GetValues()));
            list.push_back({{"name", ToUtf8(profile->GetName())}, {"items", std::move(items)}});
        }
        SetResult({{"file", ToUtf8(profiles.GetReadPath())}, {"profiles", std::move(list)}});
        return kExitOk;
    }
    Table table({"profile", "text", "font", "size", "color", "bold", "italic", "underline", "path", "excel"});
    for (int p = 0; p < profiles.GetChildCount(); ++p) {
        const CServiceReportProfile* profile = profiles.GetProfileAt(p);
        if (profile->GetChildCount() == 0) table.AddRow({ToUtf8(profile->GetName())});
        for (int i = 0; i < profile->GetChildCount(); ++i) {
            const SServiceReportItemValues& v = profile->GetItemAt(i)->GetValues();
            table.AddRow({ToUtf8(profile->GetName()), ToUtf8(v.strText), ToUtf8(v.strFontName), ToUtf8(v.strFontSize),
                          ToUtf8(v.strFontColor), ToUtf8(v.strFontBold), ToUtf8(v.strFontItalic),
                          ToUtf8(v.strFontUnderline), ToUtf8(v.strPath), v.bSaveInExcel ? "yes" : "no"});
        }
    }
    if (table.RowCount() == 0)
        std::cout << "No report profile.\n";
    else
        table.Print(std::cout);
    return kExitOk;
}

int Get(const CServiceReportProfileManager& profiles, const std::string& name) {
    const CServiceReportProfileItem* item = profiles.GetProfileItem(CString::FromUtf8(name));
    if (!item) return Fail("no report profile \"" + name + "\" with an entry in " + ToUtf8(profiles.GetReadPath()));
    if (JsonOutput())
        SetResult({{"profile", name}, {"item", ItemJson(item->GetValues())}});
    else
        PrintItem(item->GetValues());
    return kExitOk;
}

// The entry with only the given fields changed.
SServiceReportItemValues Changed(SServiceReportItemValues values, const ProfileOptions& options) {
    for (size_t i = 0; i < kFieldCount; ++i)
        if (options.given[i]->count() > 0) values.*kFields[i].pValue = CString::FromUtf8(options.values[i]);
    if (!options.saveInExcel.empty()) values.bSaveInExcel = options.saveInExcel == "true";
    return values;
}

// The entries set changes: every entry of the profiles of that name, or the --entry-th of
// them; empty when there is no such profile.
std::vector<CServiceReportProfileItem*> EntriesToSet(const CServiceReportProfileManager& profiles,
                                                     const ProfileOptions& options, bool& bProfileFound) {
    const CString name = CString::FromUtf8(options.name);
    std::vector<CServiceReportProfileItem*> entries;
    bProfileFound = false;
    for (int p = 0; p < profiles.GetChildCount(); ++p) {
        const CServiceReportProfile* profile = profiles.GetProfileAt(p);
        if (profile->GetName() != name) continue;
        bProfileFound = true;
        for (int i = 0; i < profile->GetChildCount(); ++i) entries.push_back(profile->GetItemAt(i));
    }
    if (bProfileFound && entries.empty())
        throw CommandFailure("the report profile \"" + options.name + "\" has no entries: nothing was stored");
    if (options.entry == 0) return entries;
    if (options.entry > entries.size())
        throw CommandFailure("--entry " + std::to_string(options.entry) + ": the report profile \"" + options.name +
                                 "\" has " + std::to_string(entries.size()) + " entries",
                             std::nullopt, kExitUsage);
    return {entries[options.entry - 1]};
}

int Set(CServiceReportProfileManager& profiles, const ProfileOptions& options) {
    bool bProfileFound = false;
    std::vector<CServiceReportProfileItem*> entries = EntriesToSet(profiles, options, bProfileFound);
    // Each entry keeps what is not given; a new profile gets one entry.
    std::vector<SServiceReportItemValues> written;
    if (!bProfileFound) {
        written.push_back(Changed(SServiceReportItemValues(), options));
        profiles.AddProfile(CString::FromUtf8(options.name), written.back());
    }
    for (CServiceReportProfileItem* entry : entries) {
        entry->SetValues(Changed(entry->GetValues(), options));
        written.push_back(entry->GetValues());
    }
    CheckStoreWritten(profiles.WriteToXML(), profiles.GetWritePath());
    if (JsonOutput()) {
        nlohmann::json items = nlohmann::json::array();
        for (const SServiceReportItemValues& values : written) items.push_back(ItemJson(values));
        SetResult({{"file", ToUtf8(profiles.GetWritePath())},
                   {"profile", options.name},
                   {"item", items.front()},
                   {"items", items}});
    } else {
        std::cout << "Report profile \"" << options.name << "\" written to " << ToUtf8(profiles.GetWritePath()) << ":\n";
        for (const SServiceReportItemValues& values : written) PrintItem(values);
    }
    return kExitOk;
}

int Run(const ProfileOptions& options, const GlobalOptions& global) {
    if (options.action == Action::Set && !options.AnyFieldGiven())
        throw CommandFailure("report-profile set changes nothing without a field to set (--text, --font-size, ...)",
                             std::nullopt, kExitUsage);
    Session session(global);   // the installation the stores belong to
    std::optional<StoreLock> lock;   // until the profiles are written back
    CClassRef<CServiceReportProfileManager> profiles = ReadProfiles(lock);
    switch (options.action) {
    case Action::Get: return Get(*profiles.Get(), options.name);
    case Action::Set: return Set(*profiles.Get(), options);
    case Action::Xml:
        if (JsonOutput())
            SetResult({{"xml", ToUtf8(profiles->GetXMLContent())}});
        else
            std::cout << ToUtf8(profiles->GetXMLContent());
        return kExitOk;
    case Action::List: break;
    }
    return List(*profiles.Get());
}

CommandRegistration registration(
    "report-profile", "List, show or set the report profiles (the look of report entries)",
    {"kvtdiag report-profile list", "kvtdiag report-profile get Workshop",
     "kvtdiag report-profile set Workshop --text \"Checked by\" --font-name Arial --font-size 12 --save-in-excel true",
     "kvtdiag report-profile xml"},
    [](CLI::App& cmd, GlobalOptions& global) -> CommandRun {
        auto options = std::make_shared<ProfileOptions>();
        cmd.require_subcommand(1);
        const auto action = [options](Action chosen) { return [options, chosen] { options->action = chosen; }; };
        cmd.add_subcommand("list", "Print every profile and its entries")->fallthrough()->callback(action(Action::List));
        CLI::App* get = cmd.add_subcommand("get", "Print the entry of one profile");
        get->fallthrough()->callback(action(Action::Get));
        get->add_option("NAME", options->name, "Profile name")->required();
        CLI::App* set = cmd.add_subcommand(
            "set", "Change the given fields of a profile's entries, or of --entry N (a new profile when there is none)");
        set->fallthrough()->callback(action(Action::Set));
        set->add_option("NAME", options->name, "Profile name")->required();
        for (size_t i = 0; i < kFieldCount; ++i)
            options->given[i] = set->add_option(kFields[i].pszOption, options->values[i],
                                                std::string("New ") + kFields[i].pszName + " (default: unchanged)");
        set->add_option("--save-in-excel", options->saveInExcel, "Save the entry to the spreadsheet: true or false")
            ->check(CLI::IsMember({"true", "false"}));
        set->add_option("--entry", options->entry, "Only the N-th entry of the profile (from 1; default: every entry)")
            ->check(CLI::PositiveNumber);
        cmd.add_subcommand("xml", "Print the profiles as the XML text handed to a report")
            ->fallthrough()
            ->callback(action(Action::Xml));
        return [options, &global] { return Run(*options, global); };
    });

}  // namespace
