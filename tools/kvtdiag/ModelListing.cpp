/*
 * ListModelContents builds five listings in a fixed order: data tables, DTCs, data types, tests
 * and combos. Each ModelListing holds a Table of text rows and a parallel list of JSON objects.
 * Each item adds its table row and its JSON row at the same point, so row n of both describes the
 * same item. Where children are checked with dynamic_cast, children of other classes are skipped;
 * the DTC lists and the combo values are cast statically.
 */
#include "ModelListing.h"

#include "Text.h"
#include "model/ComboDefinition.h"
#include "model/DTCItem.h"
#include "model/DTCList.h"
#include "model/KVTDataGroup.h"
#include "model/KVTDataItem.h"
#include "model/KVTDataList.h"
#include "model/KVTDataTestItem.h"
#include "model/KVTDataTestList.h"
#include "model/KVTDataType.h"
#include "model/KVTDataTypeList.h"
#include "model/ModelParameter.h"
#include "model/ParameterItem.h"
#include "platform/String.h"

namespace {

void AddDataTables(ModelListing& listing, const char* section, const CKVTDataList* pList) {
    // A null list (a model without that section) adds nothing.
    if (!pList) return;
    for (int i = 0; i < pList->GetChildCount(); ++i) {
        const auto* pGroup = dynamic_cast<const CKVTDataGroup*>(pList->GetChildAt(i));
        // Children that are not data groups are skipped without a row.
        if (!pGroup) continue;
        std::vector<std::string> keys;
        for (int k = 0; k < pGroup->GetChildCount(); ++k) {
            const auto* pItem = dynamic_cast<const CKVTDataItem*>(pGroup->GetChildAt(k));
            const CParameterItem* pParameter = pItem ? pItem->GetParameterItem() : nullptr;
            // Every child of a group adds one entry, "(no parameter)" for a non-item or an item
            // without a parameter, so the parameter list has as many entries as the items count
            // shows. A prior parameter is marked after its key.
            keys.push_back(pParameter ? ToUtf8(pParameter->m_strKey) + (pParameter->m_bPrior ? " (prior)" : "")
                                      : "(no parameter)");
        }
        // The table shows the count and the keys as text; the JSON row below keeps the count as a
        // number and the keys as an array.
        listing.table.AddRow({section, ToUtf8(pGroup->GetLid()), ToUtf8(pGroup->GetName()),
                              std::to_string(pGroup->GetChildCount()), Joined(keys)});
        listing.rows.push_back({{"section", section}, {"lid", ToUtf8(pGroup->GetLid())}, {"name", ToUtf8(pGroup->GetName())},
                                {"items", pGroup->GetChildCount()}, {"parameters", keys}});
    }
}

ModelListing DataTables(CModelParameter& model) {
    // The three sections appear in this order: DataList, SimpleDiagnosis, InitialSettings.
    ModelListing listing{"Data tables", "tables", Table({"section", "lid", "name", "items", "parameters"})};
    AddDataTables(listing, "DataList", model.GetDataList());
    AddDataTables(listing, "SimpleDiagnosis", model.GetSimpleDiagnosisDataList());
    AddDataTables(listing, "InitialSettings", model.GetInitialSettingDataList());
    return listing;
}

ModelListing DTCs(CModelParameter& model) {
    ModelListing listing{"DTCs", "dtcs", Table({"list", "lid", "error code", "name", "description", "std"})};
    const CPtrArray& lists = *model.GetDTCList();
    // Lists are numbered from 1 in their order in the model.
    for (int i = 0; i < lists.GetSize(); ++i) {
        const auto* pList = static_cast<const CDTCList*>(lists[i]);
        // The second list, of type T, shows as "2 T", and as "2" without a type; the JSON keeps
        // the number and the type apart, with null for no type.
        const std::string list = std::to_string(i + 1) + (pList->GetType().IsEmpty() ? "" : " " + ToUtf8(pList->GetType()));
        const nlohmann::json type = pList->GetType().IsEmpty() ? nlohmann::json() : nlohmann::json(ToUtf8(pList->GetType()));
        for (int g = 0; g < pList->GetChildCount(); ++g) {
            // Groups are not type-checked; only their children are filtered to DTC items.
            const CKVTXmlNode* pGroup = pList->GetChildAt(g);
            for (int k = 0; k < pGroup->GetChildCount(); ++k) {
                const auto* pItem = dynamic_cast<const CDTCItem*>(pGroup->GetChildAt(k));
                if (!pItem) continue;
                listing.table.AddRow({list, ToUtf8(pItem->m_strLid), ToUtf8(pItem->m_strErrorCode),
                                      ToUtf8(pItem->m_strName), ToUtf8(pItem->m_strDescription),
                                      std::to_string(pItem->m_nStdLevel)});
                listing.rows.push_back({{"list", i + 1}, {"listType", type}, {"lid", ToUtf8(pItem->m_strLid)},
                                        {"errorCode", ToUtf8(pItem->m_strErrorCode)}, {"name", ToUtf8(pItem->m_strName)},
                                        {"description", ToUtf8(pItem->m_strDescription)}, {"std", pItem->m_nStdLevel}});
            }
        }
    }
    return listing;
}

ModelListing DataTypes(CModelParameter& model) {
    ModelListing listing{"Data types", "dataTypes", Table({"name", "values"})};
    const CKVTDataTypeList* pList = model.GetDataTypeList();
    // A null data-type list gives an empty listing.
    for (int i = 0; pList && i < pList->GetChildCount(); ++i) {
        const auto* pType = dynamic_cast<const CKVTDataType*>(pList->GetChildAt(i));
        if (!pType) continue;
        std::vector<std::string> values;
        auto valuesJson = nlohmann::json::array();
        for (int v = 0; v < pType->GetValueCount(); ++v) {
            // Display names are indexed in step with device values, so a device value 1 shown as
            // On lists as "1=On".
            values.push_back(ToUtf8(pType->GetDeviceValueAt(v)) + "=" + ToUtf8(pType->GetDisplayNames()[v]));
            valuesJson.push_back({{"deviceValue", ToUtf8(pType->GetDeviceValueAt(v))},
                                  {"text", ToUtf8(pType->GetDisplayNames()[v])}});
        }
        listing.table.AddRow({ToUtf8(pType->GetName()), Joined(values)});
        listing.rows.push_back({{"name", ToUtf8(pType->GetName())}, {"values", std::move(valuesJson)}});
    }
    return listing;
}

std::string ControlText(const CKVTDataTestItem& item) {
    switch (item.m_nControlType) {
    // A combo control names its key; any control type other than combo or edit shows "none".
    case CKVTDataTestItem::CONTROL_TYPE_COMBO: return "ComboBox " + ToUtf8(item.m_strControlKey);
    case CKVTDataTestItem::CONTROL_TYPE_EDIT: return "Edit";
    default: return "none";
    }
}

void AddTests(ModelListing& listing, const char* section, const CKVTDataTestList* pList) {
    if (!pList) return;
    for (int g = 0; g < pList->GetChildCount(); ++g) {
        const auto* pGroup = dynamic_cast<const CKVTDataTestGroup*>(pList->GetChildAt(g));
        if (!pGroup) continue;
        // The group is a single character code; a zero code gives an empty text, and null in the
        // JSON.
        const std::string group = pGroup->GetGroup() ? std::string(1, static_cast<char>(pGroup->GetGroup())) : "";
        for (int k = 0; k < pGroup->GetChildCount(); ++k) {
            const auto* pItem = dynamic_cast<const CKVTDataTestItem*>(pGroup->GetChildAt(k));
            if (!pItem) continue;
            std::vector<std::string> methods;
            auto methodsJson = nlohmann::json::array();
            // Only method children count; other children of an item are skipped.
            for (int m = 0; m < pItem->GetChildCount(); ++m)
                if (const auto* pMethod = dynamic_cast<const CKVTDataTestMethod*>(pItem->GetChildAt(m))) {
                    methods.push_back(std::to_string(pMethod->m_nMethod) +
                                      (pMethod->m_strDescription.IsEmpty() ? "" : " " + ToUtf8(pMethod->m_strDescription)));
                    methodsJson.push_back({{"method", pMethod->m_nMethod},
                                           {"description", ToUtf8(pMethod->m_strDescription)}});
                }
            listing.table.AddRow({section, group, ToUtf8(pItem->m_strLid), ToUtf8(pItem->m_strName),
                                  ControlText(*pItem), Joined(methods), ToUtf8(pItem->m_strDescription)});
            // An item with no methods still gets a row, with an empty methods array.
            listing.rows.push_back({{"section", section}, {"group", group.empty() ? nlohmann::json() : nlohmann::json(group)},
                                    {"lid", ToUtf8(pItem->m_strLid)}, {"name", ToUtf8(pItem->m_strName)},
                                    {"control", ControlText(*pItem)}, {"methods", std::move(methodsJson)},
                                    {"description", ToUtf8(pItem->m_strDescription)}});
        }
    }
}

ModelListing Tests(CModelParameter& model) {
    ModelListing listing{"Tests", "tests", Table({"section", "group", "lid", "name", "control", "methods", "description"})};
    // Function tests come first, then the initial-setting tests, each section skipped when its
    // list is null.
    AddTests(listing, "FunctionTest", model.GetFunctionalTestDataTestList());
    AddTests(listing, "InitialSettings", model.GetInitialSettingDataTestList());
    return listing;
}

void AddCombos(ModelListing& listing, const char* section, const CKVTDataTestList* pList) {
    if (!pList) return;
    // Combos come in the order GetCombos yields them, each value cast to a combo definition.
    for (const auto& [key, pValue] : pList->GetCombos()) {
        const auto* pCombo = static_cast<const CComboDefinition*>(pValue);
        std::vector<std::string> texts;
        for (int i = 0; i < pCombo->m_arrTexts.GetSize(); ++i) texts.push_back(ToUtf8(pCombo->m_arrTexts[i]));
        listing.table.AddRow({section, ToUtf8(key), ToUtf8(pCombo->m_strDataType), Joined(texts)});
        // The JSON keeps the combo's texts as an array, where the table joins them.
        listing.rows.push_back({{"section", section}, {"key", ToUtf8(key)}, {"dataType", ToUtf8(pCombo->m_strDataType)},
                                {"texts", texts}});
    }
}

ModelListing Combos(CModelParameter& model) {
    ModelListing listing{"Combos", "combos", Table({"section", "key", "data type", "texts"})};
    AddCombos(listing, "FunctionTest", model.GetFunctionalTestDataTestList());
    AddCombos(listing, "InitialSettings", model.GetInitialSettingDataTestList());
    return listing;
}

}  // namespace

std::vector<ModelListing> ListModelContents(CModelParameter& model) {
    std::vector<ModelListing> listings;
    // The order of pushes sets the order in which the listings come out.
    listings.push_back(DataTables(model));
    listings.push_back(DTCs(model));
    listings.push_back(DataTypes(model));
    listings.push_back(Tests(model));
    listings.push_back(Combos(model));
    return listings;
}
