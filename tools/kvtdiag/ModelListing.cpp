#include "ModelListing.h"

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

std::string Join(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
    return text;
}

void AddDataTables(Table& table, const char* section, const CKVTDataList* pList) {
    if (!pList) return;
    for (int i = 0; i < pList->GetChildCount(); ++i) {
        const auto* pGroup = dynamic_cast<const CKVTDataGroup*>(pList->GetChildAt(i));
        if (!pGroup) continue;
        std::vector<std::string> keys;
        for (int k = 0; k < pGroup->GetChildCount(); ++k) {
            const auto* pItem = dynamic_cast<const CKVTDataItem*>(pGroup->GetChildAt(k));
            const CParameterItem* pParameter = pItem ? pItem->GetParameterItem() : nullptr;
            keys.push_back(pParameter ? ToUtf8(pParameter->m_strKey) + (pParameter->m_bPrior ? " (prior)" : "")
                                      : "(no parameter)");
        }
        table.AddRow({section, ToUtf8(pGroup->GetLid()), ToUtf8(pGroup->GetName()),
                      std::to_string(pGroup->GetChildCount()), Join(keys)});
    }
}

Table DataTables(CModelParameter& model) {
    Table table({"section", "lid", "name", "items", "parameters"});
    AddDataTables(table, "DataList", model.GetDataList());
    AddDataTables(table, "SimpleDiagnosis", model.GetSimpleDiagnosisDataList());
    AddDataTables(table, "InitialSettings", model.GetInitialSettingDataList());
    return table;
}

Table DTCs(CModelParameter& model) {
    Table table({"list", "lid", "error code", "name", "description", "std"});
    const CPtrArray& lists = *model.GetDTCList();
    for (int i = 0; i < lists.GetSize(); ++i) {
        const auto* pList = static_cast<const CDTCList*>(lists[i]);
        const std::string list = std::to_string(i + 1) + (pList->GetType().IsEmpty() ? "" : " " + ToUtf8(pList->GetType()));
        for (int g = 0; g < pList->GetChildCount(); ++g) {
            const CKVTXmlNode* pGroup = pList->GetChildAt(g);
            for (int k = 0; k < pGroup->GetChildCount(); ++k) {
                const auto* pItem = dynamic_cast<const CDTCItem*>(pGroup->GetChildAt(k));
                if (!pItem) continue;
                table.AddRow({list, ToUtf8(pItem->m_strLid), ToUtf8(pItem->m_strErrorCode), ToUtf8(pItem->m_strName),
                              ToUtf8(pItem->m_strDescription), std::to_string(pItem->m_nStdLevel)});
            }
        }
    }
    return table;
}

Table DataTypes(CModelParameter& model) {
    Table table({"name", "values"});
    const CKVTDataTypeList* pList = model.GetDataTypeList();
    for (int i = 0; pList && i < pList->GetChildCount(); ++i) {
        const auto* pType = dynamic_cast<const CKVTDataType*>(pList->GetChildAt(i));
        if (!pType) continue;
        std::vector<std::string> values;
        for (int v = 0; v < pType->GetValueCount(); ++v)
            values.push_back(ToUtf8(pType->GetDeviceValueAt(v)) + "=" + ToUtf8(pType->GetDisplayNames()[v]));
        table.AddRow({ToUtf8(pType->GetName()), Join(values)});
    }
    return table;
}

std::string ControlText(const CKVTDataTestItem& item) {
    switch (item.m_nControlType) {
    case CKVTDataTestItem::CONTROL_TYPE_COMBO: return "ComboBox " + ToUtf8(item.m_strControlKey);
    case CKVTDataTestItem::CONTROL_TYPE_EDIT: return "Edit";
    default: return "none";
    }
}

void AddTests(Table& table, const char* section, const CKVTDataTestList* pList) {
    if (!pList) return;
    for (int g = 0; g < pList->GetChildCount(); ++g) {
        const auto* pGroup = dynamic_cast<const CKVTDataTestGroup*>(pList->GetChildAt(g));
        if (!pGroup) continue;
        const std::string group = pGroup->GetGroup() ? std::string(1, static_cast<char>(pGroup->GetGroup())) : "";
        for (int k = 0; k < pGroup->GetChildCount(); ++k) {
            const auto* pItem = dynamic_cast<const CKVTDataTestItem*>(pGroup->GetChildAt(k));
            if (!pItem) continue;
            std::vector<std::string> methods;
            for (int m = 0; m < pItem->GetChildCount(); ++m)
                if (const auto* pMethod = dynamic_cast<const CKVTDataTestMethod*>(pItem->GetChildAt(m)))
                    methods.push_back(std::to_string(pMethod->m_nMethod) +
                                      (pMethod->m_strDescription.IsEmpty() ? "" : " " + ToUtf8(pMethod->m_strDescription)));
            table.AddRow({section, group, ToUtf8(pItem->m_strLid), ToUtf8(pItem->m_strName), ControlText(*pItem),
                          Join(methods), ToUtf8(pItem->m_strDescription)});
        }
    }
}

Table Tests(CModelParameter& model) {
    Table table({"section", "group", "lid", "name", "control", "methods", "description"});
    AddTests(table, "FunctionTest", model.GetFunctionalTestDataTestList());
    AddTests(table, "InitialSettings", model.GetInitialSettingDataTestList());
    return table;
}

void AddCombos(Table& table, const char* section, const CKVTDataTestList* pList) {
    if (!pList) return;
    for (const auto& [key, pValue] : pList->GetCombos()) {
        const auto* pCombo = static_cast<const CComboDefinition*>(pValue);
        std::vector<std::string> texts;
        for (int i = 0; i < pCombo->m_arrTexts.GetSize(); ++i) texts.push_back(ToUtf8(pCombo->m_arrTexts[i]));
        table.AddRow({section, ToUtf8(key), ToUtf8(pCombo->m_strDataType), Join(texts)});
    }
}

Table Combos(CModelParameter& model) {
    Table table({"section", "key", "data type", "texts"});
    AddCombos(table, "FunctionTest", model.GetFunctionalTestDataTestList());
    AddCombos(table, "InitialSettings", model.GetInitialSettingDataTestList());
    return table;
}

}  // namespace

std::vector<ModelListing> ListModelContents(CModelParameter& model) {
    std::vector<ModelListing> listings;
    listings.push_back({"Data tables", "tables", DataTables(model)});
    listings.push_back({"DTCs", "dtcs", DTCs(model)});
    listings.push_back({"Data types", "dataTypes", DataTypes(model)});
    listings.push_back({"Tests", "tests", Tests(model)});
    listings.push_back({"Combos", "combos", Combos(model)});
    return listings;
}
