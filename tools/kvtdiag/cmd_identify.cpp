// kvtdiag identify: the start-up of a diagnosis as the host runs it (protocol inquiry,
// identification, catalogue, paths, model definition), so that a technician sees what
// the interface and the ECU answered and, when the start-up fails, why.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "Command.h"
#include "InstallationCheck.h"
#include "Output.h"
#include "Session.h"
#include "Suggest.h"
#include "WaitNotice.h"
#include "core/LogicalManager.h"
#include "env/PathInfo.h"
#include "core/ProtocolDetector.h"
#include "model/ModelParameter.h"
#include "platform/FileSystem.h"

namespace {

struct IdentifyOptions {
    std::string model;     // a model chosen by name, without the inquiry
};

std::string ProtocolText(int nProtocol) {
    switch (nProtocol) {
    case 1: return "1 (serial line)";
    case 2: return "2 (length-framed)";
    case 3: return "3 (CAN)";
    case CProtocolDetector::UNSERVED_ECU: return "none (the interface answered 'E')";
    default: return "none";
    }
}

std::string Code(DWORD dwCode) {
    char text[16];
    std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(dwCode));
    return text;
}

// What an error code left by the start-up means to a technician.
std::string Meaning(int nErrorCode, int nProtocol, const std::string& device) {
    const CPathInfo& paths = *CPathInfo::GetInstance();
    switch (nErrorCode) {
    case CLogicalManager::ERROR_NO_PROTOCOL:
        if (nProtocol == CProtocolDetector::UNSERVED_ECU)
            return "the interface answered 'E': it cannot serve the connected ECU";
        if (nProtocol == 0)
            return "no protocol: the interface on " + device +
                   " did not answer the protocol inquiry and the host profile stores no protocol of an earlier start-up";
        return "no identification for protocol " + ProtocolText(nProtocol) + " in this build";
    case -1:
        return "the protocol inquiry on " + device + " failed";
    case 2:
        return "identification failed: the ECU behind the interface on " + device +
               " did not answer the identification request";
    case 3:
        return "not in the catalogue: no product of the product list has the ECU's identification codes";
    case 4:
        return "model folder missing: " + ToUtf8(paths.GetModelFolder()) + " (the product is not installed)";
    case 5:
        return "model definition missing: " + ToUtf8(paths.GetModelFile());
    case CLogicalManager::ERROR_UNSERVED_ECU:
        return "the interface answered 'E': it cannot serve the connected ECU";
    default:
        return "error code " + std::to_string(nErrorCode);
    }
}

std::vector<std::string> Names(const CStringArray& names) {
    std::vector<std::string> list;
    for (const CString& name : names) list.push_back(ToUtf8(name));
    return list;
}

// The catalogue's product for the ECU's codes, with all of its model names.
std::string CatalogueMatch(CLogicalManager& manager) {
    CDeviceInfo product;
    product = *manager.GetDeviceInfo();
    return manager.GetDeviceInfoList()->UpdateDeviceInfo(product) ? ToUtf8(product.GetName()) : std::string();
}

// "CX300,CX310" as its names.
std::vector<std::string> Split(const std::string& names) {
    std::vector<std::string> list;
    for (size_t start = 0; start <= names.size();) {
        const size_t comma = std::min(names.find(',', start), names.size());
        if (comma > start) list.push_back(names.substr(start, comma - start));
        start = comma + 1;
    }
    return list;
}

nlohmann::json PortJson(const PortChoice& port) {
    return {{"name", port.name}, {"device", port.device}, {"source", port.source}};
}

nlohmann::json OrNull(const std::string& text) { return text.empty() ? nlohmann::json() : nlohmann::json(text); }

// bIdentified: the ECU answered with its codes (not a model chosen by name).
int Report(CLogicalManager& manager, bool bIdentified, const PortChoice& port, const std::string& debugLog) {
    const CDeviceInfo& info = *manager.GetDeviceInfo();
    const CPathInfo& paths = *CPathInfo::GetInstance();
    CModelParameter& model = *manager.GetModelParameter();
    int pagesOffered = 0;
    for (int i = 0; i < CModelParameter::PAGE_COUNT; ++i) pagesOffered += model.GetPageActive(i) ? 1 : 0;
    const std::string match = bIdentified ? CatalogueMatch(manager) : std::string();
    // Only the length-framed identification reports a data version.
    const std::string dataVersion = bIdentified ? ToUtf8(info.GetDataVersionText()) : std::string();

    if (JsonOutput()) {
        nlohmann::json codes = nullptr;
        if (bIdentified)
            codes = {{"modelCodeUpper", info.GetModelCodeUpper()}, {"modelCodeLower", info.GetModelCodeLower()},
                     {"typeCodeUpper", info.GetTypeCodeUpper()},   {"typeCodeLower", info.GetTypeCodeLower()},
                     {"dataVersion", OrNull(dataVersion)}};
        PrintResult({
            {"port", PortJson(port)},
            {"protocol", manager.GetTargetProtocol()},
            {"protocolName", ProtocolText(manager.GetTargetProtocol())},
            {"identified", bIdentified},
            {"categoryCode", info.GetCategoryCode()},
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
    Table table({"what", "value"});
    table.AddRow({"port", port.device + " (from " + port.source + ")"});
    table.AddRow({"protocol", ProtocolText(manager.GetTargetProtocol())});
    table.AddRow({"category code", Code(info.GetCategoryCode())});
    table.AddRow({"model code",
                  bIdentified ? Code(info.GetModelCodeUpper()) + " " + Code(info.GetModelCodeLower()) : "-"});
    table.AddRow({"type code", bIdentified ? Code(info.GetTypeCodeUpper()) + " " + Code(info.GetTypeCodeLower()) : "-"});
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

// How far the start-up got, from the notes it writes to the debug log.
std::string StartupProgress(const std::string& debugLog) {
    std::ifstream in(debugLog);
    int attempt = 1;
    for (std::string line; std::getline(in, line);)
        if (line.find("Device identification trying again") != std::string::npos) ++attempt;
    return attempt > 1 ? "identification attempt " + std::to_string(attempt) : std::string();
}

// Whether the interface's device has gone (unplugged, or the program serving a
// pseudo-terminal ended): its device node is gone then.
bool PortGone(const PortChoice& port) {
    struct stat st{};
    return stat(port.device.c_str(), &st) != 0;
}

// The reason the start-up left, with the code; the port's own state first, since a port
// that went away or never opened explains every later silence.
[[noreturn]] void ThrowStartupFailure(const CLogicalManager& manager, const PortChoice& port) {
    const int nErrorCode = manager.GetErrorCode();
    if (PortGone(port))
        throw CommandFailure("the interface went away: " + port.device +
                                 " disappeared during the start-up (unplugged, or the program serving it ended)",
                             nErrorCode);
    throw CommandFailure(Meaning(nErrorCode, manager.GetTargetProtocol(), port.device) + " (error code " +
                             std::to_string(nErrorCode) + ")",
                         nErrorCode);
}

int Run(const IdentifyOptions& options, const GlobalOptions& global) {
    const CStringArray named = CLogicalManager::GetModelsChosenByName();
    const std::vector<std::string> namedList = Names(named);
    if (!options.model.empty() &&
        std::find(namedList.begin(), namedList.end(), ToUtf8(CString::FromUtf8(options.model).Trim())) == namedList.end()) {
        std::string names;
        for (const std::string& name : namedList) names += (names.empty() ? "" : ", ") + name;
        return Fail("no model \"" + options.model + "\" can be chosen by name (" + names + ")" +
                        DidYouMean(options.model, namedList),
                    std::nullopt, kExitUsage);
    }
    Session session(global);
    session.LoadCatalogue();   // the product list is checked before the line is used
    const PortChoice& port = session.UsePort();
    CLogicalManager& manager = session.Manager();

    session.SetActivity("the start-up (protocol inquiry, identification, model)");
    if (!options.model.empty()) {
        {
            WaitNotice wait("opening " + port.device + " for " + options.model);
            manager.UpdateTargetProtocol(CString::FromUtf8(options.model));
        }
        if (!CPathInfo::GetInstance()->CheckFoldersAndFiles())
            throw CommandFailure(Meaning(manager.GetErrorCode(), manager.GetTargetProtocol(), port.device) + " (error code " +
                                     std::to_string(manager.GetErrorCode()) + ")",
                                 manager.GetErrorCode());
        RequireLoadedModel(*manager.GetModelParameter(), CString(manager.GetParameterFileName()));
        return Report(manager, false, port, session.DebugLogPath());
    }

    const int stored = manager.GetLastDeviceProtocol();
    int result;
    {
        WaitNotice wait("the interface on " + port.device + ": protocol inquiry, then the ECU's identification" +
                        (stored ? "; without an answer the protocol " + std::to_string(stored) +
                                      " stored in the host profile is used"
                                : std::string()),
                        [log = session.DebugLogPath()] { return StartupProgress(log); });
        result = manager.UpdateTargetProtocol();
    }
    switch (result) {
    case CLogicalManager::STARTUP_OK:
        RequireLoadedModel(*manager.GetModelParameter(), CString(manager.GetParameterFileName()));
        return Report(manager, true, port, session.DebugLogPath());
    case CLogicalManager::STARTUP_MODEL_NAME_UNKNOWN:
        throw CommandFailure("the catalogue sells this ECU as " + ToUtf8(manager.GetDeviceName()) +
                             " and the host profile's \"Model Name\" (section InputInfo) is none of them; store one "
                             "of them in " + session.ProfilePath());
    default:
        ThrowStartupFailure(manager, port);
    }
}

CommandRegistration registration(
    "identify", "Start a diagnosis: ask the interface for the protocol, identify the ECU and load its model",
    {"kvtdiag identify --port /dev/ttyUSB0", "kvtdiag --json identify --port /dev/serial/by-id/usb-interface-if00",
     "KVTDIAG_PORT=/dev/ttyUSB0 kvtdiag identify --model PZ400"},
    [](CLI::App& cmd, GlobalOptions& global) -> CommandRun {
        auto options = std::make_shared<IdentifyOptions>();
        std::string names;
        for (const CString& name : CLogicalManager::GetModelsChosenByName())
            names += (names.empty() ? "" : ", ") + ToUtf8(name);
        cmd.add_option("--model", options->model,
                       "Choose the model by name instead of asking the interface (" + names + ")");
        return [options, &global] { return Run(*options, global); };
    });

}  // namespace
