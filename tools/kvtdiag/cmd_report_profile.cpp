// kvtdiag report-profile: the report profiles (AdviceProfile.xml), per profile the look of
// its report entries: listed, one profile's entry shown, one profile set as the host does,
// or the whole profile as the XML text the host hands to its report.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Text.h"
#include "Command.h"
#include "Confirm.h"
#include "Output.h"
#include "Session.h"
#include "StoreFiles.h"
#include "Suggest.h"
#include "files/ServiceReportProfileManager.h"
#include "utillib/ClassRef.h"

namespace {

enum class Action { List, Get, Set, Remove, Xml };

// What a field holds, and so how its value is checked.
enum class Kind { Text, FontName, Points, Colour, Flag };

// One field of an item: its name in the file and on the command line.
struct SField {
    const char* pszName;       // as in the file and in JSON
    const char* pszOption;     // command-line option of "set"
    // Member pointer into an entry, so the loops below read and write every field through
    // values.*pValue instead of naming each member.
    CString SServiceReportItemValues::*pValue;
    Kind kind;
};
// Index i of this table pairs with values[i] and given[i] in ProfileOptions. Its order is also the
// row order of PrintItem and the order of the set options.
const SField kFields[] = {
    {"Text", "--text", &SServiceReportItemValues::strText, Kind::Text},
    {"FontName", "--font-name", &SServiceReportItemValues::strFontName, Kind::FontName},
    {"FontSize", "--font-size", &SServiceReportItemValues::strFontSize, Kind::Points},
    {"FontColor", "--font-color", &SServiceReportItemValues::strFontColor, Kind::Colour},
    {"FontBold", "--font-bold", &SServiceReportItemValues::strFontBold, Kind::Flag},
    {"FontItalic", "--font-italic", &SServiceReportItemValues::strFontItalic, Kind::Flag},
    {"FontUnderline", "--font-underline", &SServiceReportItemValues::strFontUnderline, Kind::Flag},
    {"LargeImage", "--large-image", &SServiceReportItemValues::strLargeImage, Kind::Text},
    {"LargeImgPath", "--large-image-path", &SServiceReportItemValues::strLargeImgPath, Kind::Text},
    {"Path", "--path", &SServiceReportItemValues::strPath, Kind::Text},
};
// Sizes the values and given arrays, so adding a row to kFields adds its option and its JSON key
// with no other change.
constexpr size_t kFieldCount = std::size(kFields);
constexpr int kLargestFontSize = 999;   // points

struct ProfileOptions {
    Action action = Action::List;
    std::string name;
    std::string values[kFieldCount];
    // Null until registration fills them for "set". count() > 0 tells a field given as an empty
    // string (--text "") from one not given at all.
    CLI::Option* given[kFieldCount] = {};
    // Raw text until CheckFields turns it into "true" or "false"; Changed compares against "true"
    // only.
    std::string saveInExcel;   // empty: unchanged
    size_t entry = 0;          // set: the entry to change (from 1); 0: every entry
    bool yes = false;          // remove: without asking
    // True when any field option appeared on the command line, or --save-in-excel was given with
    // non-empty text. Run refuses a "set" without one.
    bool AnyFieldGiven() const {
        for (const CLI::Option* option : given)
            if (option && option->count() > 0) return true;
        return !saveInExcel.empty();
    }
};

// true/false, 1/0, yes/no in any letter case; none for anything else.
std::optional<bool> FlagValue(const std::string& text) {
    // Lowering first lets "TRUE", "Yes" and "no" match the six spellings below.
    const std::string lower = AsciiLower(text);
    if (lower == "true" || lower == "1" || lower == "yes") return true;
    if (lower == "false" || lower == "0" || lower == "no") return false;
    return std::nullopt;
}

// The value as the file keeps it ("1" for a flag that is set, "#FF0000" for a colour), or
// what is wrong with it.
std::string CheckValue(Kind kind, std::string& value) {
    // Checks and rewrites value in place. Returns an empty string on success, otherwise the
    // message CheckFields quotes. For example, "#ff00aa" becomes "#FF00AA" and "Yes" becomes "1".
    switch (kind) {
    case Kind::Text: return {};
    case Kind::FontName:
        // A blank or whitespace-only name is refused. An accepted name is stored as typed,
        // untrimmed.
        if (CString::FromUtf8(value).Trim().IsEmpty()) return "give the name of a font, e.g. Arial";
        return {};
    case Kind::Points: {
        int points = 0;
        // from_chars skips no whitespace and takes no '+'. " 12" and "+12" fail, and "12pt" stops
        // at 'p' so end falls short of the string's end. "012" passes as 12 but is stored as
        // "012".
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), points);
        if (error != std::errc() || end != value.data() + value.size() || points < 1 || points > kLargestFontSize)
            return "give the size in whole points from 1 to " + std::to_string(kLargestFontSize);
        return {};
    }
    case Kind::Colour: {
        // Exactly '#' plus six hex digits, so "#F00" and "FF0000" are refused.
        const bool bHex = value.size() == 7 && value[0] == '#' &&
                          std::all_of(value.begin() + 1, value.end(), [](unsigned char c) { return std::isxdigit(c); });
        if (!bHex) return "give the colour as #RRGGBB, e.g. #FF0000";
        // Only the hex digits change; '#' has no upper case.
        std::transform(value.begin(), value.end(), value.begin(), [](unsigned char c) { return std::toupper(c); });
        return {};
    }
    case Kind::Flag:
        if (const std::optional<bool> flag = FlagValue(value)) {
            // The file keeps flags as "1"/"0", whatever spelling was typed.
            value = *flag ? "1" : "0";
            return {};
        }
        return "give true or false";
    }
    return {};
}

// How a field's value is written, for the help.
std::string KindHelp(Kind kind) {
    switch (kind) {
    // Appended after "New <name>" in the option help, e.g. "New FontSize, whole points from 1 to
    // 999 (default: unchanged)".
    case Kind::Points: return ", whole points from 1 to " + std::to_string(kLargestFontSize);
    case Kind::Colour: return ", #RRGGBB";
    case Kind::Flag: return ", true or false";
    default: return {};
    }
}

// The profile name and the given fields checked, and put in the form the file keeps them:
// throws CommandFailure (exit 2) naming every value that is wrong, before anything is read
// or written.
void CheckFields(ProfileOptions& options) {
    // Problems are gathered rather than thrown one by one, so a single run reports every bad
    // value.
    std::vector<std::string> problems;
    // Reached only for "set"; get and remove pass their name to the store unchecked.
    if (CString::FromUtf8(options.name).Trim().IsEmpty()) problems.push_back("the profile name is empty");
    for (size_t i = 0; i < kFieldCount; ++i)
        if (options.given[i] && options.given[i]->count() > 0)
            if (const std::string problem = CheckValue(kFields[i].kind, options.values[i]); !problem.empty())
                problems.push_back(std::string(kFields[i].pszOption) + " '" + options.values[i] + "': " + problem);
    if (!options.saveInExcel.empty()) {
        // Same spellings as a flag field, but normalized to "true"/"false", the form Changed
        // expects.
        const std::optional<bool> flag = FlagValue(options.saveInExcel);
        if (flag)
            options.saveInExcel = *flag ? "true" : "false";
        else
            problems.push_back("--save-in-excel '" + options.saveInExcel + "': give true or false");
    }
    if (problems.empty()) return;
    std::string text;
    // Joined with "; ", e.g. "nothing was written: --font-size '0': give the size ...;
    // --font-color 'red': give the colour ...".
    for (const std::string& problem : problems) text += (text.empty() ? "" : "; ") + problem;
    throw CommandFailure("nothing was written: " + text, std::nullopt, kExitUsage);
}

CClassRef<CServiceReportProfileManager> ReadProfiles(std::optional<StoreLock>& lock) {
    CClassRef<CServiceReportProfileManager> profiles(new CServiceReportProfileManager);
    // The lock is taken on the write path before the file is read. It lives in the caller's
    // optional, so it outlasts this function and covers both the read and any later write.
    lock.emplace(profiles->GetWritePath());
    CheckStoreRead(profiles->ReadProfile(), profiles->GetReadPath());
    return profiles;
}

nlohmann::json ItemJson(const SServiceReportItemValues& values) {
    nlohmann::json item;
    // Every field goes out as UTF-8 text; SaveInExcel alone is a JSON boolean.
    for (const SField& field : kFields) item[field.pszName] = ToUtf8(values.*field.pValue);
    item["SaveInExcel"] = values.bSaveInExcel;
    return item;
}

void PrintItem(const SServiceReportItemValues& values) {
    Table table({"field", "value"});
    for (const SField& field : kFields) table.AddRow({field.pszName, ToUtf8(values.*field.pValue)});
    // The single-entry view spells the flag True/False, while List's table uses yes/no.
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
    // The table leaves out LargeImage and LargeImgPath, which only the JSON form of list carries.
    Table table({"profile", "text", "font", "size", "color", "bold", "italic", "underline", "path", "excel"});
    for (int p = 0; p < profiles.GetChildCount(); ++p) {
        const CServiceReportProfile* profile = profiles.GetProfileAt(p);
        // A profile without entries still gets a row with only its name, so RowCount is zero only
        // when the file has no profiles at all.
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
    // Null covers both no profile of that name and a profile without an entry; the message names
    // both cases.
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
    // CheckFields has already reduced the text to "true" or "false".
    if (!options.saveInExcel.empty()) values.bSaveInExcel = options.saveInExcel == "true";
    return values;
}

// The entries set changes: every entry of the profiles of that name, or the --entry-th of
// them; empty when there is no such profile.
std::vector<CServiceReportProfileItem*> EntriesToSet(const CServiceReportProfileManager& profiles,
                                                     const ProfileOptions& options, bool& bProfileFound) {
    const CString name = CString::FromUtf8(options.name);
    std::vector<CServiceReportProfileItem*> entries;
    // Several profiles may share a name. Their entries are gathered in file order, so --entry
    // counts across all of them: two profiles with 2 and 1 entries give --entry 3 as the second
    // profile's only entry.
    bProfileFound = false;
    for (int p = 0; p < profiles.GetChildCount(); ++p) {
        const CServiceReportProfile* profile = profiles.GetProfileAt(p);
        if (profile->GetName() != name) continue;
        bProfileFound = true;
        for (int i = 0; i < profile->GetChildCount(); ++i) entries.push_back(profile->GetItemAt(i));
    }
    // A matching profile with no entries at all stops the run before anything changes, rather than
    // writing nothing silently.
    if (bProfileFound && entries.empty())
        throw CommandFailure("the report profile \"" + options.name + "\" has no entries: nothing was stored");
    // With entry 0 every gathered entry is changed; with no such profile the list is empty and Set
    // adds a new profile.
    if (options.entry == 0) return entries;
    // When no profile matched, entries is empty, so any --entry throws here with "has 0 entries"
    // instead of creating a profile.
    if (options.entry > entries.size())
        throw CommandFailure("--entry " + std::to_string(options.entry) + ": the report profile \"" + options.name +
                                 "\" has " + std::to_string(entries.size()) + " entries",
                             std::nullopt, kExitUsage);
    // --entry is counted from 1: --entry 2 with three entries picks entries[1].
    return {entries[options.entry - 1]};
}

int Set(CServiceReportProfileManager& profiles, const ProfileOptions& options) {
    bool bProfileFound = false;
    std::vector<CServiceReportProfileItem*> entries = EntriesToSet(profiles, options, bProfileFound);
    // Each entry keeps what is not given; a new profile gets one entry.
    std::vector<SServiceReportItemValues> written;
    // A new profile starts from a default entry with only the given fields applied. That one entry
    // is both added and reported.
    if (!bProfileFound) {
        written.push_back(Changed(SServiceReportItemValues(), options));
        profiles.AddProfile(CString::FromUtf8(options.name), written.back());
    }
    for (CServiceReportProfileItem* entry : entries) {
        entry->SetValues(Changed(entry->GetValues(), options));
        // Reads the values back after SetValues, so the report shows what the entry now holds.
        written.push_back(entry->GetValues());
    }
    // One write after all entries are changed; a failed write is reported against the write path.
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

// Removes every profile of the name, after the user confirmed it.
int Remove(CServiceReportProfileManager& profiles, const ProfileOptions& options) {
    const CString name = CString::FromUtf8(options.name);
    std::vector<std::string> names;
    int nProfiles = 0;
    int nEntries = 0;
    for (int p = 0; p < profiles.GetChildCount(); ++p) {
        const CServiceReportProfile* profile = profiles.GetProfileAt(p);
        // All names are collected, not only matches, so DidYouMean can suggest a close one.
        names.push_back(ToUtf8(profile->GetName()));
        if (profile->GetName() != name) continue;
        ++nProfiles;
        // Summed over every profile of the name, for the count in the question below.
        nEntries += profile->GetChildCount();
    }
    const std::string file = ToUtf8(profiles.GetWritePath());
    if (nProfiles == 0)
        throw CommandFailure("no report profile \"" + options.name + "\" in " + ToUtf8(profiles.GetReadPath()) +
                                 DidYouMean(options.name, names) + "; 'kvtdiag report-profile list' shows them",
                             std::nullopt, kExitUsage);
    // options.yes answers the question without asking. A refusal throws, so nothing below runs and
    // the file stays as read.
    if (!Confirm(options.yes, "Remove the report profile \"" + options.name + "\" (" + std::to_string(nEntries) +
                                  " entries) from " + file + "?"))
        throw CommandFailure("report-profile remove not confirmed: nothing was removed");
    profiles.RemoveProfile(name);
    // Written once, after the removal, with the lock taken in ReadProfiles still held.
    CheckStoreWritten(profiles.WriteToXML(), profiles.GetWritePath());
    if (JsonOutput())
        SetResult({{"file", file}, {"profile", options.name}, {"removed", nProfiles}});
    else
        std::cout << "Report profile \"" << options.name << "\" removed from " << file << ".\n";
    return kExitOk;
}

int Run(ProfileOptions options, const GlobalOptions& global) {
    // The usage checks come before the Session and the lock, so a bad command line opens nothing
    // and reads no file.
    if (options.action == Action::Set && !options.AnyFieldGiven())
        throw CommandFailure("report-profile set changes nothing without a field to set (--text, --font-size, ...)",
                             std::nullopt, kExitUsage);
    if (options.action == Action::Set) CheckFields(options);
    if (options.action == Action::Remove) RequireConfirmationMeans(options.yes, "report-profile remove", "deletes data");
    Session session(global);   // the installation the stores belong to
    std::optional<StoreLock> lock;   // until the profiles are written back
    // Every action reads the profiles, including list and xml, under the same lock.
    CClassRef<CServiceReportProfileManager> profiles = ReadProfiles(lock);
    switch (options.action) {
    case Action::Get: return Get(*profiles.Get(), options.name);
    case Action::Set: return Set(*profiles.Get(), options);
    case Action::Remove: return Remove(*profiles.Get(), options);
    case Action::Xml:
        if (JsonOutput())
            SetResult({{"xml", ToUtf8(profiles->GetXMLContent())}});
        else
            std::cout << ToUtf8(profiles->GetXMLContent());
        return kExitOk;
    // List leaves the switch and is handled after it, as is any action not named in a case.
    case Action::List: break;
    }
    return List(*profiles.Get());
}

CommandRegistration reportProfileCommand(
    "report-profile", "List, show, set or remove the report profiles (the look of report entries)",
    {"kvtdiag report-profile set Workshop --text \"Checked by\" --font-name Arial --font-size 12 --save-in-excel true",
     "kvtdiag report-profile get Workshop", "kvtdiag report-profile list", "kvtdiag report-profile xml",
     "kvtdiag report-profile remove Workshop --yes"},
    [](CLI::App& cmd, GlobalOptions& global) -> CommandRun {
        // Shared, so the subcommand callbacks and the run closure returned below still reach the
        // options after this lambda returns.
        auto options = std::make_shared<ProfileOptions>();
        cmd.require_subcommand(1);
        // Builds one callback per subcommand. The subcommand that was parsed records its Action,
        // and Run dispatches on it.
        const auto action = [options](Action chosen) { return [options, chosen] { options->action = chosen; }; };
        // fallthrough lets options this subcommand does not know be matched by the parent command.
        cmd.add_subcommand("list", "Print every profile and its entries")->fallthrough()->callback(action(Action::List));
        CLI::App* get = cmd.add_subcommand("get", "Print the entry of one profile");
        get->fallthrough()->callback(action(Action::Get));
        // Each subcommand binds the same name field; only one subcommand is parsed, so they never
        // clash.
        get->add_option("NAME", options->name, "Profile name")->required();
        CLI::App* set = cmd.add_subcommand(
            "set", "Change the given fields of a profile's entries, or of --entry N (a new profile when there is none)");
        set->fallthrough()->callback(action(Action::Set));
        set->add_option("NAME", options->name, "Profile name")->required();
        // Keeps each option's pointer in given[i], so AnyFieldGiven, CheckFields and Changed can
        // ask whether it was given.
        for (size_t i = 0; i < kFieldCount; ++i)
            options->given[i] = set->add_option(kFields[i].pszOption, options->values[i],
                                                std::string("New ") + kFields[i].pszName + KindHelp(kFields[i].kind) +
                                                    " (default: unchanged)");
        set->add_option("--save-in-excel", options->saveInExcel, "Save the entry to the spreadsheet: true or false");
        // PositiveNumber refuses an explicit 0. The default 0 therefore always means every entry.
        set->add_option("--entry", options->entry, "Only the N-th entry of the profile (from 1; default: every entry)")
            ->check(CLI::PositiveNumber);
        CLI::App* remove = cmd.add_subcommand("remove", "Remove every profile of a name (asks for confirmation)");
        remove->fallthrough()->callback(action(Action::Remove));
        remove->add_option("NAME", options->name, "Profile name")->required();
        remove->add_flag("--yes", options->yes, "Do not ask for confirmation (needed when not run on a terminal)");
        cmd.add_subcommand("xml", "Print the profiles as the XML text handed to a report")
            ->fallthrough()
            ->callback(action(Action::Xml));
        // Run receives a copy of the parsed options, so CheckFields may normalize values without
        // touching the shared ones.
        return [options, &global] { return Run(*options, global); };
    });

}  // namespace
