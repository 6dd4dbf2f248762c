// kvtdiag identify: the start-up of a diagnosis as the host runs it (protocol inquiry,
// identification, catalogue, paths, model definition), so that a technician sees what
// the interface and the ECU answered and, when the start-up fails, why.
#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "Command.h"
#include "IdentificationCode.h"
#include "InstallationCheck.h"
#include "Output.h"
#include "ProductName.h"
#include "Session.h"
#include "Startup.h"
#include "WaitNotice.h"
#include "core/LogicalManager.h"
#include "env/PathInfo.h"
#include "model/ModelParameter.h"

namespace {

// An empty model means the product is found by the protocol inquiry and identification.
struct IdentifyOptions {
    std::string model;     // a product chosen by name, without the inquiry
};




// The catalogue's product for the ECU's codes, with all of its model names.
std::string CatalogueMatch(CLogicalManager& manager) {
    // The manager's device info is copied so that UpdateDeviceInfo can fill the copy from the
    // catalogue. When it finds no match, the result is an empty string.
    CDeviceInfo product;
    product = *manager.GetDeviceInfo();
    return manager.GetDeviceInfoList()->UpdateDeviceInfo(product) ? ToUtf8(product.GetName()) : std::string();
}

// "CX300,CX310" as its names.
std::vector<std::string> Split(const std::string& names) {
    std::vector<std::string> list;
    // find returning npos is clamped to the size, so the last piece ends at the string's end, and
    // empty pieces are skipped. "CX300,CX310": the comma is found at 5, giving "CX300" and start
    // 6; the next search is clamped to 11, giving "CX310" and start 12, which ends the loop. An
    // empty string gives an empty list.
    for (size_t start = 0; start <= names.size();) {
        const size_t comma = std::min(names.find(',', start), names.size());
        if (comma > start) list.push_back(names.substr(start, comma - start));
        start = comma + 1;
    }
    return list;
}

// Turns an empty text into JSON null.
nlohmann::json OrNull(const std::string& text) { return text.empty() ? nlohmann::json() : nlohmann::json(text); }

// bIdentified: the ECU answered with its codes (not a model chosen by name).
int Report(CLogicalManager& manager, bool bIdentified, const PortChoice& port, const std::string& debugLog) {
    const CDeviceInfo& info = *manager.GetDeviceInfo();
    const CPathInfo& paths = *CPathInfo::GetInstance();
    CModelParameter& model = *manager.GetModelParameter();
    int pagesOffered = 0;
    // Counts the model's active pages among all PAGE_COUNT pages.
    for (int i = 0; i < CModelParameter::PAGE_COUNT; ++i) pagesOffered += model.GetPageActive(i) ? 1 : 0;
    const std::string match = bIdentified ? CatalogueMatch(manager) : std::string();
    // Only the length-framed identification reports a data version.
    const std::string dataVersion = bIdentified ? ToUtf8(info.GetDataVersionText()) : std::string();

    if (JsonOutput()) {
        // The codes stay null when the product was chosen by name, since no codes were read.
        nlohmann::json codes = nullptr;
        if (bIdentified)
            codes = {{"modelCodeUpper", CodeText(info.GetModelCodeUpper())},
                     {"modelCodeLower", CodeText(info.GetModelCodeLower())},
                     {"typeCodeUpper", CodeText(info.GetTypeCodeUpper())},
                     {"typeCodeLower", CodeText(info.GetTypeCodeLower())},
                     {"dataVersion", OrNull(dataVersion)}};
        SetResult({
            {"port", PortJson(port)},
            {"protocol", manager.GetTargetProtocol()},
            {"protocolName", ProtocolText(manager.GetTargetProtocol())},
            {"identified", bIdentified},
            {"categoryCode", CodeText(info.GetCategoryCode())},
            {"codes", codes},
            {"catalogueMatch", bIdentified ? nlohmann::json(Split(match)) : nlohmann::json()},
            {"product", ToUtf8(manager.GetDeviceName())},
            {"modelFile", ToUtf8(info.GetModelFileName())},
            {"modelDefinition", ToUtf8(manager.GetParameterFileName())},
            {"modelVersion", ToUtf8(model.GetModelVersion())},
            {"formatVersion", OrNull(ToUtf8(model.GetFormatVersion()))},
            {"pagesOffered", pagesOffered},
            {"pageCount", CModelParameter::PAGE_COUNT},
            {"modelFolder", ToUtf8(paths.GetModelFolder())},
            {"deviceImage", ToUtf8(paths.GetDeviceImage())},
            {"dtcLog", ToUtf8(paths.GetDTCLogFolder())},
            {"dataListLog", ToUtf8(paths.GetDataListLogFolder())},
            {"debugLog", debugLog},
        });
        return kExitOk;
    }
    // The text table shows "-" where the JSON output gives null. An empty format version, however,
    // is printed as empty.
    Table table({"what", "value"});
    table.AddRow({"port", port.device + " (from " + port.source + ")"});
    table.AddRow({"protocol", ProtocolText(manager.GetTargetProtocol())});
    table.AddRow({"category code", CodeText(info.GetCategoryCode())});
    table.AddRow({"model code",
                  bIdentified ? CodeText(info.GetModelCodeUpper()) + " " + CodeText(info.GetModelCodeLower()) : "-"});
    table.AddRow({"type code", bIdentified ? CodeText(info.GetTypeCodeUpper()) + " " + CodeText(info.GetTypeCodeLower()) : "-"});
    table.AddRow({"data version", dataVersion.empty() ? "-" : dataVersion});
    table.AddRow({"catalogue match", bIdentified && !match.empty() ? match : "-"});
    table.AddRow({"product", ToUtf8(manager.GetDeviceName())});
    table.AddRow({"model file", ToUtf8(info.GetModelFileName())});
    table.AddRow({"model definition", ToUtf8(manager.GetParameterFileName())});
    table.AddRow({"model version", ToUtf8(model.GetModelVersion())});
    table.AddRow({"format version", ToUtf8(model.GetFormatVersion())});
    table.AddRow({"pages offered", std::to_string(pagesOffered) + " of " + std::to_string(CModelParameter::PAGE_COUNT)});
    table.AddRow({"model folder", ToUtf8(paths.GetModelFolder())});
    table.AddRow({"device image", ToUtf8(paths.GetDeviceImage())});
    table.AddRow({"DTC log", ToUtf8(paths.GetDTCLogFolder())});
    table.AddRow({"data list log", ToUtf8(paths.GetDataListLogFolder())});
    table.AddRow({"device debug log", debugLog});
    table.Print(std::cout);
    return kExitOk;
}




int Run(const IdentifyOptions& options, const GlobalOptions& global) {
    Session session(global);
    // The catalogue is loaded and the --model name is looked up before UsePort, so an unknown name
    // fails without opening the port.
    session.LoadCatalogue();   // the product list is checked before the line is used
    std::optional<ListedProduct> chosen;
    if (!options.model.empty()) chosen = FindListedProduct(session, options.model);
    const PortChoice& port = session.UsePort();
    CLogicalManager& manager = session.Manager();

    session.SetActivity("the start-up (protocol inquiry, identification, model)");
    if (chosen) {
        // Not a start-up the next command of a batch builds on: on its own it would ask the
        // interface, and so it does after this.
        session.SetDiagnosisStarted(false);
        {
            // The wait notice lives only in this block and ends when UpdateTargetProduct returns.
            WaitNotice wait("opening " + port.device + " for " + chosen->name);
            manager.UpdateTargetProduct(*chosen->pProduct, CString::FromUtf8(chosen->name));
        }
        // A failed folder-and-file check is reported with the meaning of the manager's error code,
        // and that code is passed to the failure.
        if (!CPathInfo::GetInstance()->CheckFoldersAndFiles())
            throw CommandFailure(Meaning(manager.GetErrorCode(), manager.GetTargetProtocol(), port.device) + " (error code " +
                                     std::to_string(manager.GetErrorCode()) + ")",
                                 manager.GetErrorCode());
        // Requires that the model definition named by the manager is loaded before anything is
        // reported.
        RequireLoadedModel(*manager.GetModelParameter(), CString(manager.GetParameterFileName()));
        return Report(manager, false, port, session.DebugLogPath());
    }

    // Without --model, the full start-up runs and the report includes the ECU's codes.
    StartDiagnosis(session, port);
    return Report(manager, true, port, session.DebugLogPath());
}

CommandRegistration identifyCommand(
    "identify", "Start a diagnosis: ask the interface for the protocol, identify the ECU and load its model",
    {{"kvtdiag identify --port /dev/ttyUSB0", "LF400"},
     {"kvtdiag --json identify --port /dev/serial/by-id/usb-interface-if00", "SL200"},
     {"KVTDIAG_PORT=/dev/ttyUSB0 kvtdiag identify --model cn600", "CN600"}},
    [](CLI::App& cmd, GlobalOptions& global) -> CommandRun {
        auto options = std::make_shared<IdentifyOptions>();
        // TakesProduct is applied to the --model option itself, which accepts any letter case.
        TakesProduct(cmd.add_option("--model", options->model,
                                    "Choose the product by name instead of asking the interface (a product of the "
                                    "product list, any letter case)"));
        return [options, &global] { return Run(*options, global); };
    });

}  // namespace
