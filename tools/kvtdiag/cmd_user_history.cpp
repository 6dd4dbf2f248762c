// kvtdiag user-history: the product models, serial numbers and customers the user has
// worked with (UserHistory.xml), listed, added to as the host does, and removed from.
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Command.h"
#include "Confirm.h"
#include "Output.h"
#include "ProductName.h"
#include "Session.h"
#include "StoreFiles.h"
#include "Suggest.h"
#include "core/LogicalManager.h"
#include "files/UserHistoryManager.h"
#include "files/UserHistoryNodes.h"

namespace {

// A model, a serial number of it, or a customer of that serial number, as add and remove
// take them.
struct EntryOptions {
    // Filled from the positional arguments in order: MODEL SERIAL NAME SERIAL2 INFO. nGiven picks
    // the level: 1 means a model, 2 a serial number, 5 a customer. CheckEntry rejects 3 and 4.
    std::string model;
    std::string serial;
    std::string name;
    std::string serial2;
    std::string info;
    int nGiven = 0;   // how many of the five were given
    bool yes = false; // remove: without asking
};

// Trimmed first, so text made only of spaces counts as blank.
bool Blank(const std::string& text) { return CString::FromUtf8(text).Trim().IsEmpty(); }

// Throws CommandFailure (exit 2) naming what is wrong with the entry, before anything is
// read or written.
void CheckEntry(const EntryOptions& options) {
    std::vector<std::string> problems;
    // For example "add LF400 SN-1 Bauer" gives nGiven 3 and is refused, because a customer needs
    // all three of its parts.
    if (options.nGiven == 3 || options.nGiven == 4) problems.push_back("give the customer as NAME SERIAL2 INFO (all three)");
    if (Blank(options.model)) problems.push_back("the model is empty");
    // The serial number is checked only when it was given, so a model on its own (nGiven 1) passes
    // with an empty serial.
    if (options.nGiven >= 2 && Blank(options.serial)) problems.push_back("the serial number is empty");
    if (options.nGiven == 5 && Blank(options.name)) problems.push_back("the customer name is empty");
    // Fields that must stay on one line. INFO is left out because it may hold line breaks.
    const std::pair<const char*, const std::string*> oneLine[] = {
        {"the model", &options.model}, {"the serial number", &options.serial},
        {"the customer name", &options.name}, {"the second serial number", &options.serial2}};
    for (const auto& [what, text] : oneLine)
        if (text->find_first_of("\r\n") != std::string::npos) problems.push_back(std::string(what) + " holds a line break");
    if (problems.empty()) return;
    std::string text;
    // Every problem is reported at once, joined with "; ", rather than only the first one found.
    for (const std::string& problem : problems) text += (text.empty() ? "" : "; ") + problem;
    throw CommandFailure("nothing was written: " + text, std::nullopt, kExitUsage);
}

// The entry's five arguments on add or remove; the callback counts those given.
void AddEntryArguments(CLI::App& command, const std::shared_ptr<EntryOptions>& options, CLI::Option* model) {
    // The MODEL option comes from the caller because add and remove define it differently. Keeping
    // the options in positional order means the count of given options equals the depth of the
    // entry.
    CLI::Option* given[] = {
        model,
        command.add_option("SERIAL", options->serial, "Serial number of the model"),
        command.add_option("NAME", options->name, "Customer name (then SERIAL2 and INFO too)"),
        command.add_option("SERIAL2", options->serial2, "The customer's second serial number"),
        command.add_option("INFO", options->info, "Free customer information (may hold line breaks)"),
    };
    // Runs after this subcommand is parsed and counts each option given at least once. Positionals
    // fill from left to right, so for example three words give nGiven 3.
    command.callback([options, given] {
        options->nGiven = 0;
        for (const CLI::Option* option : given) options->nGiven += option->count() > 0;
    });
}

// The manager's user history, read from its file.
CUserHistoryManager& ReadHistory(Session& session) {
    // The read result and the read path go to CheckStoreRead, so every caller gets the history
    // only after that check.
    CUserHistoryManager& history = *session.Manager().GetUserHistoryManager();
    CheckStoreRead(history.ReadHistory(), history.GetReadPath());
    return history;
}

// The customer text on one line, its line breaks shown as " / ".
std::string OneLine(const CString& text) {
    CString line = text;
    // CRLF pairs are replaced first, so each pair becomes a single " / ". A lone \n or \r left
    // after that becomes a single space.
    line.Replace(u"\r\n", u" / ");
    line.Replace(u'\n', u' ');
    line.Replace(u'\r', u' ');
    return line.ToUtf8();
}

// Builds nested arrays: models hold serialNumbers, which hold customers. A model or serial number
// with no children still appears, with an empty array.
nlohmann::json HistoryJson(const CUserHistoryManager& history) {
    nlohmann::json models = nlohmann::json::array();
    for (int m = 0; m < history.GetChildCount(); ++m) {
        const CUserHistoryModel* model = history.GetModelAt(m);
        nlohmann::json serials = nlohmann::json::array();
        for (int s = 0; s < model->GetChildCount(); ++s) {
            const CUserHistorySerialNumber* serial = model->GetSerialNumberAt(s);
            nlohmann::json customers = nlohmann::json::array();
            for (int c = 0; c < serial->GetChildCount(); ++c) {
                const CUserHistoryCustomer* customer = serial->GetCustomerAt(c);
                customers.push_back({{"name", ToUtf8(customer->GetName())},
                                     {"serial2", ToUtf8(customer->GetSerialNum2())},
                                     {"info", ToUtf8(customer->GetInfo())}});
            }
            serials.push_back({{"serial", ToUtf8(serial->GetSerialNum1())}, {"customers", std::move(customers)}});
        }
        models.push_back({{"model", ToUtf8(model->GetName())}, {"serialNumbers", std::move(serials)}});
    }
    return models;
}

void PrintTable(const CUserHistoryManager& history) {
    Table table({"model", "serial number", "customer", "serial number 2", "information"});
    for (int m = 0; m < history.GetChildCount(); ++m) {
        const CUserHistoryModel* model = history.GetModelAt(m);
        // A model with no serial numbers gets a row of its own, and so does a serial number with
        // no customers, so every node shows up. RowCount is 0 only when the history holds no
        // models.
        if (model->GetChildCount() == 0) table.AddRow({ToUtf8(model->GetName())});
        for (int s = 0; s < model->GetChildCount(); ++s) {
            const CUserHistorySerialNumber* serial = model->GetSerialNumberAt(s);
            if (serial->GetChildCount() == 0) table.AddRow({ToUtf8(model->GetName()), ToUtf8(serial->GetSerialNum1())});
            for (int c = 0; c < serial->GetChildCount(); ++c) {
                const CUserHistoryCustomer* customer = serial->GetCustomerAt(c);
                table.AddRow({ToUtf8(model->GetName()), ToUtf8(serial->GetSerialNum1()), ToUtf8(customer->GetName()),
                              ToUtf8(customer->GetSerialNum2()), OneLine(customer->GetInfo())});
            }
        }
    }
    if (table.RowCount() == 0)
        std::cout << "The user history is empty.\n";
    else
        table.Print(std::cout);
}

int ListCustomers(const GlobalOptions& global) {
    // The session is only needed for its manager, whose user-history manager knows the file. No
    // diagnosis is started.
    Session session(global);   // the installation the history belongs to
    const CUserHistoryManager& history = ReadHistory(session);
    if (JsonOutput())
        SetResult({{"file", ToUtf8(history.GetReadPath())}, {"models", HistoryJson(history)}});
    else
        PrintTable(history);
    return kExitOk;
}

// Nodes in the whole tree, to tell whether an addition changed anything.
int CountNodes(const CKVTXmlNode& node) {
    // Counts the node itself plus all its descendants, recursively.
    int count = 1;
    for (int i = 0; i < node.GetChildCount(); ++i) count += CountNodes(*node.GetChildAt(i));
    return count;
}

int Add(const EntryOptions& options, const GlobalOptions& global) {
    CheckEntry(options);
    Session session(global);   // the installation the history belongs to
    // The model is stored in the product list's spelling of the name that FindListedProduct finds.
    const CString model = CString::FromUtf8(FindListedProduct(session, options.model).name);
    // Constructed before the history is read and kept until the function returns, so it spans the
    // read, the change and the write.
    const StoreLock lock(session.Manager().GetUserHistoryManager()->GetWritePath());
    CUserHistoryManager& history = ReadHistory(session);
    const int before = CountNodes(history);
    history.AddType(model);
    // The model this serial number goes under was just ensured by AddType.
    if (options.nGiven >= 2) history.AddSerialNumber(model, CString::FromUtf8(options.serial));
    if (options.nGiven == 5)
        // Line breaks as the file holds them once read, so the same customer is found again.
        history.AddCustomerInfo(model, CString::FromUtf8(options.serial), CString::FromUtf8(options.serial2),
                                CString::FromUtf8(options.name),
                                CUserHistoryManager::WithCRLF(CString::FromUtf8(options.info)));
    // The Add calls can find an entry that is already there. The file is written only when the
    // node count changed, so adding an existing entry again leaves the file untouched and reports
    // "Already in the user history".
    const bool changed = CountNodes(history) != before;
    if (changed) CheckStoreWritten(history.WriteToXML(), history.GetWritePath());
    if (JsonOutput())
        SetResult({{"file", ToUtf8(history.GetWritePath())}, {"changed", changed}, {"models", HistoryJson(history)}});
    else
        std::cout << (changed ? "Added to " + ToUtf8(history.GetWritePath()) : std::string("Already in the user history"))
                  << ".\n";
    return kExitOk;
}

// What the entry names in the history, for the question and the report; throws
// CommandFailure (exit 2) when the history has no such entry. model becomes the
// history's spelling of the model (names match in any letter case).
std::string DescribeEntry(const CUserHistoryManager& history, const EntryOptions& options, CString& model) {
    // All model names are collected for the DidYouMean suggestion. The first match in any letter
    // case wins, and only the typed model is trimmed for the comparison.
    const std::string file = ToUtf8(history.GetReadPath());
    std::vector<std::string> models;
    const CUserHistoryModel* pModel = nullptr;
    for (int m = 0; m < history.GetChildCount(); ++m) {
        models.push_back(ToUtf8(history.GetModelAt(m)->GetName()));
        if (!pModel && history.GetModelAt(m)->GetName().EqualsNoCase(CString::FromUtf8(options.model).Trim()))
            pModel = history.GetModelAt(m);
    }
    if (!pModel)
        throw CommandFailure("no model \"" + options.model + "\" in the user history " + file +
                                 DidYouMean(options.model, models) + "; 'kvtdiag user-history list' shows it",
                             std::nullopt, kExitUsage);
    // The output parameter takes the history's own spelling, which the Remove calls then use to
    // name the model.
    model = pModel->GetName();
    if (options.nGiven == 1)
        return "the model " + ToUtf8(model) + " with its " + std::to_string(pModel->GetChildCount()) +
               " serial number(s) and their customers";
    // The serial number is looked up as typed, with no trimming.
    const CUserHistorySerialNumber* pSerial = pModel->FindSerialNumber(CString::FromUtf8(options.serial));
    if (!pSerial)
        throw CommandFailure("the model " + ToUtf8(model) + " has no serial number \"" + options.serial +
                                 "\" in the user history " + file,
                             std::nullopt, kExitUsage);
    if (options.nGiven == 2)
        return "the serial number " + options.serial + " of the " + ToUtf8(model) + " with its " +
               std::to_string(pSerial->GetChildCount()) + " customer(s)";
    // Only nGiven 5 reaches this point, since 3 and 4 were rejected by CheckEntry. The information
    // gets the same WithCRLF treatment as on add, so a customer added with these arguments is
    // found again.
    if (!pSerial->FindCustomerInfo(CString::FromUtf8(options.name), CString::FromUtf8(options.serial2),
                                   CUserHistoryManager::WithCRLF(CString::FromUtf8(options.info))))
        throw CommandFailure("the serial number " + options.serial + " of the " + ToUtf8(model) +
                                 " has no customer \"" + options.name + "\" with that second serial number and "
                                 "information in the user history " + file,
                             std::nullopt, kExitUsage);
    return "the customer " + options.name + " of the " + ToUtf8(model) + " " + options.serial;
}

int Remove(const EntryOptions& options, const GlobalOptions& global) {
    CheckEntry(options);
    // Checked before the session is opened, so a run that lacks a way to confirm fails without
    // reading anything.
    RequireConfirmationMeans(options.yes, "user-history remove", "deletes data");
    Session session(global);   // the installation the history belongs to
    const StoreLock lock(session.Manager().GetUserHistoryManager()->GetWritePath());
    CUserHistoryManager& history = ReadHistory(session);
    CString model;
    const std::string what = DescribeEntry(history, options, model);
    const std::string file = ToUtf8(history.GetWritePath());
    // The question names what DescribeEntry found, including how many serial numbers or customers
    // go with it.
    if (!Confirm(options.yes, "Remove " + what + " from " + file + "?"))
        throw CommandFailure("user-history remove not confirmed: nothing was removed");
    const CString serial = CString::FromUtf8(options.serial);
    // A model removes its serial numbers and customers with it, and a serial number removes its
    // customers. The last branch covers only nGiven 5.
    if (options.nGiven == 1)
        history.RemoveType(model);
    else if (options.nGiven == 2)
        history.RemoveSerialNumber(model, serial);
    else
        history.RemoveCustomerInfo(model, serial, CString::FromUtf8(options.serial2), CString::FromUtf8(options.name),
                                   CUserHistoryManager::WithCRLF(CString::FromUtf8(options.info)));
    // Unlike Add, the file is always written, because DescribeEntry has already shown that the
    // entry exists.
    CheckStoreWritten(history.WriteToXML(), history.GetWritePath());
    if (JsonOutput())
        SetResult({{"file", file}, {"removed", what}, {"models", HistoryJson(history)}});
    else
        std::cout << "Removed " << what << " from " << file << ".\n";
    return kExitOk;
}

CommandRegistration userHistoryCommand(
    "user-history", "List the user history (models, serial numbers, customers), add to it or remove from it",
    {"kvtdiag user-history list", "kvtdiag user-history add LF400",
     "kvtdiag user-history add LF400 SN-1234 \"Bauer GmbH\" F-77 \"Hauptstrasse 1\"",
     "kvtdiag user-history remove LF400 SN-1234 --yes"},
    [](CLI::App& cmd, GlobalOptions& global) -> CommandRun {
        auto options = std::make_shared<EntryOptions>();
        // At least one subcommand is needed. When neither add nor remove was parsed, the run
        // closure lists the history.
        cmd.require_subcommand(1);
        CLI::App* list = cmd.add_subcommand("list", "Print the user history");
        list->fallthrough();
        CLI::App* add = cmd.add_subcommand("add", "Add a model, a serial number of it, or a customer of that serial number");
        add->fallthrough();
        // add checks the model against the product list via TakesProduct. remove instead matches
        // it against the history itself.
        AddEntryArguments(
            *add, options,
            TakesProduct(add->add_option("MODEL", options->model, "Product model, of the product list"))->required());
        CLI::App* remove = cmd.add_subcommand(
            "remove", "Remove a model, a serial number of it, or a customer of that serial number (asks for "
                      "confirmation)");
        remove->fallthrough();
        AddEntryArguments(*remove, options,
                          remove->add_option("MODEL", options->model, "Model of the user history, any letter case")
                              ->required());
        remove->add_flag("--yes", options->yes, "Do not ask for confirmation (needed when not run on a terminal)");
        // add and remove share the one options object, and only the subcommand that was parsed
        // fills it.
        return [options, add, remove, &global] {
            if (add->parsed()) return Add(*options, global);
            if (remove->parsed()) return Remove(*options, global);
            return ListCustomers(global);
        };
    });

}  // namespace
