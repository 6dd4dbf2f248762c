// The data-list pages as the host drives them: the start-up against the simulator with a
// sample product, the page's tables, their value texts and the page's logs.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "pages/DTCPageSupport.h"
#include "pages/DataListPageLogic.h"

namespace datalisttest {

using Table = CDataListPageLogic::STable;

// Tables the test owns.
struct Tables {
    std::vector<std::unique_ptr<Table>> list;

    void Take(CPtrArray& tables) {
        for (void* pTable : tables) list.emplace_back(static_cast<Table*>(pTable));
        tables.RemoveAll();
    }
    Table& operator[](size_t i) { return *list.at(i); }
};

// The tables of a page, with values.
inline Tables TablesOf(CDataListPageLogic& page, int bOffline = 0) {
    CPtrArray made;
    page.GetTableList(made, bOffline, 1);
    Tables tables;
    tables.Take(made);
    return tables;
}

// The texts of a table's values, each in its current unit.
inline std::vector<std::string> Texts(const Table& table) {
    std::vector<std::string> texts;
    for (void* pValue : table.m_arrValues) texts.push_back(dtcpagetest::Text(pValue));
    return texts;
}

// The value's physical value in a unit (a logged text, offline).
inline double InUnit(const Table& table, size_t i, const char16_t* pszUnit) {
    double dValue = 0.0;
    static_cast<CParameterItemValue*>(table.m_arrValues.GetAt(static_cast<int>(i)))->GetDisplayValue(CString(pszUnit), dValue);
    return dValue;
}

using dtcpagetest::LogRows;
using dtcpagetest::SerialFrame;

inline std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
         ++it)
        files.push_back(it->path());
    return files;
}

class DataListPageTest : public dtcpagetest::DTCPageTest {
protected:
    ecusim::Scenario SampleScenario(const std::string& file) const {
        return ecusim::LoadScenario(std::string(KVTLL_SAMPLE_DIR) + "/sim/" + file);
    }
    std::filesystem::path LogFolder(const char* pszKind) const {
        return m_install->Base() / "CONF" / m_product / "Log" / pszKind;
    }
};

}  // namespace datalisttest
