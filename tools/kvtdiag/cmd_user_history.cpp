// kvtdiag user-history: the product models, serial numbers and customers the user has
// worked with (UserHistory.xml), listed, and added to as the host does.
#include <iostream>
#include <memory>
#include <string>

#include "Command.h"
#include "Output.h"
#include "ProductName.h"
#include "Session.h"
#include "StoreFiles.h"
#include "core/LogicalManager.h"
#include "files/UserHistoryManager.h"
#include "files/UserHistoryNodes.h"

namespace {

struct AddOptions {
    std::string model;
    std::string serial;
    std::string name;
    std::string serial2;
    std::string info;
    int nGiven = 0;   // how many of the five were given
};

// The manager's user history, read from its file.
CUserHistoryManager& ReadHistory(Session& session) {
    CUserHistoryManager& history = *session.Manager().GetUserHistoryManager();
    CheckStoreRead(history.ReadHistory(), history.GetReadPath());
    return history;
}

// The customer text on one line, its line breaks shown as " / ".
std::string OneLine(const CString& text) {
    CString line = text;
    line.Replace(u"\r\n", u" / ");
    line.Replace(u'\n', u' ');
    line.Replace(u'\r', u' ');
    return line.ToUtf8();
}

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

int List(const GlobalOptions& global) {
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
    int count = 1;
    for (int i = 0; i < node.GetChildCount(); ++i) count += CountNodes(*node.GetChildAt(i));
    return count;
}

int Add(const AddOptions& options, const GlobalOptions& global) {
    if (options.nGiven == 3 || options.nGiven == 4)
        return Fail("give the customer as NAME SERIAL2 INFO (all three)", std::nullopt, kExitUsage);
    Session session(global);   // the installation the history belongs to
    const CString model = CString::FromUtf8(FindListedProduct(session, options.model).name);
    const StoreLock lock(session.Manager().GetUserHistoryManager()->GetWritePath());
    CUserHistoryManager& history = ReadHistory(session);
    const int before = CountNodes(history);
    history.AddType(model);
    if (options.nGiven >= 2) history.AddSerialNumber(model, CString::FromUtf8(options.serial));
    if (options.nGiven == 5)
        // Line breaks as the file holds them once read, so the same customer is found again.
        history.AddCustomerInfo(model, CString::FromUtf8(options.serial), CString::FromUtf8(options.serial2),
                                CString::FromUtf8(options.name),
                                CUserHistoryManager::WithCRLF(CString::FromUtf8(options.info)));
    const bool changed = CountNodes(history) != before;
    if (changed) CheckStoreWritten(history.WriteToXML(), history.GetWritePath());
    if (JsonOutput())
        SetResult({{"file", ToUtf8(history.GetWritePath())}, {"changed", changed}, {"models", HistoryJson(history)}});
    else
        std::cout << (changed ? "Added to " + ToUtf8(history.GetWritePath()) : std::string("Already in the user history"))
                  << ".\n";
    return kExitOk;
}

CommandRegistration registration(
    "user-history", "List the user history (models, serial numbers, customers) or add to it",
    {"kvtdiag user-history list", "kvtdiag user-history add LF400",
     "kvtdiag user-history add LF400 SN-1234 \"Bauer GmbH\" F-77 \"Hauptstrasse 1\""},
    [](CLI::App& cmd, GlobalOptions& global) -> CommandRun {
        auto options = std::make_shared<AddOptions>();
        auto adding = std::make_shared<bool>(false);
        cmd.require_subcommand(1);
        CLI::App* list = cmd.add_subcommand("list", "Print the user history");
        list->fallthrough();
        CLI::App* add = cmd.add_subcommand("add", "Add a model, a serial number of it, or a customer of that serial number");
        add->fallthrough();
        CLI::Option* given[] = {
            TakesProduct(add->add_option("MODEL", options->model, "Product model, of the product list"))->required(),
            add->add_option("SERIAL", options->serial, "Serial number of the model"),
            add->add_option("NAME", options->name, "Customer name (then SERIAL2 and INFO too)"),
            add->add_option("SERIAL2", options->serial2, "The customer's second serial number"),
            add->add_option("INFO", options->info, "Free customer information (may hold line breaks)"),
        };
        add->callback([adding, options, given] {
            *adding = true;
            for (const CLI::Option* option : given) options->nGiven += option->count() > 0;
        });
        return [options, adding, &global] { return *adding ? Add(*options, global) : List(global); };
    });

}  // namespace
