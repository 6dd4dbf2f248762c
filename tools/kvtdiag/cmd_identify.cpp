// kvtdiag identify: the start-up of a diagnosis as the host runs it (protocol inquiry,
// identification, catalogue, paths, model definition), so that a technician sees what
// the interface and the ECU answered and, when the start-up fails, why.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "Command.h"
#include "Output.h"
#include "PortOption.h"
#include "core/LogicalManager.h"
#include "env/PathInfo.h"
#include "core/ProtocolDetector.h"
#include "model/ModelParameter.h"
#include "platform/FileSystem.h"
#include "platform/HostProfile.h"

namespace {

struct IdentifyOptions {
    std::string port;
    std::string model;     // a model chosen by name, without the inquiry
    std::string profile;   // the host profile (INI file)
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
std::string Meaning(int nErrorCode, int nProtocol) {
    const CPathInfo& paths = *CPathInfo::GetInstance();
    switch (nErrorCode) {
    case CLogicalManager::ERROR_NO_PROTOCOL:
        if (nProtocol == CProtocolDetector::UNSERVED_ECU)
            return "the interface answered 'E': it cannot serve the connected ECU";
        if (nProtocol == 0)
            return "no protocol: the interface did not answer the protocol inquiry and the host profile stores no "
                   "protocol of an earlier start-up";
        return "no identification for protocol " + ProtocolText(nProtocol) + " in this build";
    case -1:
        return "the protocol inquiry failed";
    case 2:
        return "identification failed: the ECU did not answer the identification request";
    case 3:
        return "not in the catalogue: no product of the product list has the ECU's identification codes";
    case 4:
        return "model folder missing: " + ToUtf8(paths.GetModelFolder());
    case 5:
        return "model definition missing: " + ToUtf8(paths.GetModelFile());
    case CLogicalManager::ERROR_UNSERVED_ECU:
        return "the interface answered 'E': it cannot serve the connected ECU";
    default:
        return "error code " + std::to_string(nErrorCode);
    }
}

// The catalogue's product for the ECU's codes, with all of its model names.
std::string CatalogueMatch(CLogicalManager& manager) {
    CDeviceInfo product;
    product = *manager.GetDeviceInfo();
    return manager.GetDeviceInfoList()->UpdateDeviceInfo(product) ? ToUtf8(product.GetName()) : "-";
}

// bIdentified: the ECU answered with its codes (not a model chosen by name).
int Report(CLogicalManager& manager, bool bIdentified, const GlobalOptions& global) {
    const CDeviceInfo& info = *manager.GetDeviceInfo();
    const CPathInfo& paths = *CPathInfo::GetInstance();
    CModelParameter& model = *manager.GetModelParameter();
    int pagesOffered = 0;
    for (int i = 0; i < CModelParameter::PAGE_COUNT; ++i) pagesOffered += model.GetPageActive(i) ? 1 : 0;

    Table table({"what", "value"});
    table.AddRow({"protocol", ProtocolText(manager.GetTargetProtocol())});
    table.AddRow({"category code", Code(info.GetCategoryCode())});
    table.AddRow({"model code",
                  bIdentified ? Code(info.GetModelCodeUpper()) + " " + Code(info.GetModelCodeLower()) : "-"});
    table.AddRow({"type code", bIdentified ? Code(info.GetTypeCodeUpper()) + " " + Code(info.GetTypeCodeLower()) : "-"});
    // Only the length-framed identification reports a data version.
    const std::string dataVersion = ToUtf8(info.GetDataVersionText());
    table.AddRow({"data version", bIdentified && !dataVersion.empty() ? dataVersion : "-"});
    table.AddRow({"catalogue match", bIdentified ? CatalogueMatch(manager) : "-"});
    table.AddRow({"device", ToUtf8(manager.GetDeviceName())});
    table.AddRow({"model file", ToUtf8(info.GetModelFileName())});
    table.AddRow({"model definition", ToUtf8(manager.GetParameterFileName())});
    table.AddRow({"model version", ToUtf8(model.GetModelVersion())});
    table.AddRow({"format version", ToUtf8(model.GetFormatVersion())});
    table.AddRow({"pages offered", std::to_string(pagesOffered) + " of " + std::to_string(CModelParameter::PAGE_COUNT)});
    table.AddRow({"model folder", ToUtf8(paths.GetModelFolder())});
    table.AddRow({"device image", ToUtf8(paths.GetDeviceImage())});
    table.AddRow({"DTC log", ToUtf8(paths.GetDTCLogFolder())});
    table.AddRow({"data list log", ToUtf8(paths.GetDataListLogFolder())});
    table.AddRow({"device debug log", ToUtf8(JoinPath(paths.GetBaseFolder(), u"DeviceDebug.log"))});

    if (global.json) {
        nlohmann::json out = nlohmann::json::object();
        out["ok"] = true;
        out["protocol"] = manager.GetTargetProtocol();
        for (const nlohmann::json& row : table.ToJson()) out["details"][row["what"].get<std::string>()] = row["value"];
        PrintJson(std::cout, out);
    } else {
        table.Print(std::cout);
    }
    return kExitOk;
}

// The meaning of the error code the start-up left, with the code.
std::string ErrorText(const CLogicalManager& manager) {
    const int nErrorCode = manager.GetErrorCode();
    return Meaning(nErrorCode, manager.GetTargetProtocol()) + " (error code " + std::to_string(nErrorCode) + ")";
}

int ReportFailure(const std::string& message, int nErrorCode, const GlobalOptions& global) {
    if (global.json) {
        PrintJson(std::cout, {{"ok", false}, {"errorCode", nErrorCode}, {"meaning", message}});
    }
    return Fail(message);
}

int Run(const IdentifyOptions& options, const GlobalOptions& global) {
    // An absolute path, so that the paths shown can be used from any folder.
    if (!global.installDir.empty()) SetModuleFolder(CString(std::filesystem::absolute(global.installDir).string()));
    const CString profilePath =
        options.profile.empty() ? GetDefaultHostProfilePath() : CString::FromUtf8(options.profile);
    CIniHostProfile profile(profilePath);
    SetHostProfile(&profile);

    CLogicalManager* manager = CLogicalManager::GetInstance();
    if (!manager->InitialUpdate() && global.verbose)
        std::cerr << "kvtdiag: no product installed or catalogued under " << ToUtf8(CPathInfo::GetInstance()->GetBaseFolder())
                  << '\n';
    ApplyPortOption(options.port);

    int result = kExitOk;
    if (!options.model.empty()) {
        manager->UpdateTargetProtocol(CString::FromUtf8(options.model));
        if (manager->GetTargetProtocol() == 0)
            result = ReportFailure("no model \"" + options.model + "\" can be chosen by name (QR310, TWX2280e, PZ400)",
                                   0, global);
        else if (!CPathInfo::GetInstance()->CheckFoldersAndFiles())
            result = ReportFailure(ErrorText(*manager), manager->GetErrorCode(), global);
        else
            result = Report(*manager, false, global);
    } else {
        switch (manager->UpdateTargetProtocol()) {
        case CLogicalManager::STARTUP_OK:
            result = Report(*manager, true, global);
            break;
        case CLogicalManager::STARTUP_MODEL_NAME_UNKNOWN:
            result = ReportFailure("the catalogue sells this ECU as " + ToUtf8(manager->GetDeviceName()) +
                                       " and the host profile's \"Model Name\" (section InputInfo) is none of "
                                       "them; store one of them in " + ToUtf8(profilePath),
                                   0, global);
            break;
        default:
            result = ReportFailure(ErrorText(*manager), manager->GetErrorCode(), global);
            break;
        }
    }
    if (global.verbose)
        std::cerr << "kvtdiag: exchanges are logged in "
                  << ToUtf8(JoinPath(CPathInfo::GetInstance()->GetBaseFolder(), u"DeviceDebug.log")) << '\n';

    // Stops the read thread and closes the port before the profile goes.
    delete manager;
    SetHostProfile(nullptr);
    return result;
}

CommandRegistration registration(
    "identify", "Start a diagnosis: ask the interface for the protocol, identify the ECU and load its model",
    [](CLI::App& cmd, GlobalOptions& global) -> CommandRun {
        auto options = std::make_shared<IdentifyOptions>();
        AddPortOption(cmd, options->port);
        cmd.add_option("--model", options->model,
                       "Choose the model by name instead of asking the interface (QR310, TWX2280e, PZ400)");
        cmd.add_option("--profile", options->profile,
                       "Host profile (INI file) with the stored protocol and model name (default: " +
                           ToUtf8(GetDefaultHostProfilePath()) + ")");
        return [options, &global] { return Run(*options, global); };
    });

}  // namespace
