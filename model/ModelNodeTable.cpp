/*
 * Keeps one process-wide table of node factories keyed by protocol and element key, plus the set
 * of protocols that registered, all behind one mutex. A family counts as registered even when it
 * lists no factories.
 */
#include "model/ModelNodeTable.h"

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace {

struct STable {
    std::mutex mutex;
    std::set<int> families;
    std::map<std::pair<int, std::u16string>, CModelNodeTable::Factory> factories;
};

// Built on first use: families register from the constructors of other files.
STable& Table() {
    static STable table;
    return table;
}

}  // namespace

bool CModelNodeTable::RegisterFamily(int nProtocol, std::initializer_list<SEntry> entries) {
    STable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    table.families.insert(nProtocol);
    // A key registered again for the same protocol overwrites the earlier factory.
    for (const SEntry& entry : entries) table.factories[{nProtocol, entry.pszKey}] = entry.pfnCreate;
    return true;
}

bool CModelNodeTable::HasFamily(int nProtocol) {
    STable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    return table.families.count(nProtocol) != 0;
}

CModelNodeTable::Factory CModelNodeTable::Find(int nProtocol, const char16_t* pszKey) {
    STable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    // The key is copied into a UTF-16 string and matched exactly, case included.
    const auto it = table.factories.find({nProtocol, pszKey});
    return it == table.factories.end() ? nullptr : it->second;
}
