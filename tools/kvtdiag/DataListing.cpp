/*
 * Turns the tables of the data-list pages into JSON or one text table. PageTables owns tables
 * taken over from a CPtrArray, and All hands out raw pointers to them for the four listing
 * functions. TablesJson and PrintTables list each visible value with its displayed text and unit.
 * TableRowsJson and PrintTableRows list every row's parameter and units without reading any value.
 * Cells gathers the strings of one value for both forms.
 */
#include "DataListing.h"

#include <ostream>

#include "Output.h"
#include "model/KVTDataGroup.h"
#include "model/ParameterItem.h"

namespace {

// The strings of one value, already converted to UTF-8, shared by the JSON and the text listings.
struct ValueCells {
    std::string key;
    std::string name;
    std::string value;
    std::string unit;
};

// The entry must be a CParameterItemValue*. Key and name stay empty when the value has no
// parameter item, while value and unit always come from the value itself.
ValueCells Cells(void* pEntry) {
    auto* pValue = static_cast<CParameterItemValue*>(pEntry);
    ValueCells cells;
    if (const CParameterItem* pItem = pValue->GetParameterItem()) {
        cells.key = ToUtf8(pItem->m_strKey);
        cells.name = ToUtf8(pItem->m_strName);
    }
    CString text;
    pValue->GetDisplayValue(text);
    cells.value = ToUtf8(text);
    cells.unit = ToUtf8(pValue->GetUnit());
    return cells;
}

}  // namespace

// Each pointer is wrapped in a unique_ptr, so the tables are deleted with this PageTables; the
// array is emptied so that it no longer lists tables it does not own.
void PageTables::Take(CPtrArray& tables) {
    for (void* pTable : tables) list.emplace_back(static_cast<CDataListPageLogic::STable*>(pTable));
    tables.RemoveAll();
}

// The pointers keep the list's order and are valid only as long as tables lives.
std::vector<CDataListPageLogic::STable*> All(const PageTables& tables) {
    std::vector<CDataListPageLogic::STable*> all;
    for (const auto& table : tables.list) all.push_back(table.get());
    return all;
}

// Empty when the page table has no underlying table.
std::string TableName(const CDataListPageLogic::STable& table) {
    return table.GetTable() ? ToUtf8(table.GetTable()->GetName()) : std::string();
}

nlohmann::json TablesJson(const std::vector<CDataListPageLogic::STable*>& tables) {
    nlohmann::json out = nlohmann::json::array();
    for (const CDataListPageLogic::STable* pTable : tables) {
        nlohmann::json values = nlohmann::json::array();
        for (void* pValue : pTable->m_arrValues) {
            // Hidden values are skipped here and in PrintTables, but not in the row listings,
            // which list every row.
            if (!static_cast<CParameterItemValue*>(pValue)->GetParamVisible()) continue;
            const ValueCells cells = Cells(pValue);
            // A value the ECU did not send has none: null, never its "—".
            const bool bRead = static_cast<CParameterItemValue*>(pValue)->IsRead();
            // When read, the value is built by ValueJson from the display text and the unit.
            values.push_back({{"key", cells.key},
                              {"name", cells.name},
                              {"value", bRead ? ValueJson(cells.value, cells.unit) : nlohmann::json()},
                              {"unit", cells.unit}});
        }
        // A table whose values are all hidden still appears, with an empty "values" array.
        out.push_back({{"table", TableName(*pTable)}, {"values", values}});
    }
    return out;
}

void PrintTables(std::ostream& out, const std::vector<CDataListPageLogic::STable*>& tables) {
    Table text({"Table", "Key", "Name", "Value", "Unit"});
    for (const CDataListPageLogic::STable* pTable : tables) {
        for (void* pValue : pTable->m_arrValues) {
            if (!static_cast<CParameterItemValue*>(pValue)->GetParamVisible()) continue;
            const ValueCells cells = Cells(pValue);
            // Unlike the JSON, the text shows the display text even for a value that was not read.
            text.AddRow({TableName(*pTable), cells.key, cells.name, cells.value, cells.unit});
        }
    }
    text.Print(out);
}

nlohmann::json TableRowsJson(const std::vector<CDataListPageLogic::STable*>& tables) {
    nlohmann::json out = nlohmann::json::array();
    for (const CDataListPageLogic::STable* pTable : tables) {
        nlohmann::json rows = nlohmann::json::array();
        for (void* pValue : pTable->m_arrValues) {
            const CParameterItem* pItem = static_cast<CParameterItemValue*>(pValue)->GetParameterItem();
            // An entry without a parameter item has no key or name to list and is left out.
            if (!pItem) continue;
            std::vector<std::string> units;
            for (const CString& unit : pItem->GetUnits()) units.push_back(ToUtf8(unit));
            rows.push_back({{"key", ToUtf8(pItem->m_strKey)}, {"name", ToUtf8(pItem->m_strName)}, {"units", units}});
        }
        out.push_back({{"table", TableName(*pTable)}, {"rows", rows}});
    }
    return out;
}

void PrintTableRows(std::ostream& out, const std::vector<CDataListPageLogic::STable*>& tables) {
    Table text({"Table", "Key", "Name", "Units"});
    for (const CDataListPageLogic::STable* pTable : tables) {
        for (void* pValue : pTable->m_arrValues) {
            const CParameterItem* pItem = static_cast<CParameterItemValue*>(pValue)->GetParameterItem();
            if (!pItem) continue;
            std::string units;
            // Units are joined with ", ": units "km/h" and "mph" give "km/h, mph"; none gives an
            // empty cell.
            for (const CString& unit : pItem->GetUnits()) units += (units.empty() ? "" : ", ") + ToUtf8(unit);
            text.AddRow({TableName(*pTable), ToUtf8(pItem->m_strKey), ToUtf8(pItem->m_strName), units});
        }
    }
    text.Print(out);
}
