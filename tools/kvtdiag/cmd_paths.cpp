// kvtdiag paths: where the installation, a model's definition and every log folder are,
// so that a technician can find the logs of a diagnosis.
#include <filesystem>
#include <iostream>
#include <memory>

#include "Command.h"
#include "Output.h"
#include "ProductName.h"
#include "Session.h"
#include "core/LogicalManager.h"
#include "env/PathInfo.h"
#include "platform/FileSystem.h"

namespace {

// Empty strings mean "not given"; with no device, only the installation rows are shown. The model
// file and category are filled from the product list when a device is given.
struct PathsOptions {
    std::string device;
    std::string modelFile;
    std::string category;
};

// One output row. `what` points at a string literal, so rows can be copied freely without
// ownership concerns.
struct PathRow {
    const char* what;
    CString path;
    bool isPattern = false;  // a pattern for people to read, not a path to test
};

// The product as the product list spells it, with the model file and category the list
// gives it where the user left them out.
void CompleteFromCatalogue(PathsOptions& options, Session& session) {
    // The device is replaced by the name the list gives it. Later path lookups and the JSON
    // "product" field therefore use the list's spelling, not the user's.
    const ListedProduct listed = FindListedProduct(session, options.device);
    options.device = listed.name;
    // A model file or category given on the command line is kept; only empty fields take the
    // product list's values.
    if (options.modelFile.empty()) options.modelFile = listed.pProduct->GetModelFileName().ToUtf8();
    if (options.category.empty()) {
        CString category;
        // The code is formatted in decimal. Run later turns it back into a number with std::stoi
        // for the JSON "category" field.
        category.Format(u"%d", listed.pProduct->GetCategoryCode());
        options.category = category.ToUtf8();
    }
}

// Installation rows come first in a fixed order. Model rows are appended only when a device is
// set, so a call without a product never calls Initialize on the shared CPathInfo instance.
std::vector<PathRow> CollectPaths(const PathsOptions& options) {
    CPathInfo& p = *CPathInfo::GetInstance();
    std::vector<PathRow> rows = {
        {"installation", p.GetBaseFolder()},
        {"product list", p.GetProductListFile()},
        {"environmental settings", p.GetEnvironmentalSettingsFile()},
        {"configuration folder", p.GetConfigurationFolder()},
        {"others folder", p.GetOthersFolder()},
        {"operation files", p.GetOperationFileTemplate(), true},
    };
    if (options.device.empty()) return rows;

    // This is called before any model-row getter below is read, so every model row describes this
    // device, model file and category.
    p.Initialize(CString(options.device), CString(options.modelFile), CString(options.category));
    const PathRow modelRows[] = {
        {"model folder", p.GetModelFolder()},
        {"model definition", options.modelFile.empty() ? CString() : p.GetModelFile()},
        {"device image", p.GetDeviceImage()},
        {"eQV folder", p.GetEQVFolder()},
        {"setting folder", p.GetSettingFolder()},
        {"profile", p.GetProfileFile()},
        {"onboard snapshot profile", p.GetDRProfileFile()},
        {"operation log", p.GetOperationLogFolder()},
        {"DTC log", p.GetDTCLogFolder()},
        {"all DTC history log", p.GetAllDTCHistoryLogFolder()},
        {"data list log", p.GetDataListLogFolder()},
        {"simple diagnosis log", p.GetSimpleDiagnosisLogFolder()},
        {"initial setting log", p.GetInitialSettingLogFolder()},
        {"function test log", p.GetFunctionTestLogFolder()},
        {"onboard snapshot log", p.GetOnboardSnapshotLogFolder()},
        {"device configuration log", p.GetDeviceConfigurationLogFolder()},
        {"maintenance notification log", p.GetMaintenanceNotificationLogFolder()},
        {"eQV setting log", p.GetEQVSettingLogFolder()},
    };
    rows.insert(rows.end(), std::begin(modelRows), std::end(modelRows));
    return rows;
}

// An empty path counts as missing without touching the file system. A path exists if it is either
// a folder or a file.
bool Exists(const CString& path) {
    return !path.IsEmpty() && (CPathInfo::FolderExists(path) || CPathInfo::FileExists(path));
}

// Options are taken by value because CompleteFromCatalogue fills in the copy.
int Run(PathsOptions options, const GlobalOptions& global) {
    Session session(global);
    if (!options.device.empty()) CompleteFromCatalogue(options, session);
    const std::vector<PathRow> rows = CollectPaths(options);

    if (global.json) {
        auto paths = nlohmann::json::array();
        for (const auto& row : rows) {
            // Pattern rows get JSON null for "exists" instead of false, since there is no single
            // path to test.
            nlohmann::json exists = row.isPattern ? nlohmann::json() : nlohmann::json(Exists(row.path));
            paths.push_back({{"what", row.what}, {"path", ToUtf8(row.path)}, {"exists", std::move(exists)}});
        }
        // Empty strings become JSON null rather than "".
        const auto orNull = [](const std::string& text) { return text.empty() ? nlohmann::json() : nlohmann::json(text); };
        SetResult({{"product", orNull(options.device)},
                   {"modelFile", orNull(options.modelFile)},
                   {"category", options.category.empty() ? nlohmann::json() : nlohmann::json(std::stoi(options.category))},
                   {"paths", std::move(paths)}});
    } else {
        Table table({"what", "path", "exists"});
        for (const auto& row : rows)
            table.AddRow({row.what, ToUtf8(row.path), row.isPattern ? "" : Exists(row.path) ? "yes" : "no"});
        table.Print(std::cout);
    }
    return kExitOk;
}

CommandRegistration pathsCommand(
    "paths", "Show where the installation, a product's model definition and its log folders are",
    {"kvtdiag paths", "kvtdiag paths --product LF400 --install /opt/kvtll"},
    [](CLI::App& cmd, GlobalOptions& global) -> CommandRun {
        // The options live in a shared_ptr so the returned run closure keeps them alive after this
        // setup lambda returns. CLI11 writes into them during parsing, before the closure runs.
        auto options = std::make_shared<PathsOptions>();
        TakesProduct(cmd.add_option("--product,--device", options->device,
                                    "Product of the product list (its folder under CONF), e.g. LF400"));
        cmd.add_option("--model-file", options->modelFile,
                       "Model definition file in the product's Operation folder (default: from the product list)");
        cmd.add_option("--category", options->category,
                       "Category code in decimal, picks the device image (default: from the product list)")
            ->check(CLI::Range(0, 255));
        // `global` is captured by reference, so it must outlive the run closure.
        return [options, &global] { return Run(*options, global); };
    });

}  // namespace
