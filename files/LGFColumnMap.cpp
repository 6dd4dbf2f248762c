/*
 * Turns a device's unit-mapping file into per-column conversions for legacy values. Load finds the
 * device in the product list, reads the mapping entries for the chosen kind and then the device's
 * model. MapColumns then builds one column per legacy title, resolving each mapped title to a
 * model parameter, a unit and a compiled formula. WriteTitles, WriteKeys, Value and FindDTC
 * afterwards read that column list and model. Load must run before MapColumns, and MapColumns
 * before Value, which indexes the columns MapColumns built; when no model was loaded every column
 * stays unmapped.
 */
#include "files/LGFColumnMap.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include <pugixml.hpp>

#include "catalogue/DeviceInfo.h"
#include "catalogue/DeviceInfoList.h"
#include "env/PathInfo.h"
#include "files/CSVWriter.h"
#include "files/LGFFile.h"
#include "files/ParamOfflineUtility.h"
#include "files/QuotedText.h"
#include "formula/FormulaVariables.h"
#include "model/DTCItem.h"
#include "model/HistoryList.h"
#include "model/ParameterItem.h"
#include "model/ParameterList.h"
#include "platform/FileSystem.h"

const char16_t* const CLGFColumnMap::FILE_NAME = u"LGFUnitMapping.xml";

namespace {

// The single variable every formula may read; it is also the formula given to an entry without
// one, which returns the legacy value unchanged.
const char16_t* const kVariable = u"DATA";
// Upper bound on the decimals Value writes, whatever the converted step suggests.
constexpr int kMaxDecimals = 15;
// Rounding in the conversion must not add a decimal: 0.0999999 is a step of 0.1.
constexpr double kLogTolerance = 1e-6;

// pugixml's as_string yields an empty string for an absent attribute, so a missing ParamName or
// Key reaches the caller's checks as empty text.
CString Attribute(const pugi::xml_node& node, const char* name) {
    return CString::FromUtf8(node.attribute(name).as_string());
}

// The whole text as a number, with '.' whatever the process locale; false for anything
// else (a legacy "---" for no value).
bool ParseNumber(const CString& text, double& value) {
    std::string narrow = text.ToUtf8();
    // std::from_chars refuses a leading '+', so it is dropped first; a lone "+" leaves the text
    // empty and is refused below.
    if (!narrow.empty() && narrow[0] == '+') narrow.erase(0, 1);
    const char* const end = narrow.data() + narrow.size();
    const std::from_chars_result read = std::from_chars(narrow.data(), end, value);
    // The whole text must be consumed, so "82.5V" is refused, and isfinite rejects the "inf" and
    // "nan" that from_chars accepts.
    return !narrow.empty() && read.ec == std::errc() && read.ptr == end && std::isfinite(value);
}

// The step of a legacy number's last digit: 0.1 for "82.5", 1 for "815", 10 for "1e1".
double LastDigitStep(const CString& text) {
    const std::string narrow = text.ToUtf8();
    const size_t exponentAt = narrow.find_first_of("eE");
    int exponent = 0;
    if (exponentAt != std::string::npos) {
        // The exponent's digits start after the e and an optional '+'; from_chars reads a '-'
        // itself, so "1.25e-3" gives -3.
        const size_t digits = exponentAt + 1 + (narrow.compare(exponentAt + 1, 1, "+") == 0 ? 1 : 0);
        std::from_chars(narrow.data() + digits, narrow.data() + narrow.size(), exponent);
    }
    const size_t mantissaEnd = std::min(exponentAt, narrow.size());
    const size_t point = narrow.find('.');
    // Only a point inside the mantissa counts: "1.25e-3" has mantissaEnd 4 and point 1, so 2
    // decimals and a step of 10^(-3-2) = 1e-5.
    const int decimals = point < mantissaEnd ? static_cast<int>(mantissaEnd - point - 1) : 0;
    return std::pow(10.0, exponent - decimals);
}

// The product one of whose names is name exactly: the name is also the product's folder,
// where another case would be another folder.
const CDeviceInfo* FindProduct(const CDeviceInfoList& products, const CString& name) {
    // Every name of every product is compared, case-sensitively; the first product listing the
    // name wins.
    for (int i = 0; i < products.GetProductCount(); ++i)
        for (const CString& listed : products.GetProductAt(i)->GetNameList())
            if (listed == name) return products.GetProductAt(i);
    return nullptr;
}

// Depth first over a model list, until visit returns true.
template <typename Visit>
bool ForEachNode(const CKVTXmlNode* node, const Visit& visit) {
    // Pre-order: a node is visited before its children; a null list visits nothing.
    if (!node) return false;
    if (visit(node)) return true;
    for (int i = 0; i < node->GetChildCount(); ++i)
        if (ForEachNode(node->GetChildAt(i), visit)) return true;
    return false;
}

}  // namespace

bool CLGFColumnMap::Load(const CString& device, EKind kind, CString& error) {
    // Set before the mapping file is read, because ReadMappingFile picks its section by it.
    m_eKind = kind;
    const CPathInfo* paths = CPathInfo::GetInstance();
    CDeviceInfoList products;
    products.ReadDevices();
    const CDeviceInfo* info = FindProduct(products, device);
    if (!info) {
        error = u"the device " + Quoted(device) + u" is not in the product list " +
                Quoted(paths->GetProductListFile());
        return false;
    }
    const CString mappingFile = paths->GetOperationFilePath(device, FILE_NAME);
    // Without a mapping file m_model stays empty, which MapColumn takes as every column unmapped.
    if (!FileExists(mappingFile)) return true;
    if (!ReadMappingFile(mappingFile, error)) return false;

    const CString modelFile = paths->GetOperationFilePath(device, info->GetModelFileName());
    CClassRef<CModelParameter> model(new CModelParameter);
    model->SetTargetProtocol(info->GetProtocol());
    model->SetIsOffline(1);
    if (!model->ReadParameter(modelFile)) {
        error = u"the model definition " + Quoted(modelFile) + u" of the unit mapping cannot be read";
        return false;
    }
    // m_model is set only once the model was read, so a failed Load leaves no half-read model for
    // MapColumn.
    m_model = model;
    return true;
}

bool CLGFColumnMap::ReadMappingFile(const CString& path, CString& error) {
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_file(path.ToUtf8().c_str());
    // The root is looked up even when parsing failed; the parser's description joins the error
    // only in that case.
    const pugi::xml_node root = document.child(CString(CLGFFile::LGF_FILE).ToUtf8().c_str());
    if (!parsed || !root) {
        error = u"the unit mapping " + Quoted(path) + u" is not an \"LGFFile\" document" +
                (parsed ? CString() : u" (" + CString::FromUtf8(parsed.description()) + u")");
        return false;
    }
    // General's entries first, so that the kind's own entries replace them.
    for (const char* section : {"General", m_eKind == EKind::DTC ? "DTC" : "DataList"}) {
        for (const pugi::xml_node& entry : root.child(section).children("ParameterList")) {
            const CString title = Attribute(entry, "ParamName");
            SEntry mapped{Attribute(entry, "Key"), Attribute(entry, "LGFUnitMapping"), Attribute(entry, "Formula")};
            if (title.IsEmpty() || mapped.strKey.IsEmpty()) {
                error = u"the unit mapping " + Quoted(path) + u" has an entry without ParamName or Key";
                return false;
            }
            // An empty Formula becomes DATA, the identity.
            if (mapped.strFormula.IsEmpty()) mapped.strFormula = kVariable;
            // SetAt replaces an earlier entry of the same title, so within one section the last
            // entry for a title wins as well.
            m_mapEntries.SetAt(title, mapped);
        }
    }
    return true;
}

bool CLGFColumnMap::MapColumns(const CStringArray& titles, int first, CString& error) {
    // Columns are rebuilt from scratch; after an error the list holds the columns mapped so far,
    // the failing one last.
    m_columns.clear();
    for (int i = first; i < titles.GetSize(); ++i) {
        // One column per title from first on, so column n of Value is title first + n.
        m_columns.emplace_back();
        if (!MapColumn(titles[i], m_columns.back(), error)) return false;
    }
    return true;
}

bool CLGFColumnMap::MapColumn(const CString& title, SColumn& column, CString& error) const {
    // An unmapped column keeps its legacy title and an empty key.
    column.strTitle = title;
    // Without a loaded model nothing is mapped, even when entries were read.
    const SEntry* entry = m_model.Get() ? m_mapEntries.Find(title) : nullptr;
    if (!entry) return true;
    const CParameterItem* item = FindParameter(entry->strKey);
    if (!item) {
        error = u"the unit mapping maps " + Quoted(title) + u" to " + Quoted(entry->strKey) +
                u", which the model does not list for this kind of log";
        return false;
    }
    // The unit by its text or its unit key.
    for (const CString& unit : item->GetUnits()) {
        CString unitKey;
        item->GetUnitKey(unit, unitKey);
        // The loop does not stop at a match, so when several units match, the last one is taken.
        if (unit == entry->strUnit || (!unitKey.IsEmpty() && unitKey == entry->strUnit)) column.strUnit = unit;
    }
    if (column.strUnit.IsEmpty()) {
        error = u"the unit mapping gives " + Quoted(title) + u" the unit " + Quoted(entry->strUnit) + u", which " +
                Quoted(entry->strKey) + u" does not have";
        return false;
    }
    column.formula = CCompiledFormula(entry->strFormula);
    CFormulaVariables probe;
    // A formula that yields NaN for DATA = 1 is refused here, once, rather than failing at each
    // value.
    probe.Set(kVariable, 1.0);
    for (const CString& name : column.formula.GetVariableNames()) {
        if (name != kVariable) {
            error = u"the formula " + Quoted(entry->strFormula) + u" of " + Quoted(title) + u" reads " + Quoted(name) +
                    u"; it may read DATA only";
            return false;
        }
    }
    if (std::isnan(column.formula.Evaluate(probe))) {
        error = u"the formula " + Quoted(entry->strFormula) + u" of " + Quoted(title) + u" cannot be evaluated";
        return false;
    }
    // The title the pages use for this parameter in this unit, and the model key for the key row.
    column.strTitle = CParamOfflineUtility::HeaderName(*item, column.strUnit);
    column.strKey = item->m_strKey;
    column.pItem = item;
    return true;
}

const CParameterItem* CLGFColumnMap::FindParameter(const CString& key) const {
    // A data list names parameters of the model's parameter list; freeze data are the
    // history list's own parameters.
    const CHistoryList* history = m_model->GetHistoryList();
    // For a DTC log whose model has no history list the list is null, so nothing is found.
    const CParameterList* list = m_eKind == EKind::DataList ? m_model->GetParamList()
                                 : history                  ? history->GetParameterList()
                                                            : nullptr;
    const CParameterItem* found = nullptr;
    ForEachNode(list, [&](const CKVTXmlNode* node) {
        const auto* item = dynamic_cast<const CParameterItem*>(node);
        // The first item with the key in pre-order is kept; returning true stops the walk.
        if (item && item->m_strKey == key) found = item;
        return found != nullptr;
    });
    return found;
}

const CDTCItem* CLGFColumnMap::FindDTC(const CString& code) const {
    if (!m_model.Get()) return nullptr;
    const CDTCItem* found = nullptr;
    // The DTC lists are held untyped; each is searched in turn and the first list with a match
    // ends the search.
    for (void* list : *m_model->GetDTCList()) {
        ForEachNode(static_cast<const CKVTXmlNode*>(list), [&](const CKVTXmlNode* node) {
            const auto* item = dynamic_cast<const CDTCItem*>(node);
            if (item && item->m_strErrorCode == code) found = item;
            return found != nullptr;
        });
        if (found) break;
    }
    return found;
}

void CLGFColumnMap::WriteTitles(CCSVWriter& writer) const {
    for (const SColumn& column : m_columns) writer.AddColumn(column.strTitle);
}

void CLGFColumnMap::WriteKeys(CCSVWriter& writer) const {
    for (const SColumn& column : m_columns) writer.AddColumn(column.strKey);
}

CString CLGFColumnMap::Value(int column, const CString& text) const {
    // Fields beyond the mapped columns are copied as they are.
    if (column < 0 || column >= static_cast<int>(m_columns.size())) return text;
    const SColumn& mapped = m_columns[static_cast<size_t>(column)];
    double legacy = 0.0;
    // Unmapped columns and non-numeric text such as "---" pass through unchanged.
    if (!mapped.pItem || !ParseNumber(text, legacy)) return text;
    const auto convert = [&](double data) {
        CFormulaVariables variables;
        variables.Set(kVariable, data);
        return mapped.formula.Evaluate(variables);
    };
    double physical = convert(legacy);
    // A conversion that overflows or fails keeps the legacy text.
    if (!std::isfinite(physical)) return text;
    // -0.0 compares equal to 0.0, so the assignment turns a negative zero into a positive one.
    if (physical == 0.0) physical = 0.0;   // no "-0"
    // The import keeps the file's precision: as many decimals as keep the legacy text's
    // last digit once converted (a value read as it is keeps the decimals it has).
    const double step = LastDigitStep(text);
    // What one last-digit step of the legacy value becomes: with Formula DATA*10 and text "82.5",
    // step 0.1 gives |826 - 825| = 1.
    double convertedStep = std::fabs(convert(legacy + step) - physical);
    // A constant formula gives 0 and an overflowing one infinity; then the legacy step is kept.
    if (!std::isfinite(convertedStep) || convertedStep == 0.0) convertedStep = step;
    // For that step of 1, ceil(-log10(1) - 1e-6) = 0 places, so "825"; a step computed as
    // 0.0999999 gives ceil(1.0000004 - 1e-6) = 1 place, not 2.
    const int places = static_cast<int>(std::ceil(-std::log10(convertedStep) - kLogTolerance));
    // A step of 10 or more gives negative places, raised to 0.
    return CParamOfflineUtility::FormatValue(physical, std::clamp(places, 0, kMaxDecimals));
}
