// The tables of the data-list pages (live data, simple diagnosis, initial settings) as
// kvtdiag prints them: each value's key, name, value and unit, as a text table or JSON.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pages/DataListPageLogic.h"

// Tables a command owns, from GetTableList or an offline reader.
struct PageTables {
    std::vector<std::unique_ptr<CDataListPageLogic::STable>> list;
    // Takes over the tables of the array and empties it.
    void Take(CPtrArray& tables);
};

std::string TableName(const CDataListPageLogic::STable& table);
// [{"table", "values": [{"key", "name", "value", "unit"}...]}...]
nlohmann::json TablesJson(const std::vector<CDataListPageLogic::STable*>& tables);
// One text table: Table, Key, Name, Value, Unit.
void PrintTables(std::ostream& out, const std::vector<CDataListPageLogic::STable*>& tables);
// The tables' rows without values: [{"table", "rows": [{"key", "name", "units": [...]}]}].
nlohmann::json TableRowsJson(const std::vector<CDataListPageLogic::STable*>& tables);
void PrintTableRows(std::ostream& out, const std::vector<CDataListPageLogic::STable*>& tables);
// Pointers to all of the tables.
std::vector<CDataListPageLogic::STable*> All(const PageTables& tables);
