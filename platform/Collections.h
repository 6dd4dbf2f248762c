// Array and map collections with the framework's interface.
//
// Arrays are dynamic arrays indexed by int; out-of-range access throws std::out_of_range
// (a programming error, never a data error). Maps keep their entries in insertion order,
// so iterating with GetStartPosition/GetNextAssoc is deterministic.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/String.h"
#include "platform/Types.h"

template <typename T, typename ARG_T = const T&>
class CArray {
public:
    CArray() = default;
    virtual ~CArray() = default;
    CArray(const CArray&) = default;
    CArray& operator=(const CArray&) = default;
    CArray(CArray&&) noexcept = default;
    CArray& operator=(CArray&&) noexcept = default;

    int GetSize() const { return static_cast<int>(m_items.size()); }
    int GetCount() const { return GetSize(); }
    int GetUpperBound() const { return GetSize() - 1; }
    bool IsEmpty() const { return m_items.empty(); }
    void SetSize(int size) { m_items.resize(size > 0 ? static_cast<size_t>(size) : 0); }

    const T& GetAt(int i) const { return m_items.at(Index(i)); }
    T& ElementAt(int i) { return m_items.at(Index(i)); }
    void SetAt(int i, ARG_T v) { m_items.at(Index(i)) = v; }
    // Grows the array when i is past its end.
    void SetAtGrow(int i, ARG_T v) {
        if (i < 0) throw std::out_of_range("negative index");
        if (static_cast<size_t>(i) >= m_items.size()) m_items.resize(static_cast<size_t>(i) + 1);
        m_items[static_cast<size_t>(i)] = v;
    }
    const T& operator[](int i) const { return GetAt(i); }
    T& operator[](int i) { return ElementAt(i); }
    T* GetData() { return m_items.data(); }
    const T* GetData() const { return m_items.data(); }

    int Add(ARG_T v) {
        m_items.push_back(v);
        return GetSize() - 1;
    }
    int Append(const CArray& other) {
        const int first = GetSize();
        m_items.insert(m_items.end(), other.m_items.begin(), other.m_items.end());
        return first;
    }
    void Copy(const CArray& other) { m_items = other.m_items; }
    void InsertAt(int i, ARG_T v, int count = 1) {
        if (i < 0 || count < 0) throw std::out_of_range("negative index");
        if (static_cast<size_t>(i) > m_items.size()) m_items.resize(static_cast<size_t>(i));
        m_items.insert(m_items.begin() + i, static_cast<size_t>(count), v);
    }
    void RemoveAt(int i, int count = 1) {
        if (i < 0 || count < 0 || static_cast<size_t>(i) + static_cast<size_t>(count) > m_items.size())
            throw std::out_of_range("RemoveAt out of range");
        m_items.erase(m_items.begin() + i, m_items.begin() + i + count);
    }
    void RemoveAll() { m_items.clear(); }

    // Range-for support.
    auto begin() { return m_items.begin(); }
    auto end() { return m_items.end(); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }
    std::vector<T>& vector() { return m_items; }
    const std::vector<T>& vector() const { return m_items; }

private:
    size_t Index(int i) const {
        if (i < 0) throw std::out_of_range("negative index");
        return static_cast<size_t>(i);
    }
    std::vector<T> m_items;
};

class CStringArray : public CArray<CString, const CString&> {};
class CPtrArray : public CArray<void*, void*> {};
class CByteArray : public CArray<BYTE, BYTE> {};
class CUIntArray : public CArray<UINT, UINT> {};
class CWordArray : public CArray<WORD, WORD> {};
class CDWordArray : public CArray<DWORD, DWORD> {};

// Map with insertion-ordered iteration and hashed lookup.
template <typename K, typename V>
class CMap {
public:
    virtual ~CMap() = default;

    int GetCount() const { return static_cast<int>(m_entries.size()); }
    int GetSize() const { return GetCount(); }
    bool IsEmpty() const { return m_entries.empty(); }

    void SetAt(const K& key, const V& value) { (*this)[key] = value; }
    V& operator[](const K& key) {
        const auto it = m_index.find(key);
        if (it != m_index.end()) return m_entries[it->second].second;
        m_index.emplace(key, m_entries.size());
        m_entries.emplace_back(key, V{});
        return m_entries.back().second;
    }
    bool Lookup(const K& key, V& value) const {
        const auto it = m_index.find(key);
        if (it == m_index.end()) return false;
        value = m_entries[it->second].second;
        return true;
    }
    const V* Find(const K& key) const {
        const auto it = m_index.find(key);
        return it == m_index.end() ? nullptr : &m_entries[it->second].second;
    }
    bool RemoveKey(const K& key) {
        const auto it = m_index.find(key);
        if (it == m_index.end()) return false;
        const size_t pos = it->second;
        m_index.erase(it);
        m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(pos));
        for (auto& [k, idx] : m_index)
            if (idx > pos) --idx;
        return true;
    }
    void RemoveAll() {
        m_entries.clear();
        m_index.clear();
    }

    // Iteration: POSITION holds the next entry's index plus one.
    POSITION GetStartPosition() const { return m_entries.empty() ? nullptr : ToPos(0); }
    void GetNextAssoc(POSITION& pos, K& key, V& value) const {
        const size_t i = reinterpret_cast<uintptr_t>(pos) - 1;
        key = m_entries.at(i).first;
        value = m_entries.at(i).second;
        pos = i + 1 < m_entries.size() ? ToPos(i + 1) : nullptr;
    }

    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }
    auto begin() { return m_entries.begin(); }
    auto end() { return m_entries.end(); }

private:
    static POSITION ToPos(size_t i) { return reinterpret_cast<POSITION>(static_cast<uintptr_t>(i + 1)); }
    std::vector<std::pair<K, V>> m_entries;
    std::unordered_map<K, size_t> m_index;
};

class CMapStringToString : public CMap<CString, CString> {};
class CMapStringToPtr : public CMap<CString, void*> {};
class CMapWordToPtr : public CMap<WORD, void*> {};
