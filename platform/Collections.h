// Array and map collections with the framework's interface.
//
// Arrays are dynamic arrays indexed by int; out-of-range access throws std::out_of_range
// (a programming error, never a data error). Maps keep their entries in insertion order,
// so iterating with GetStartPosition/GetNextAssoc is deterministic.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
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
//
// Each entry is held once, in insertion order; the hashed index holds only entry positions
// (open addressing with each key's hash beside it, so growing never hashes a key again).
// A map small enough for a linear scan has no index at all: most maps of a model hold a
// unit or two, and tens of thousands of them are built per model load.
template <typename K, typename V>
class CMap {
public:
    CMap() = default;
    virtual ~CMap() = default;
    CMap(const CMap&) = default;
    CMap& operator=(const CMap&) = default;
    CMap(CMap&&) noexcept = default;
    CMap& operator=(CMap&&) noexcept = default;

    int GetCount() const { return static_cast<int>(m_entries.size()); }
    int GetSize() const { return GetCount(); }
    bool IsEmpty() const { return m_entries.empty(); }

    void SetAt(const K& key, const V& value) { (*this)[key] = value; }
    V& operator[](const K& key) {
        const uint32_t hash = m_slots.empty() && m_entries.size() < kLinearLimit ? 0 : Hash(key);
        const size_t i = IndexOf(key, hash);
        if (i != kNone) return m_entries[i].second;
        m_entries.emplace_back(key, V{});
        AddToIndex(hash);
        return m_entries.back().second;
    }
    bool Lookup(const K& key, V& value) const {
        const V* pFound = Find(key);
        if (!pFound) return false;
        value = *pFound;
        return true;
    }
    const V* Find(const K& key) const {
        const size_t i = IndexOf(key, m_slots.empty() ? 0 : Hash(key));
        return i == kNone ? nullptr : &m_entries[i].second;
    }
    bool RemoveKey(const K& key) {
        const size_t pos = IndexOf(key, m_slots.empty() ? 0 : Hash(key));
        if (pos == kNone) return false;
        m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(pos));
        if (!m_slots.empty()) Reindex(m_slots.size(), pos);
        return true;
    }
    void RemoveAll() {
        m_entries.clear();
        m_slots.clear();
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
    static constexpr size_t kNone = static_cast<size_t>(-1);
    static constexpr size_t kLinearLimit = 8;
    static constexpr size_t kFirstIndexSize = 32;   // a power of two above 2 * kLinearLimit
    struct Slot {
        uint32_t entry;   // entry index plus one; 0 for a free slot
        uint32_t hash;
    };

    static POSITION ToPos(size_t i) { return reinterpret_cast<POSITION>(static_cast<uintptr_t>(i + 1)); }
    // Spreads the standard hash over all bits: the hash of an integer key is the key
    // itself, and the index uses its low bits.
    static uint32_t Hash(const K& key) {
        return static_cast<uint32_t>((static_cast<uint64_t>(std::hash<K>()(key)) * 0x9E3779B97F4A7C15ull) >> 32);
    }

    size_t IndexOf(const K& key, uint32_t hash) const {
        if (m_slots.empty()) {
            for (size_t i = 0; i < m_entries.size(); ++i)
                if (m_entries[i].first == key) return i;
            return kNone;
        }
        const size_t mask = m_slots.size() - 1;
        for (size_t s = hash & mask;; s = (s + 1) & mask) {
            const Slot& slot = m_slots[s];
            if (slot.entry == 0) return kNone;
            if (slot.hash == hash && m_entries[slot.entry - 1].first == key) return slot.entry - 1;
        }
    }
    void Place(size_t entry, uint32_t hash) {
        const size_t mask = m_slots.size() - 1;
        size_t s = hash & mask;
        while (m_slots[s].entry != 0) s = (s + 1) & mask;
        m_slots[s] = Slot{static_cast<uint32_t>(entry + 1), hash};
    }
    // Indexes the entry just appended; hash is its key's when an index exists or is due.
    void AddToIndex(uint32_t hash) {
        const size_t count = m_entries.size();
        if (count >= UINT32_MAX) {
            m_entries.pop_back();
            throw std::length_error("CMap: too many entries");
        }
        if (m_slots.empty()) {
            if (count <= kLinearLimit) return;
            m_slots.assign(kFirstIndexSize, Slot{0, 0});
            for (size_t i = 0; i + 1 < count; ++i) Place(i, Hash(m_entries[i].first));
        } else if (count * 2 > m_slots.size()) {
            Reindex(m_slots.size() * 2, kNone);
        }
        Place(count - 1, hash);
    }
    // Rebuilds the index at the given size from the stored hashes, leaving out the entry
    // that was at position removed (kNone: none) and moving the later ones down.
    void Reindex(size_t size, size_t removed) {
        std::vector<Slot> old(size, Slot{0, 0});
        old.swap(m_slots);
        for (const Slot& slot : old) {
            if (slot.entry == 0 || slot.entry - 1 == removed) continue;
            Place(removed != kNone && slot.entry - 1 > removed ? slot.entry - 2 : slot.entry - 1, slot.hash);
        }
    }

    std::vector<std::pair<K, V>> m_entries;
    std::vector<Slot> m_slots;   // a power of two in size, at most half full; empty: scan
};

class CMapStringToString : public CMap<CString, CString> {};
class CMapStringToPtr : public CMap<CString, void*> {};
class CMapWordToPtr : public CMap<WORD, void*> {};
