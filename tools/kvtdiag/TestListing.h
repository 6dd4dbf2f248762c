// The function tests of a model as kvtdiag shows and finds them: each test item with the
// methods the user may choose, and the named commands of the function-test list.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

class CKVTDataTestItem;
class CKVTDataTestList;

struct TestMethodEntry {
    int number;
    std::string name;
};

struct TestItemEntry {
    CKVTDataTestItem* pItem;
    std::string name;
    std::string lid;
    std::vector<TestMethodEntry> methods;
};

// Every test item of every group, in model order.
std::vector<TestItemEntry> ListTestItems(const CKVTDataTestList& list);
// The names of the list's named commands, sorted.
std::vector<std::string> ListNamedCommands(const CKVTDataTestList& list);

// The item named (or with the lid) text; throws CommandFailure naming the items (exit 2).
const TestItemEntry& FindTestItem(const std::vector<TestItemEntry>& items, const std::string& text);
// The number of the item's method named text (or with that number); throws CommandFailure
// naming the methods (exit 2).
int FindTestMethod(const TestItemEntry& item, const std::string& text);

// The items and commands as text tables, or as JSON members.
void PrintTestList(const std::vector<TestItemEntry>& items, const std::vector<std::string>& commands);
nlohmann::json TestListJson(const std::vector<TestItemEntry>& items, const std::vector<std::string>& commands);
