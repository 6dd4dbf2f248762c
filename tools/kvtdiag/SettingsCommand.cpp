/*
 * Builds the "show" and "set" subcommands for one settings page. Both read the page's table from
 * the ECU through the logical manager. Show prints every entry's key, value, unit and choices. Set
 * matches KEY=VALUE assignments to entries and checks them all before anything is sent, then moves
 * only the changed values into a second table and writes that table. During the write a callback
 * collects one result per value and passes a Ctrl-C stop request on to the page; the results,
 * read-backs and restores are then reported as a text table or as JSON. Run validates the options,
 * starts diagnosis on a port through a Session and dispatches to Show or Set.
 */
#include "SettingsCommand.h"

#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>

#include "Confirm.h"
#include "Output.h"
#include "PageFailure.h"
#include "Session.h"
#include "Startup.h"
#include "Text.h"
#include "core/LogicalManager.h"
#include "model/ParameterItem.h"
#include "pages/PageProgress.h"
#include "pages/RewriteModePageLogic.h"
#include "pages/UpdateCB.h"
#include "platform/Registry.h"
#include "protocols/RewriteModeDataHandler.h"

namespace {

using H = CRewriteModeDataHandler;

// The names kvtdiag gives the dealer entries (the host's texts 4 to 7).
void NameDealerEntries(CLogicalManager& manager) {
    // Called by ReadTable before each table is made, so show and set both see the dealer entries
    // under these texts.
    manager.SetHostText(4, u"Dealer name");
    manager.SetHostText(5, u"Name of the dealer, printed in every log");
    manager.SetHostText(6, u"Dealer number");
    manager.SetHostText(7, u"Number of the dealer, printed in every log");
}

// App (dealer) entries get a fixed key: DEALER_NAME when the value name equals the dealer-name
// constant ignoring case, DEALER_NO for every other app entry. ECU entries use their language id
// as the key.
std::string Key(const CRewriteParameter& entry) {
    if (const auto* pApp = dynamic_cast<const CAppRewriteParameter*>(&entry))
        return pApp->GetValueName().EqualsNoCase(CRewriteParameterItemValue::DEALER_NAME_VALUE) ? "DEALER_NAME"
                                                                                                 : "DEALER_NO";
    return ToUtf8(entry.m_strLid);
}

// Comparisons ignore case and run in order: the Key, the entry name, then the value name for app
// entries or the parameter key for the others. An empty parameter key never matches, so typing an
// empty key cannot hit an entry without one. Example: "rw_idle" matches an entry whose language id
// is RW_IDLE.
bool Matches(const CRewriteParameter& entry, const std::string& key) {
    const CString text = CString::FromUtf8(key);
    if (CString::FromUtf8(Key(entry)).EqualsNoCase(text) || entry.m_strName.EqualsNoCase(text)) return true;
    if (const auto* pApp = dynamic_cast<const CAppRewriteParameter*>(&entry))
        return pApp->GetValueName().EqualsNoCase(text);
    return !entry.m_strParamKey.IsEmpty() && entry.m_strParamKey.EqualsNoCase(text);
}

// Only ECU entries fall back when the display text is empty: a negative device value reads "(not
// read)" and 37 reads "(raw 37)". An app entry with empty text stays empty.
std::string Shown(CRewriteParameterItemValue& value) {
    CString text;
    value.GetDisplayValue(text);
    // A value that no choice names, or that was never read, shows its raw number.
    if (text.IsEmpty() && value.GetParameter()->GetKind() == CRewriteParameter::KIND_ECU)
        return value.GetDeviceValue() < 0 ? "(not read)" : "(raw " + std::to_string(value.GetDeviceValue()) + ")";
    return ToUtf8(text);
}

// In the item list's order; empty when the entry has no item list, as with edited numbers.
std::vector<std::string> Choices(const CRewriteParameter& entry) {
    std::vector<std::string> choices;
    if (const CRewriteItemList* pList = entry.GetItemList())
        for (int i = 0; i < pList->GetItemCount(); ++i) choices.push_back(ToUtf8(pList->GetItem(i)->m_strText));
    return choices;
}

// text without a trailing unit (any letter case, blanks before it), trimmed; text itself
// when it does not end in the unit.
CString WithoutUnit(CString text, const CString& unit) {
    // The text must be strictly longer than the unit, so text that is only the unit is kept.
    // Example: "12 km" with unit "KM" gives "12".
    text.Trim();
    if (!unit.IsEmpty() && text.GetLength() > unit.GetLength() && text.Right(unit.GetLength()).EqualsNoCase(unit))
        text = text.Left(text.GetLength() - unit.GetLength()).Trim();
    return text;
}

// The whole text must be consumed by strtod, so "12.5" passes and "12x" fails because end stops at
// 'x'. Empty text is never a number.
bool IsNumber(const CString& text) {
    const std::string digits = ToUtf8(text);
    char* end = nullptr;
    std::strtod(digits.c_str(), &end);
    return !digits.empty() && end == digits.c_str() + digits.size();
}

// The unit of the entry's values: the parameter's for an edited number, and for a choice
// when every choice reads "<number> <unit>"; a date's form.
std::string Unit(const CRewriteParameter& entry) {
    // A calendar control gets a date-form label rather than a unit from the parameter item.
    if (entry.GetControlType() == CRewriteParameter::CONTROL_CALENDER) return "year.month.day";
    const CParameterItem* pItem = entry.GetParameterItem();
    if (!pItem || pItem->GetUnits().GetSize() == 0) return std::string();
    // Only the parameter item's first unit is used.
    const CString unit = pItem->GetUnits()[0];
    if (entry.GetControlType() == CRewriteParameter::CONTROL_EDIT) return ToUtf8(unit);
    const CRewriteItemList* pList = entry.GetItemList();
    if (entry.GetControlType() != CRewriteParameter::CONTROL_COMBO || !pList || pList->GetItemCount() == 0)
        return std::string();
    for (int i = 0; i < pList->GetItemCount(); ++i) {
        const CString& choice = pList->GetItem(i)->m_strText;
        const CString number = WithoutUnit(choice, unit);
        // A choice fails when removing the unit leaves its trimmed length unchanged (it does not
        // end in the unit), or when what is left is not a number. One failing choice empties the
        // unit for the whole entry. Example: "10 km" and "20 km" with unit km give "km"; adding
        // "off" gives "".
        if (number.GetLength() == CString(choice).Trim().GetLength() || !IsNumber(number)) return std::string();
    }
    return ToUtf8(unit);
}

// What a person typed for an entry, as the page takes it: a choice in any letter case, or
// its number without the unit the table shows; a number with that unit after it.
CString EntryText(const CRewriteParameter& entry, const std::string& typed) {
    // The unit comes from Unit, so a combo only gets one when every choice is "<number> <unit>".
    const CString text = CString::FromUtf8(typed);
    const CString unit = CString::FromUtf8(Unit(entry));
    // An edited number only loses a trailing unit; range and format checks are left to
    // SetDisplayValue.
    if (entry.GetControlType() == CRewriteParameter::CONTROL_EDIT) return WithoutUnit(text, unit);
    const CRewriteItemList* pList = entry.GetItemList();
    if (entry.GetControlType() != CRewriteParameter::CONTROL_COMBO || !pList) return text;
    // For a combo, the choice's own text is returned so that the page gets its exact spelling. A
    // match is either the trimmed text ignoring case, or the number without the unit compared as
    // text. Example: typing "20" or "20 KM" with choices "10 km" and "20 km" returns "20 km",
    // while "20.0" matches nothing.
    const CString number = WithoutUnit(text, unit);
    for (int i = 0; i < pList->GetItemCount(); ++i) {
        const CString& choice = pList->GetItem(i)->m_strText;
        if (CString(choice).Trim().EqualsNoCase(CString(text).Trim()) ||
            (!unit.IsEmpty() && WithoutUnit(choice, unit) == number))
            return choice;
    }
    // Unmatched text and other control types pass through unchanged, and the value object then
    // accepts or rejects it.
    return text;
}

// Whether the value reached the ECU (or the settings store), as far as the run knows:
// true only when it was read back, false when it was never sent, null when it was sent
// and not confirmed (refused, read back different, or no answer in time).
nlohmann::json Written(int nResult) {
    switch (nResult) {
    case H::RESULT_CONFIRMED: return true;
    case H::RESULT_NOT_CONFIRMED:
    case H::RESULT_NO_CONFIRMATION: return nullptr;
    // Every other code counts as never sent, including the settings-store failure and the 0 given
    // to values without a report.
    default: return false;
    }
}

// Uses the same codes as Written; 0 and any unlisted code read "NOT written".
std::string WriteResultText(int nResult) {
    switch (nResult) {
    case H::RESULT_CONFIRMED: return "confirmed";
    case H::RESULT_NOT_CONFIRMED: return "NOT confirmed (refused, or read back different)";
    case H::RESULT_NO_CONFIRMATION: return "NOT confirmed (no confirmation in time)";
    case H::RESULT_REGISTRY_FAILED: return "NOT written (the settings store cannot be written)";
    default: return "NOT written";
    }
}

// Why a dealer entry cannot be written to its settings store, and what lets this user
// write it; empty when it can (or the entry is no dealer entry).
std::string StoreProblem(const CRewriteParameter& entry) {
    // Only app (dealer) entries have a settings store, so ECU entries always give an empty text
    // here.
    const auto* pApp = dynamic_cast<const CAppRewriteParameter*>(&entry);
    if (!pApp) return {};
    const std::string problem = ToUtf8(GetRegistryWriteProblem(pApp->GetRoot()));
    if (problem.empty()) return {};
    const std::string file = ToUtf8(GetRegistryFile(pApp->GetRoot()));
    const std::string folder = std::filesystem::path(file).parent_path().string();
    // The user is named by the effective uid, falling back to the number when passwd has no entry.
    const passwd* pw = getpwuid(geteuid());
    const std::string user = pw ? pw->pw_name : std::to_string(geteuid());
    const std::string text = "the settings store " + file + " cannot be written (" + problem +
                             "); the dealer entries are kept there in the key [" + ToUtf8(pApp->GetSubKey()) + "]";
    std::error_code error;
    // The error_code overload of exists returns false when the check itself fails. In that case,
    // as when the file is absent, the advice is to create the folder owned by the user rather than
    // to change the file's owner.
    if (!std::filesystem::exists(file, error))
        return text + ", which kvtdiag makes, with the file, once " + user + " may write " + folder +
               " ('sudo install -d -o " + user + " " + folder + "')";
    return text + ": run kvtdiag as the file's owner, or give the file and its folder to " + user + " ('sudo chown " +
           user + " " + folder + " " + file + "; sudo chmod go-w " + folder + " " + file + "')";
}

// The table read from the ECU; throws with the reason when the read failed.
std::unique_ptr<CRewriteTable> ReadTable(const SettingsPage& page, CLogicalManager& manager, const PortChoice& port,
                                         Session& session) {
    NameDealerEntries(manager);
    // Read succeeds only when the page returns 1 and the manager holds no error code. Otherwise
    // ThrowPageFailure throws with a reason built from the manager and the port. No progress
    // callback is passed for the read.
    std::unique_ptr<CRewriteTable> table(page.newTable(manager));
    session.SetActivity("reading the " + page.title);
    if (page.read(manager, table.get(), nullptr) != 1 || manager.GetErrorCode() != 0)
        ThrowPageFailure("reading the " + page.title, manager, FailureReason(manager, port, "the settings request"));
    return table;
}

int Show(const SettingsPage& page, CLogicalManager& manager, const PortChoice& port, Session& session) {
    const std::unique_ptr<CRewriteTable> table = ReadTable(page, manager, port, session);
    // Rows follow the table's order, and the same order is used in the JSON array.
    Table out({"Key", "Name", "Value", "Unit", "Choices"});
    nlohmann::json settings = nlohmann::json::array();
    for (int i = 0; i < table->GetSize(); ++i) {
        CRewriteParameterItemValue& value = *table->GetAt(i);
        const CRewriteParameter& entry = *value.GetParameter();
        const std::string shown = Shown(value);
        out.AddRow({Key(entry), ToUtf8(entry.m_strName), shown, Unit(entry), Joined(Choices(entry), " | ")});
        nlohmann::json item{{"key", Key(entry)},
                            {"name", ToUtf8(entry.m_strName)},
                            {"description", ToUtf8(entry.m_strDescription)},
                            {"value", ValueJson(shown, Unit(entry))},
                            {"unit", Unit(entry)},
                            {"choices", Choices(entry)}};
        if (entry.GetKind() == CRewriteParameter::KIND_ECU) item["deviceValue"] = value.GetDeviceValue();
        settings.push_back(item);
    }
    // Once the read succeeded, show always exits with kExitOk. The JSON result goes through
    // SetResult; text output goes to stdout.
    if (JsonOutput()) {
        SetResult({{"port", PortJson(port)}, {"product", ToUtf8(manager.GetDeviceName())}, {"settings", settings}});
    } else {
        std::cout << "The " << page.title << " of the " << ToUtf8(manager.GetDeviceName()) << ":\n";
        out.Print(std::cout);
    }
    return kExitOk;
}

// One entry to write: its key, its name, the display text before and after the change, and the
// write result code, which is filled in only after the write.
struct Change {
    std::string key;
    std::string name;
    std::string before;
    std::string after;
    int nResult = 0;   // 0: not written
};

// The entries to change, checked whole: throws (exit 2) naming every entry that is wrong.
std::vector<Change> ApplyAssignments(const SettingsOptions& options, CRewriteTable& table, CRewriteTable& changed) {
    std::vector<std::string> problems;
    // Keyed by table index, so naming an entry twice keeps only the last value given, and the
    // entries are later handled in the table's order rather than the order typed.
    std::map<int, std::string> newTexts;   // table index -> entered text
    for (const std::string& assignment : options.assignments) {
        // The split is at the first '=', so a value may contain '=' or be empty, but the key may
        // not be empty.
        const size_t eq = assignment.find('=');
        if (eq == std::string::npos || eq == 0) {
            problems.push_back("\"" + assignment + "\" is not KEY=VALUE");
            continue;
        }
        const std::string key = assignment.substr(0, eq);
        int nFound = -1;
        // The first entry that matches wins, even if a later entry would also match.
        for (int i = 0; i < table.GetSize() && nFound < 0; ++i)
            if (Matches(*table.GetAt(i)->GetParameter(), key)) nFound = i;
        if (nFound < 0) {
            std::vector<std::string> keys;
            for (int i = 0; i < table.GetSize(); ++i) keys.push_back(Key(*table.GetAt(i)->GetParameter()));
            problems.push_back("no setting \"" + key + "\" (settings: " + Joined(keys, ", ") + ")");
            continue;
        }
        newTexts[nFound] = assignment.substr(eq + 1);
    }
    std::vector<Change> changes;
    std::vector<int> moved;
    for (const auto& [nIndex, text] : newTexts) {
        CRewriteParameterItemValue& value = *table.GetAt(nIndex);
        const CRewriteParameter& entry = *value.GetParameter();
        Change change{Key(entry), ToUtf8(entry.m_strName), Shown(value), text, 0};
        // The state before the change is kept so that a value that comes out the same can be
        // skipped without a write.
        const int nBefore = value.GetDeviceValue();
        const CString strBefore = value.GetDisplayText();
        // SetDisplayValue changes the value inside the read table. A rejection is recorded with
        // the value's own entry error, and checking continues so that every wrong entry is named.
        if (!value.SetDisplayValue(EntryText(entry, text))) {
            problems.push_back(change.key + ": " + ToUtf8(value.GetEntryError()));
            continue;
        }
        CString reason;
        if (!value.CheckWritable(reason)) {
            problems.push_back(change.key + ": " + ToUtf8(reason));
            continue;
        }
        change.after = Shown(value);
        // Values that stay as they are need no write.
        if (value.GetDeviceValue() == nBefore && value.GetDisplayText() == strBefore) continue;
        changes.push_back(change);
        moved.push_back(nIndex);
    }
    // Parse, match, entry and writability problems are all gathered here and thrown once with the
    // usage exit code, before any value moves or is written.
    if (!problems.empty())
        throw CommandFailure("nothing was written: " + Joined(problems, "; "), std::nullopt, kExitUsage);
    // The values to write move into their own table (in the page's order).
    for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
        changed.m_arrValues.InsertAt(0, table.m_arrValues[*it]);
        table.m_arrValues.RemoveAt(*it);
    }
    return changes;
}

// What the host's callback hears while the table is written.
struct WriteReports {
    // One result code per PROGRESS_ITEM_RESULT in write order, so in Set results[i] belongs to
    // changes[i]. A cancelled write leaves it shorter than changes.
    std::vector<int> results;
    bool bCancelled = false;
    CRewritePageBase* pPage = nullptr;
    const std::atomic<bool>* pStop = nullptr;

    // pPage and pStop must be set before the write starts, because every call dereferences both.
    static void Callback(int nCode, void* pData, void* pContext) {
        auto* self = static_cast<WriteReports*>(pContext);
        const int nData = CPageProgress::CountOf(pData);
        if (nCode == H::PROGRESS_ITEM_RESULT) self->results.push_back(nData);
        if (nCode == H::PROGRESS_CANCELLED) self->bCancelled = true;
        // Ctrl-C asks the page to stop after the value under way.
        if (self->pStop->load()) self->pPage->SetCancelWriteOperationFlag(1);
    }
};

// The log of the page's last write; empty, with a warning, when it could not be written.
std::string WriteLog(const CRewritePageBase& page) {
    // Warn chooses its text by whether the page produced a log path at all.
    const std::string log = ToUtf8(page.GetLastLogFile());
    if (!page.GetLogFailed()) return log;
    Warn(log.empty() ? "the write was not logged: the installation has no log folder for it"
                     : "the write log " + log + " could not be written (" + WriteProblem(log) + ")");
    return {};
}

// Steps in order: read, check and split the changes, check the settings stores, list the changes,
// confirm, write with the stop flag watched, then report each value.
int Set(const SettingsPage& page, const SettingsOptions& options, CLogicalManager& manager, const PortChoice& port,
        Session& session) {
    const std::unique_ptr<CRewriteTable> table = ReadTable(page, manager, port, session);
    std::unique_ptr<CRewriteTable> changed(page.newEmptyTable());
    std::vector<Change> changes = ApplyAssignments(options, *table, *changed);
    const std::string product = ToUtf8(manager.GetDeviceName());
    // Every assignment named a value that already holds: success with an empty list of changes,
    // and no confirmation is asked.
    if (changes.empty()) {
        if (JsonOutput())
            SetResult({{"port", PortJson(port)}, {"product", product}, {"changes", nlohmann::json::array()}});
        else
            std::cout << "Nothing to change: every value is already as given.\n";
        return kExitOk;
    }
    // A settings store that cannot take a dealer entry is said before anything is asked.
    for (int i = 0; i < changed->GetSize(); ++i)
        if (const std::string problem = StoreProblem(*changed->GetAt(i)->GetParameter()); !problem.empty())
            throw CommandFailure(page.command + " set: nothing was written: " + changes[static_cast<size_t>(i)].key +
                                 ": " + problem);
    // The old -> new list goes to stderr, so JSON on stdout stays clean. It is skipped only for
    // JSON output with --yes, when nobody is asked anyway.
    if (!JsonOutput() || !options.yes) {
        std::cerr << "Changes to the " << page.title << " of the " << product << ":\n";
        for (const Change& change : changes)
            std::cerr << "  " << change.key << " (" << change.name << "): " << change.before << " -> " << change.after
                      << "\n";
    }
    if (!Confirm(options.yes, "Write " + std::to_string(changes.size()) + " value(s) to the " + product + " on " +
                                  port.device + "?"))
        throw CommandFailure(page.command + " set not confirmed: nothing was written");

    std::atomic<bool> stop{false};
    // With FinishFirst, Ctrl-C only sets stop. The callback turns that into the page's cancel
    // flag, so the value under way is finished.
    session.SetStopRequest(&stop, LineWatch::StopMode::FinishFirst);
    CRewritePageBase& pageLogic = page.page(manager);
    // The cancel flag is cleared before and after the write, so an earlier cancel cannot stop this
    // write and the next write starts clear.
    pageLogic.SetCancelWriteOperationFlag(0);
    WriteReports reports{{}, false, &pageLogic, &stop};
    SUpdateCB update{&WriteReports::Callback, &reports};
    session.SetActivity("writing the " + page.title);
    // The at-risk note is held only while the write runs and is cleared right after page.write
    // returns.
    session.SetAtRisk("a value may be left half written: 'kvtdiag " + page.command +
                      " show' reads what the ECU holds now");
    const int nCombined = page.write(manager, changed.get(), &update);
    session.SetAtRisk("");
    session.SetStopRequest(nullptr);
    pageLogic.SetCancelWriteOperationFlag(0);
    const std::string log = WriteLog(pageLogic);
    // The whole write counts as failed only when no value reported a result and the combined
    // result is not confirmed. The page's rejection text is preferred over the derived reason, and
    // the log path is added when there is one.
    if (reports.results.empty() && nCombined != H::RESULT_CONFIRMED) {
        const CString& rejection = pageLogic.GetWriteRejection();
        ThrowPageFailure("writing the " + page.title, manager,
                         (rejection.IsEmpty() ? FailureReason(manager, port, "the write") : ToUtf8(rejection)) +
                             (log.empty() ? "" : "; logged in " + log));
    }

    nlohmann::json items = nlohmann::json::array();
    Table out({"Key", "Name", "Old", "New", "Result"});
    int nConfirmed = 0;
    const std::vector<SRewriteOutcome>& outcomes = pageLogic.GetLastOutcomes();
    for (size_t i = 0; i < changes.size(); ++i) {
        Change& change = changes[i];
        // Values without a report, as after a cancel, get 0, which Written and WriteResultText
        // treat as not written.
        change.nResult = i < reports.results.size() ? reports.results[i] : 0;
        if (change.nResult == H::RESULT_CONFIRMED) ++nConfirmed;
        CRewriteParameterItemValue* pValue = changed->GetAt(static_cast<int>(i));
        const std::string unit = Unit(*pValue->GetParameter());
        nlohmann::json item{{"key", change.key},
                            {"name", change.name},
                            {"old", ValueJson(change.before, unit)},
                            {"new", ValueJson(change.after, unit)},
                            {"written", Written(change.nResult)},
                            {"confirmed", change.nResult == H::RESULT_CONFIRMED},
                            {"result", change.nResult}};
        std::string result = WriteResultText(change.nResult);
        // For a settings-store failure on a dealer entry, the general text is replaced by the
        // detailed store problem and its remedy.
        if (const std::string problem = StoreProblem(*pValue->GetParameter());
            change.nResult == H::RESULT_REGISTRY_FAILED && !problem.empty())
            result = "NOT written: " + problem;
        // After a failed write of an ECU value: what the ECU holds now, and whether a value
        // left half written was put back.
        if (i < outcomes.size() && Written(change.nResult).is_null() &&
            pValue->GetParameter()->GetKind() == CRewriteParameter::KIND_ECU) {
            const SRewriteOutcome& outcome = outcomes[i];
            CRewriteParameterItemValue held(pValue->GetParameter());
            if (outcome.nReadBack >= 0) held.SetDeviceValue(outcome.nReadBack);
            item["readBack"] = outcome.nReadBack >= 0 ? ValueJson(Shown(held), unit) : nlohmann::json();
            result += outcome.nReadBack >= 0 ? "; the ECU holds " + Shown(held) : "; what the ECU holds is not known";
            if (outcome.nRestore != SRewriteOutcome::RESTORE_NONE) {
                item["restored"] = outcome.nRestore == SRewriteOutcome::RESTORED;
                result += outcome.nRestore == SRewriteOutcome::RESTORED ? " (old value restored)"
                                                                          : " (half written, old value NOT restored)";
            }
        }
        item["outcome"] = result;
        out.AddRow({change.key, change.name, change.before, change.after, result});
        items.push_back(item);
    }
    const nlohmann::json members{{"port", PortJson(port)},
                                 {"product", product},
                                 {"changes", items},
                                 {"cancelled", reports.bCancelled},
                                 {"result", nCombined},
                                 {"log", log.empty() ? nlohmann::json() : nlohmann::json(log)}};
    if (!JsonOutput()) {
        out.Print(std::cout);
        if (!log.empty()) std::cout << "Write log: " << log << "\n";
    }
    // Only a confirmed combined result exits with kExitOk. Any other result goes to Fail with the
    // same JSON members.
    if (nCombined == H::RESULT_CONFIRMED) {
        if (JsonOutput())
            SetResult(members);
        else
            std::cout << "Every value was written and read back.\n";
        return kExitOk;
    }
    // Example: three changes, cancelled after one value was reported confirmed, give "1 of 3
    // value(s) written and confirmed; cancelled: 2 value(s) not written".
    std::string message = std::to_string(nConfirmed) + " of " + std::to_string(changes.size()) +
                          " value(s) written and confirmed";
    if (reports.bCancelled)
        message += "; cancelled: " + std::to_string(changes.size() - reports.results.size()) + " value(s) not written";
    const int nError = manager.GetErrorCode();
    // A cancel exits with the session's stop code, any other failure with kExitFailure. The
    // manager's error code is passed only when it is non-zero.
    return Fail(message, nError != 0 ? std::optional<int>(nError) : std::nullopt,
                reports.bCancelled ? session.StopExitCode() : kExitFailure, members);
}

int Run(const SettingsPage& page, const SettingsOptions& options, const GlobalOptions& global) {
    // The set-only checks run before the Session opens, so a usage error never touches the port.
    const bool bSet = options.set->parsed();
    if (bSet) {
        if (options.assignments.empty())
            throw CommandFailure(page.command + " set needs at least one KEY=VALUE", std::nullopt, kExitUsage);
        RequireConfirmationMeans(options.yes, page.command + " set");
    }
    Session session(global);
    const PortChoice& port = StartDiagnosisOnPort(session);
    CLogicalManager& manager = session.Manager();
    return bSet ? Set(page, options, manager, port, session) : Show(page, manager, port, session);
}

}  // namespace

// The options live in a shared_ptr captured by the returned run, so the parsed values outlive this
// call. global is captured by reference and must outlive the run.
CommandRun AddSettingsCommands(CLI::App& cmd, GlobalOptions& global, SettingsPage page) {
    auto options = std::make_shared<SettingsOptions>();
    // Exactly one of show or set must be given.
    cmd.require_subcommand(1);
    options->show = cmd.add_subcommand("show", "List the current values with their units and choices");
    // fallthrough lets options of the parent command still be parsed after the subcommand.
    options->show->fallthrough();
    options->set = cmd.add_subcommand(
        "set", "Check, confirm, write and read back values given as KEY=VALUE (asks for confirmation)");
    options->set->fallthrough();
    options->set->add_option("SETTINGS", options->assignments, "KEY=VALUE: a setting and its new value")->required();
    options->set->add_flag("--yes", options->yes, "Write without asking (needed without a terminal)");
    return [options, page = std::move(page), &global] { return Run(page, *options, global); };
}
