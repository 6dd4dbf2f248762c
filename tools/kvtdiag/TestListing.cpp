/*
 * Flattens a model's function-test list into TestItemEntry values, finds items and methods by the
 * text a user typed, and prints them as tables or JSON. ListTestItems walks groups, items and
 * methods with dynamic_cast and skips children of other types; each entry keeps a raw pointer to
 * its item, so entries are valid only while the list lives. FindTestItem and FindTestMethod first
 * try an exact match, then one ignoring case and surrounding blanks, and otherwise fail with the
 * usage exit code and a suggestion.
 */
#include "TestListing.h"

#include <algorithm>
#include <iostream>

#include "Command.h"
#include "Output.h"
#include "Suggest.h"
#include "model/KVTCommandList.h"
#include "model/KVTDataTestItem.h"
#include "model/KVTDataTestList.h"

namespace {

std::string MethodsText(const TestItemEntry& item) {
    std::string text;
    for (const TestMethodEntry& method : item.methods)
        text += (text.empty() ? "" : ", ") + std::to_string(method.number) + " " + method.name;
    return text;
}

}  // namespace

std::vector<TestItemEntry> ListTestItems(const CKVTDataTestList& list) {
    std::vector<TestItemEntry> items;
    for (int g = 0; g < list.GetChildCount(); ++g) {
        const auto* pGroup = dynamic_cast<const CKVTDataTestGroup*>(list.GetChildAt(g));
        // A child that is not a group makes pGroup null, so the inner loop ends at once.
        for (int i = 0; pGroup && i < pGroup->GetChildCount(); ++i) {
            auto* pItem = dynamic_cast<CKVTDataTestItem*>(pGroup->GetChildAt(i));
            if (!pItem) continue;
            TestItemEntry entry{pItem, ToUtf8(pItem->m_strName), ToUtf8(pItem->m_strLid), {}};
            for (int m = 0; m < pItem->GetChildCount(); ++m)
                if (const auto* pMethod = dynamic_cast<const CKVTDataTestMethod*>(pItem->GetChildAt(m)))
                    if (pMethod->m_nMethod != CKVTDataTestMethod::METHOD_NOT_AVAILABLE)
                        entry.methods.push_back({pMethod->m_nMethod, ToUtf8(pMethod->m_strName)});
            items.push_back(std::move(entry));
        }
    }
    return items;
}

std::vector<std::string> ListNamedCommands(const CKVTDataTestList& list) {
    std::vector<std::string> names;
    if (const CKVTCommandList* pCommands = list.GetCommandList())
        for (const auto& [name, pCommand] : pCommands->GetCommands()) names.push_back(ToUtf8(name));
    // Sorting makes the output independent of the order in which the command map yields its names.
    std::sort(names.begin(), names.end());
    return names;
}

const TestItemEntry& FindTestItem(const std::vector<TestItemEntry>& items, const std::string& text) {
    std::vector<std::string> names;
    // The exact pass runs over all items before any loose match, so an exact name of a later item
    // beats a case-insensitive match of an earlier one; an empty lid never matches, even empty
    // text.
    for (const TestItemEntry& item : items)
        if (item.name == text || (!item.lid.empty() && item.lid == text)) return item;
    for (const TestItemEntry& item : items) {
        if (SameName(item.name, text) || (!item.lid.empty() && SameName(item.lid, text))) return item;
        // Names are collected during the loose pass; when it ends without a match they hold every
        // item's name for the suggestion.
        names.push_back(item.name);
    }
    throw CommandFailure("the model has no function test \"" + text + "\"" + DidYouMean(text, names) +
                             "; 'kvtdiag test list' shows them",
                         std::nullopt, kExitUsage);
}

int FindTestMethod(const TestItemEntry& item, const std::string& text) {
    std::vector<std::string> names;
    for (const TestMethodEntry& method : item.methods)
        if (method.name == text || std::to_string(method.number) == text) return method.number;
    for (const TestMethodEntry& method : item.methods) {
        if (SameName(method.name, text)) return method.number;
        names.push_back(method.name);
    }
    throw CommandFailure("the function test \"" + item.name + "\" has no method \"" + text + "\"" +
                             DidYouMean(text, names) + "; its methods: " +
                             (item.methods.empty() ? std::string("none") : MethodsText(item)),
                         std::nullopt, kExitUsage);
}

void PrintTestList(const std::vector<TestItemEntry>& items, const std::vector<std::string>& commands) {
    Table tests({"Test", "Lid", "Methods"});
    for (const TestItemEntry& item : items) tests.AddRow({item.name, item.lid, MethodsText(item)});
    // An empty test list prints a sentence rather than an empty table; the named-command table
    // follows after a blank line only when there are commands.
    if (tests.RowCount() == 0)
        std::cout << "The model defines no function tests.\n";
    else
        tests.Print(std::cout);
    if (commands.empty()) return;
    std::cout << "\n";
    Table named({"Named command"});
    for (const std::string& name : commands) named.AddRow({name});
    named.Print(std::cout);
}

nlohmann::json TestListJson(const std::vector<TestItemEntry>& items, const std::vector<std::string>& commands) {
    nlohmann::json tests = nlohmann::json::array();
    for (const TestItemEntry& item : items) {
        nlohmann::json methods = nlohmann::json::array();
        for (const TestMethodEntry& method : item.methods) methods.push_back({{"number", method.number}, {"name", method.name}});
        tests.push_back({{"name", item.name}, {"lid", item.lid}, {"methods", methods}});
    }
    // Commands stay a sorted string array, and an item without methods gets an empty methods
    // array.
    return {{"tests", tests}, {"commands", commands}};
}
