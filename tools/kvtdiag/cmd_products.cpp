// kvtdiag products: which product folders are installed and what the product list
// catalogues (names, protocol, identification codes, model definition), so that an
// installation can be checked before a diagnosis.
#include <iostream>
#include <string>
#include <vector>

#include "Command.h"
#include "IdentificationCode.h"
#include "Session.h"
#include "Output.h"
#include "catalogue/DeviceInfoList.h"
#include "core/LogicalManager.h"
#include "env/PathInfo.h"
#include "platform/FileSystem.h"

namespace {

// Protocol codes other than 1, 2 and 3 show as "unknown". The numeric code is still printed beside
// the name in the table and kept as "protocol" in JSON.
const char* ProtocolName(int protocol) {
    switch (protocol) {
    case 1: return "serial line";
    case 2: return "length-framed";
    case 3: return "CAN";
    default: return "unknown";
    }
}

// The ANY_CODE value is written as JSON null, meaning no particular code. Every other value is
// written as its number.
nlohmann::json FlagJson(DWORD flag) { return flag == CDeviceInfo::ANY_CODE ? nlohmann::json() : nlohmann::json(flag); }

// A product counts as installed when any of its names equals any installed folder name. For
// example, names {LF400, LF400A} with folders {LF400A} gives true.
bool IsInstalled(const CDeviceInfo& product, const CStringArray& folders) {
    for (const CString& name : product.GetNameList())
        for (const CString& folder : folders)
            if (folder == name) return true;
    return false;
}

// Both the main name and the full name list are emitted, so a product listed under several names
// keeps every name in the JSON.
nlohmann::json ProductJson(const CDeviceInfo& p, const CStringArray& folders) {
    nlohmann::json names = nlohmann::json::array();
    for (const CString& name : p.GetNameList()) names.push_back(ToUtf8(name));
    nlohmann::json serials = nlohmann::json::array();
    for (const CString& serial : p.GetSerials()) serials.push_back(ToUtf8(serial));
    return {
        {"name", ToUtf8(p.GetName())},
        {"names", std::move(names)},
        {"protocol", p.GetProtocol()},
        {"protocolName", ProtocolName(p.GetProtocol())},
        {"categoryCode", CodeJson(p.GetCategoryCode())},
        {"modelCodeUpper", CodeJson(p.GetModelCodeUpper())},
        {"modelCodeLower", CodeJson(p.GetModelCodeLower())},
        {"typeCodeUpper", CodeJson(p.GetTypeCodeUpper())},
        {"typeCodeLower", CodeJson(p.GetTypeCodeLower())},
        {"dataVersionCode", CodeJson(p.GetDataVersionCode())},
        {"rewrite", FlagJson(p.GetRewrite())},
        {"modelFile", ToUtf8(p.GetModelFileName())},
        {"serials", std::move(serials)},
        {"installed", IsInstalled(p, folders)},
    };
}

// The table has one column each for model code and type code, so the upper and lower parts are
// joined with a space in one cell.
void PrintTables(const CDeviceInfoList& catalogue, const CStringArray& folders, const CLogicalManager& manager) {
    Table installed({"installed product folder"});
    for (const CString& folder : folders) installed.AddRow({ToUtf8(folder)});
    installed.Print(std::cout);
    std::cout << '\n';

    Table products({"name", "protocol", "category", "model code", "type code", "data version", "rewrite",
                    "model file", "installed"});
    for (int i = 0; i < catalogue.GetProductCount(); ++i) {
        // Indices run from 0 to GetProductCount() − 1, so GetProductAt is only asked for listed
        // positions.
        const CDeviceInfo& p = *catalogue.GetProductAt(i);
        products.AddRow({ToUtf8(p.GetName()), std::to_string(p.GetProtocol()) + " " + ProtocolName(p.GetProtocol()),
                         CodeText(p.GetCategoryCode()),
                         CodeText(p.GetModelCodeUpper()) + " " + CodeText(p.GetModelCodeLower()),
                         CodeText(p.GetTypeCodeUpper()) + " " + CodeText(p.GetTypeCodeLower()),
                         CodeText(p.GetDataVersionCode()), CodeText(p.GetRewrite()), ToUtf8(p.GetModelFileName()),
                         IsInstalled(p, folders) ? "yes" : "no"});
    }
    products.Print(std::cout);
    // The CAN timing line comes from the manager's loaded settings, not from any product, and is
    // printed once after the table.
    std::cout << "\nCAN timing: request " << manager.GetRequestTimeout() << " ms, response "
              << manager.GetResponseTimeout() << " ms, read " << manager.GetReadTimeout()
              << " ms, identification " << manager.GetDeviceIdentificationTimeout() << " ms, retries "
              << manager.GetRetryCount() << '\n';
}

// Paths, installed folders, products and CAN timing go into one JSON object, handed over in a
// single SetResult call.
void PrintJsonReport(const CDeviceInfoList& catalogue, const CStringArray& folders, const CLogicalManager& manager) {
    nlohmann::json out = nlohmann::json::object();
    out["installation"] = ToUtf8(CPathInfo::GetInstance()->GetBaseFolder());
    out["productList"] = ToUtf8(CPathInfo::GetInstance()->GetProductListFile());
    auto installed = nlohmann::json::array();
    for (const CString& folder : folders) installed.push_back(ToUtf8(folder));
    out["installed"] = std::move(installed);
    auto products = nlohmann::json::array();
    for (int i = 0; i < catalogue.GetProductCount(); ++i)
        products.push_back(ProductJson(*catalogue.GetProductAt(i), folders));
    out["products"] = std::move(products);
    out["canTimeout"] = {
        {"requestTimeout", manager.GetRequestTimeout()},
        {"responseTimeout", manager.GetResponseTimeout()},
        {"readTimeout", manager.GetReadTimeout()},
        {"deviceIdentificationTimeout", manager.GetDeviceIdentificationTimeout()},
        {"retryCount", manager.GetRetryCount()},
    };
    SetResult(out);
}

// Products a technician would look for in vain: listed but not installed, or listed
// under several names of which the host profile picks one.
void WarnAboutListing(const CDeviceInfoList& catalogue, const CStringArray& folders) {
    // The two checks are independent, so one product can raise both warnings.
    for (int i = 0; i < catalogue.GetProductCount(); ++i) {
        const CDeviceInfo& p = *catalogue.GetProductAt(i);
        if (!IsInstalled(p, folders))
            Warn("product " + ToUtf8(p.GetName()) + " is in the product list but not installed (" +
                 ToUtf8(CPathInfo::GetInstance()->GetConfigurationFolder()) + " holds no folder of its names)");
        // Only a name list with more than one entry triggers this warning; a single name is never
        // ambiguous.
        if (p.GetNameList().GetSize() > 1)
            Warn("product " + ToUtf8(p.GetName()) + " is listed under several names; an ECU of it takes the name "
                 "stored as \"Model Name\" (section InputInfo) in the host profile");
    }
}

int Run(const GlobalOptions& global) {
    // The catalogue must be loaded before the manager's product list and timeouts are read. The
    // folder list must be filled before the warnings and the report, which all compare against it.
    Session session(global);
    session.LoadCatalogue();
    CLogicalManager& manager = session.Manager();
    CStringArray folders;
    manager.ReadInstalledProducts(folders);
    // Warnings are issued before either report is printed, in both JSON and table mode.
    WarnAboutListing(*manager.GetDeviceInfoList(), folders);
    if (global.json)
        PrintJsonReport(*manager.GetDeviceInfoList(), folders, manager);
    else
        PrintTables(*manager.GetDeviceInfoList(), folders, manager);
    return kExitOk;
}

// The command takes no options of its own; only the global options (such as --install and --json)
// affect it.
CommandRegistration productsCommand("products", "List the installed product folders and the product catalogue",
                                 {"kvtdiag products --install /opt/kvtll", "kvtdiag --json products"},
                                 [](CLI::App&, GlobalOptions& global) -> CommandRun {
                                     // `global` is captured by reference and must outlive the run
                                     // closure.
                                     return [&global] { return Run(global); };
                                 });

}  // namespace
