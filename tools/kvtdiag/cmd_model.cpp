// kvtdiag model show: what the library makes of a model definition file, so that a model
// author can check a file before an ECU is connected: versions, device type, the pages the
// model offers, its feature flags and, per section, what was built.
#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "Command.h"
#include "InstallationCheck.h"
#include "Session.h"
#include "ModelListing.h"
#include "Output.h"
#include "ProductName.h"
#include "catalogue/DeviceInfoList.h"
#include "core/LogicalManager.h"
#include "env/PathInfo.h"
#include "model/DTCList.h"
#include "model/HistoryList.h"
#include "model/KVTDataList.h"
#include "model/KVTDataTestList.h"
#include "model/KVTDataTypeList.h"
#include "model/ModelParameter.h"
#include "model/ParameterItem.h"
#include "model/ParameterList.h"
#include "model/RewriteParameterList.h"
#include "platform/FileSystem.h"

namespace {

// Filled in by CLI11. readType stays text until Show checks it with ParseMask.
struct ShowOptions {
    std::string model;       // a file, or a product of the catalogue
    int protocol = 0;        // 0: from the catalogue
    std::string readType;    // empty: every section
    bool parameters = false; // also list every parameter definition
};

// Indexed by page number 0 to PAGE_COUNT-1. The same index goes to GetPageActive and, cast to
// PARAM_TYPE, to GetFeatureFlag, so the order must follow the model's page numbering.
const char* const kPageNames[CModelParameter::PAGE_COUNT] = {
    "DTC", "AllHistory", "DataList", "SimpleDiagnosis", "FunctionTest",
    "InitialSettings", "DriveRecorder", "RewriteMode", "MaintenanceSchedule",
};

// What one section of the model became.
struct SectionRow {
    // Starts as a row for a section that was not built: built false and every count zero.
    explicit SectionRow(std::string name) : section(std::move(name)) {}
    std::string section;
    bool built = false;
    int groups = 0;
    int items = 0;
    int parameters = 0;
    std::string detail;
};

// Returns 1 and sets mask only when the whole text is a number from 0 to READ_ALL_SECTIONS;
// otherwise it returns 0 and leaves mask as it was.
int ParseMask(const std::string& text, int& mask) {
    try {
        size_t used = 0;
        // Base 0 follows the C prefixes: "0x1F" gives 31, and a leading 0 means octal, so "010"
        // gives 8. A value outside long throws and lands in the catch.
        const long value = std::stol(text, &used, 0);   // 0x... hexadecimal, else decimal
        // Trailing text fails the used check, e.g. "0x1FZ" stops before the Z; negative and
        // too-large values fail the range check.
        if (used != text.size() || value < 0 || value > CModelParameter::READ_ALL_SECTIONS) return 0;
        mask = static_cast<int>(value);
        return 1;
    } catch (const std::exception&) {
        return 0;
    }
}

// The model file and protocol for FILE|PRODUCT: a product is looked up in the catalogue;
// a file takes the protocol of the product whose folder holds it, unless one is given.
// Throws CommandFailure when neither can be found.
void Resolve(const ShowOptions& options, Session& session, CString& path, int& protocol) {
    const CString argument = CString::FromUtf8(options.model);
    protocol = options.protocol;
    if (FileExists(argument)) {
        path = argument;
        // An explicit --protocol wins, and the catalogue is not even loaded.
        if (protocol != 0) return;
        // <install>/CONF/<product>/Operation/<file>
        session.LoadCatalogue();
        // Two cuts drop the file name and then the Operation folder. E.g.
        // "/opt/kvtll/CONF/LF400/Operation/LF400.xml" becomes "/opt/kvtll/CONF/LF400", and the Mid
        // below yields "LF400". max with 0 makes a path without a slash cut to empty rather than
        // take -1.
        CString folder = argument.Left(std::max(argument.ReverseFind(u'/'), 0));
        folder = folder.Left(std::max(folder.ReverseFind(u'/'), 0));
        protocol = session.Manager().GetDeviceInfoList()->GetDeviceProtocol(folder.Mid(folder.ReverseFind(u'/') + 1));
        // 0 means the catalogue has no product of that folder name; the user must then pass
        // --protocol.
        if (protocol == 0)
            throw CommandFailure("the protocol of " + options.model + " is unknown (its folder is no product of the "
                                 "product list); give --protocol 1, 2 or 3",
                                 std::nullopt, kExitUsage);
        return;
    }
    // A missing argument that has a slash or ends in ".xml" (any case) is reported as a missing
    // file rather than looked up as a product.
    if (options.model.find('/') != std::string::npos || argument.Right(4).CompareNoCase(u".xml") == 0)
        throw CommandFailure("no such file: " + options.model);
    const ListedProduct product = FindListedProduct(session, options.model);
    // For a product, the model file is its catalogue model file name in that product's Operation
    // folder, and the protocol comes from the catalogue unless given.
    path = CPathInfo::GetInstance()->GetOperationFilePath(CString::FromUtf8(product.name),
                                                          product.pProduct->GetModelFileName());
    if (protocol == 0) protocol = product.pProduct->GetProtocol();
}

// A null list gives an unbuilt row. Groups are the list's children and items the sum of their
// children, e.g. groups of 3 and 4 items give groups 2 and items 7.
SectionRow DataListRow(const char* name, const CKVTDataList* list) {
    SectionRow row(name);
    if (!list) return row;
    row.built = true;
    row.groups = list->GetChildCount();
    for (int i = 0; i < list->GetChildCount(); ++i) row.items += list->GetChildAt(i)->GetChildCount();
    return row;
}

// Items come from GetItemCount rather than by walking the groups. The detail notes the combo count
// and whether the list has a command list.
SectionRow TestListRow(const char* name, const CKVTDataTestList* list) {
    SectionRow row(name);
    if (!list) return row;
    row.built = true;
    row.groups = list->GetChildCount();
    row.items = list->GetItemCount();
    row.detail = std::to_string(list->GetCombos().GetCount()) + " combos";
    if (list->GetCommandList()) row.detail += ", command list";
    return row;
}

// Groups come from GetGroupCount while items are summed over the children's children. Parameters
// are the count of the list's own parameter list, 0 when it has none.
SectionRow HistoryRow(const char* name, const CHistoryList* list) {
    SectionRow row(name);
    if (!list) return row;
    row.built = true;
    row.groups = list->GetGroupCount();
    for (int i = 0; i < list->GetChildCount(); ++i) row.items += list->GetChildAt(i)->GetChildCount();
    row.parameters = list->GetParameterList() ? list->GetParameterList()->GetItemCount() : 0;
    row.detail = "count " + std::to_string(list->GetCount());
    return row;
}

// Lists the sections in a fixed order and adds a row even for a section that was not built, so the
// table always shows what is missing.
std::vector<SectionRow> CollectSections(CModelParameter& model) {
    std::vector<SectionRow> rows;
    SectionRow general("General/ParameterList");
    if (const CParameterList* list = model.GetParamList()) {
        general.built = true;
        general.parameters = list->GetItemCount();
    }
    rows.push_back(general);
    SectionRow types("DataTypeList");
    if (const CKVTDataTypeList* list = model.GetDataTypeList()) {
        types.built = true;
        types.items = list->GetTypeCount();
        types.detail = "data types";
    }
    rows.push_back(types);
    // One row per DTC list, numbered from 1, each built. With no DTC list a single unbuilt
    // "DTCList" row stands in its place.
    const CPtrArray& dtcLists = *model.GetDTCList();
    for (int i = 0; i < dtcLists.GetSize(); ++i) {
        const auto* list = static_cast<const CDTCList*>(dtcLists[i]);
        SectionRow row("DTCList #" + std::to_string(i + 1));
        row.built = true;
        row.groups = list->GetChildCount();
        row.items = list->GetItemCount();
        if (!list->GetType().IsEmpty()) row.detail = "type " + ToUtf8(list->GetType());
        rows.push_back(row);
    }
    if (dtcLists.IsEmpty()) rows.push_back(SectionRow("DTCList"));
    rows.push_back(HistoryRow("HistoryList", model.GetHistoryList()));
    rows.push_back(DataListRow("DataList", model.GetDataList()));
    rows.push_back(DataListRow("SimpleDiagnosis", model.GetSimpleDiagnosisDataList()));
    rows.push_back(DataListRow("InitialSettings/TableList", model.GetInitialSettingDataList()));
    rows.push_back(TestListRow("InitialSettings/DataTestTableList", model.GetInitialSettingDataTestList()));
    rows.push_back(TestListRow("FunctionTest/DataTestTableList", model.GetFunctionalTestDataTestList()));
    rows.push_back(HistoryRow("DriveRecorder", model.GetDriveRecorderList()));
    SectionRow rewrite("RewriteMode/ParameterList");
    if (const CRewriteParameterList* list = model.GetRewriteModeList()) {
        rewrite.built = true;
        rewrite.parameters = list->GetChildCount();
    }
    rows.push_back(rewrite);
    SectionRow schedule("MaintananceScheduleList/ParameterList");
    if (const CMaintenanceScheduleParameterList* list = model.GetMaintenanceScheduleList()) {
        schedule.built = true;
        schedule.parameters = list->GetChildCount();
    }
    rows.push_back(schedule);
    return rows;
}

// One row per parameter and unit (a parameter without formats has one row without unit).
struct ParameterRow {
    // item is borrowed from the loaded model, so a row is only good while that model is.
    std::string list;
    const CParameterItem* item;
    CString unit;
};

// Gathers the parameters of the General, HistoryList and DriveRecorder lists, skipping a missing
// list and any child that is not a CParameterItem.
std::vector<ParameterRow> CollectParameters(CModelParameter& model) {
    std::vector<ParameterRow> rows;
    const auto add = [&rows](const char* list, const CParameterList* parameters) {
        if (!parameters) return;
        for (int i = 0; i < parameters->GetChildCount(); ++i) {
            const auto* item = dynamic_cast<const CParameterItem*>(parameters->GetChildAt(i));
            if (!item) continue;
            // A parameter with no units gets one row with an empty unit; the loop below adds
            // nothing for it. With units "mm" and "in" it gets two rows.
            if (item->GetUnits().IsEmpty()) rows.push_back({list, item, CString()});
            for (const CString& unit : item->GetUnits()) rows.push_back({list, item, unit});
        }
    };
    add("General", model.GetParamList());
    add("HistoryList", model.GetHistoryList() ? model.GetHistoryList()->GetParameterList() : nullptr);
    add("DriveRecorder", model.GetDriveRecorderList() ? model.GetDriveRecorderList()->GetParameterList() : nullptr);
    return rows;
}

// Threshold text for the row's unit, so each unit row can show different thresholds.
std::string ThresholdText(const ParameterRow& row) {
    CString text;
    row.item->GetThresholdText(row.unit, text);
    return ToUtf8(text);
}

// The formula for the row's unit, as for the thresholds.
std::string FormulaText(const ParameterRow& row) {
    CString formula;
    row.item->GetFormula(row.unit, formula);
    return ToUtf8(formula);
}

void PrintParameterTable(const std::vector<ParameterRow>& rows) {
    Table table({"list", "key", "name", "unit", "formula", "decimals", "thresholds", "data type", "std"});
    for (const ParameterRow& row : rows) {
        // Decimal places are shown only for a row with a unit and a non-negative value; the JSON
        // report gives the raw number instead.
        const int places = row.item->GetDecimalPlaces(row.unit);
        table.AddRow({row.list, ToUtf8(row.item->m_strKey), ToUtf8(row.item->m_strName), ToUtf8(row.unit),
                      FormulaText(row), row.unit.IsEmpty() || places < 0 ? "" : std::to_string(places),
                      ThresholdText(row), ToUtf8(row.item->m_strDataType), std::to_string(row.item->m_nStdLevel)});
    }
    table.Print(std::cout);
}

nlohmann::json ParameterJson(const std::vector<ParameterRow>& rows) {
    auto list = nlohmann::json::array();
    for (const ParameterRow& row : rows) {
        nlohmann::json entry = {{"list", row.list},
                                {"key", ToUtf8(row.item->m_strKey)},
                                {"name", ToUtf8(row.item->m_strName)},
                                {"unit", ToUtf8(row.unit)},
                                {"formula", FormulaText(row)},
                                {"decimalPlaces", row.item->GetDecimalPlaces(row.unit)},
                                {"thresholds", ThresholdText(row)},
                                {"dataType", ToUtf8(row.item->m_strDataType)},
                                {"std", row.item->m_nStdLevel}};
        // "graph" is added only when GetGraphMinMax reports a range for that unit; otherwise the
        // key is absent.
        double dMin = 0, dMax = 0;
        if (row.item->GetGraphMinMax(row.unit, dMin, dMax)) entry["graph"] = {dMin, dMax};
        list.push_back(std::move(entry));
    }
    return list;
}

// Any type other than DEVICE_TYPE_GENERATOR is shown as "2 (standard)".
const char* DeviceTypeText(int type) {
    return type == CModelParameter::DEVICE_TYPE_GENERATOR ? "0 (GEN)" : "2 (standard)";
}

void PrintTables(CModelParameter& model, const CString& path, const CString& languageFile,
                 const std::vector<SectionRow>& sections, bool parameters) {
    Table summary({"property", "value"});
    summary.AddRow({"model file", ToUtf8(path)});
    summary.AddRow({"protocol", std::to_string(model.GetTargetProtocol())});
    // The read type is shown as three hex digits, e.g. 511 gives "0x1FF".
    summary.AddRow({"read type", ToUtf8([&] { CString t; t.Format(u"0x%03X", model.GetReadType()); return t; }())});
    summary.AddRow({"model version", ToUtf8(model.GetModelVersion())});
    summary.AddRow({"format version", ToUtf8(model.GetFormatVersion())});
    summary.AddRow({"device type", DeviceTypeText(model.GetDeviceType())});
    summary.AddRow({"internal mode", std::to_string(CLogicalManager::GetInstance()->GetInternalMode())});
    // A missing language file is only marked "(not found)"; it does not fail the command.
    summary.AddRow({"language file", ToUtf8(languageFile) + (FileExists(languageFile) ? "" : " (not found)")});
    summary.Print(std::cout);
    std::cout << '\n';

    Table pages({"page", "active", "reset feature"});
    // One row per page index, with whether the model activates the page and whether the page has
    // the reset feature.
    for (int i = 0; i < CModelParameter::PAGE_COUNT; ++i)
        pages.AddRow({kPageNames[i], model.GetPageActive(i) ? "yes" : "no",
                      model.GetFeatureFlag(static_cast<CModelParameter::PARAM_TYPE>(i), CModelParameter::FEATURE_RESET)
                          ? "yes" : "no"});
    pages.Print(std::cout);
    std::cout << '\n';

    Table table({"section", "built", "groups", "items", "parameters", "detail"});
    for (const SectionRow& row : sections)
        table.AddRow({row.section, row.built ? "yes" : "no", std::to_string(row.groups), std::to_string(row.items),
                      std::to_string(row.parameters), row.detail});
    table.Print(std::cout);

    // The listings from ListModelContents follow the section table; an empty one prints "(none)".
    for (const ModelListing& listing : ListModelContents(model)) {
        std::cout << '\n' << listing.title << ":\n";
        if (listing.table.RowCount() == 0)
            std::cout << "(none)\n";
        else
            listing.table.Print(std::cout);
    }
    // The parameter table is printed only with --parameters.
    if (!parameters) return;
    std::cout << "\nParameters:\n";
    PrintParameterTable(CollectParameters(model));
}

void PrintJsonReport(CModelParameter& model, const CString& path, const CString& languageFile,
                     const std::vector<SectionRow>& sections, bool parameters) {
    // Holds the same facts as the tables, with numbers left as numbers (read type, device type)
    // and flags as booleans.
    nlohmann::json out = {
        {"modelFile", ToUtf8(path)},
        {"protocol", model.GetTargetProtocol()},
        {"readType", model.GetReadType()},
        {"modelVersion", ToUtf8(model.GetModelVersion())},
        {"formatVersion", ToUtf8(model.GetFormatVersion())},
        {"deviceType", model.GetDeviceType()},
        {"internalMode", CLogicalManager::GetInstance()->GetInternalMode()},
        {"languageFile", ToUtf8(languageFile)},
        {"languageFileFound", FileExists(languageFile)},
    };
    auto pages = nlohmann::json::array();
    for (int i = 0; i < CModelParameter::PAGE_COUNT; ++i)
        pages.push_back({{"page", kPageNames[i]},
                         {"active", model.GetPageActive(i) != 0},
                         {"resetFeature", model.GetFeatureFlag(static_cast<CModelParameter::PARAM_TYPE>(i),
                                                               CModelParameter::FEATURE_RESET) != 0}});
    out["pages"] = std::move(pages);
    auto list = nlohmann::json::array();
    for (const SectionRow& row : sections)
        list.push_back({{"section", row.section}, {"built", row.built}, {"groups", row.groups}, {"items", row.items},
                        {"parameters", row.parameters}, {"detail", row.detail}});
    out["sections"] = std::move(list);
    // Each listing's rows are moved into the document under the listing's own key.
    for (ModelListing& listing : ListModelContents(model)) out[listing.key] = std::move(listing.rows);
    if (parameters) out["parameters"] = ParameterJson(CollectParameters(model));
    SetResult(out);
}

// The mask is checked before the Session is opened, so a bad --read-type fails at once as a usage
// error. The model is then resolved and loaded into the manager's own model, and a report is
// printed.
int Show(const ShowOptions& options, const GlobalOptions& global) {
    int mask = CModelParameter::READ_ALL_SECTIONS;
    if (!options.readType.empty() && !ParseMask(options.readType, mask))
        return Fail("--read-type wants a mask from 0 to 0x1FF, not " + options.readType, std::nullopt, kExitUsage);
    Session session(global);
    CString path;
    int protocol = 0;
    Resolve(options, session, path, protocol);

    // The manager's model, as at start-up: the feature list goes there, items see its
    // internal mode.
    CLogicalManager& manager = session.Manager();
    CModelParameter& model = *manager.GetModelParameter();
    model.SetTargetProtocol(protocol);
    // Set before LoadModelDefinition because the mask chooses which sections are read, and the
    // protocol is set first for the same load.
    manager.SetReadType(static_cast<CModelParameter::READ_TYPE>(mask));
    LoadModelDefinition(model, path);

    // The language file path is derived from the model file path. Its existence is checked only
    // when the report is printed.
    const CString languageFile = CModelParameter::GetLanguageFilePath(path);
    const std::vector<SectionRow> sections = CollectSections(model);
    if (global.json)
        PrintJsonReport(model, path, languageFile, sections, options.parameters);
    else
        PrintTables(model, path, languageFile, sections, options.parameters);
    return kExitOk;
}

// fallthrough lets global options such as --install follow "show", and require_subcommand(1) makes
// "model" alone a usage error.
CommandRegistration modelCommand(
    "model", "Inspect model definition files",
    {"kvtdiag model show LF400 --install /opt/kvtll", "kvtdiag model show CONF/LF400/Operation/LF400.xml --lang deu",
     "kvtdiag --json model show LF400 --parameters"},
    [](CLI::App& cmd, GlobalOptions& global) -> CommandRun {
        auto options = std::make_shared<ShowOptions>();
        cmd.require_subcommand(1);
        CLI::App* show = cmd.add_subcommand("show", "Load a model definition and show what was built");
        show->fallthrough();
        show->add_option("MODEL", options->model, "Model definition file, or a product of the product list")
            ->type_name("FILE|PRODUCT")
            ->required();
        // CLI::Range(1, 3) keeps 0 out of the user's reach, so 0 can only mean "take the protocol
        // from the catalogue".
        show->add_option("--protocol", options->protocol, "Target protocol: 1 serial line, 2 length-framed, 3 CAN")
            ->check(CLI::Range(1, 3));
        show->add_flag("--parameters", options->parameters,
                       "List every parameter: key, name, units, formulas, decimal places, thresholds, data type");
        show->add_option("--read-type", options->readType, "Sections to read, as a READ_TYPE mask (default 0x1FF)");
        return [options, &global] { return Show(*options, global); };
    });

}  // namespace
