/*
 * Checks the MFC-style containers: index-based arrays, and maps that look up by key but iterate in
 * insertion order. Overwriting a key keeps its first position, and removing a key closes the gap.
 * The last two tests compare a map against a plain vector of pairs over growing sizes, and check
 * that integer keys differing only in their high byte still stay distinct.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/Collections.h"

namespace {

TEST(Collections, ArrayAddInsertRemove) {
    CStringArray a;
    EXPECT_EQ(a.Add(u"x"), 0);
    EXPECT_EQ(a.Add(u"z"), 1);
    // Inserting at index 1 shifts "z" up to index 2, so the array reads x, y, z.
    a.InsertAt(1, u"y");
    ASSERT_EQ(a.GetSize(), 3);
    EXPECT_EQ(a[1], CString(u"y"));
    a.RemoveAt(0);
    EXPECT_EQ(a.GetAt(0), CString(u"y"));
    EXPECT_THROW(a.GetAt(5), std::out_of_range);
    // Removing 5 items from index 1 reaches past the two that remain, so the whole call throws
    // rather than removing what it can.
    EXPECT_THROW(a.RemoveAt(1, 5), std::out_of_range);
    CByteArray b;
    // SetAtGrow extends the array to index + 1 = 4 items and fills the new slots 0 to 2 with zero.
    b.SetAtGrow(3, 0xAB);
    EXPECT_EQ(b.GetSize(), 4);
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(b[3], 0xAB);
}

TEST(Collections, MapLookupAndOrderedIteration) {
    CMapStringToString m;
    m.SetAt(u"b", u"2");
    m.SetAt(u"a", u"1");
    m.SetAt(u"c", u"3");
    // Resetting "b" replaces its value but keeps the first position, so "b" still iterates before
    // "c".
    m.SetAt(u"b", u"22");
    CString v;
    EXPECT_TRUE(m.Lookup(u"b", v));
    EXPECT_EQ(v, CString(u"22"));
    // Key comparison is case-sensitive, so "B" is not found.
    EXPECT_FALSE(m.Lookup(u"B", v));
    EXPECT_TRUE(m.RemoveKey(u"a"));
    EXPECT_FALSE(m.RemoveKey(u"a"));

    CString keys;
    CString key, value;
    // GetNextAssoc hands back the current pair and moves pos on; pos becomes null after the last
    // pair, which ends the loop.
    for (POSITION pos = m.GetStartPosition(); pos;) {
        m.GetNextAssoc(pos, key, value);
        keys += key + u"=" + value + u";";
    }
    // The order is insertion order minus the removed "a", not key order.
    EXPECT_EQ(keys, CString(u"b=22;c=3;"));
    CMapWordToPtr w;
    EXPECT_EQ(w.GetStartPosition(), nullptr);
    int x = 0;
    w[7] = &x;
    void* p = nullptr;
    EXPECT_TRUE(w.Lookup(7, p));
    EXPECT_EQ(p, &x);
}

// The map against a plain list of (key, value) pairs in insertion order, across the sizes
// where it scans, builds its index and grows it, with removals from the middle.
TEST(Collections, MapMatchesInsertionOrderedReference) {
    for (const int nKeys : {1, 8, 9, 31, 300, 5000}) {
        SCOPED_TRACE(nKeys);
        CMapStringToPtr m;
        std::vector<std::pair<CString, void*>> reference;
        // Multiplying and taking the remainder scrambles the numbers, so insertion order differs
        // from sorted order. Every remainder is below 10007, so "K10007" is never made.
        const auto keyOf = [](int i) { return CString(u"K") + CString(std::to_string(i * 7919 % 10007)); };
        for (int i = 0; i < nKeys; ++i) {
            m.SetAt(keyOf(i), reinterpret_cast<void*>(static_cast<uintptr_t>(i + 1)));
            reference.emplace_back(keyOf(i), reinterpret_cast<void*>(static_cast<uintptr_t>(i + 1)));
        }
        // Overwrites keep the first position; removals shift the later entries down.
        for (int i = 0; i < nKeys; i += 3) {
            m[keyOf(i)] = nullptr;
            // No entry has been erased yet, so index i in the reference still holds keyOf(i).
            reference[static_cast<size_t>(i)].second = nullptr;
        }
        // Erasing from the highest index downward leaves the smaller indices still to be erased
        // pointing at the same keys.
        for (int i = nKeys - 1; i >= 0; i -= 4) {
            EXPECT_TRUE(m.RemoveKey(keyOf(i)));
            EXPECT_FALSE(m.RemoveKey(keyOf(i)));
            reference.erase(reference.begin() + i);
        }
        m.SetAt(u"added last", &m);
        reference.emplace_back(u"added last", &m);

        ASSERT_EQ(m.GetCount(), static_cast<int>(reference.size()));
        size_t n = 0;
        // The range-for yields structured (key, value) pairs in the map's own order, which must
        // match the reference position by position.
        for (const auto& [key, value] : m) {
            EXPECT_EQ(key, reference[n].first);
            EXPECT_EQ(value, reference[n].second);
            ++n;
        }
        for (const auto& [key, value] : reference) {
            const auto* pFound = m.Find(key);
            ASSERT_NE(pFound, nullptr);
            EXPECT_EQ(*pFound, value);
        }
        EXPECT_EQ(m.Find(u"K10007"), nullptr);   // beyond every key made
        m.RemoveAll();
        EXPECT_TRUE(m.IsEmpty());
        // After RemoveAll, a key that was present before is no longer found.
        EXPECT_EQ(m.Find(reference.front().first), nullptr);
    }
}

// Integer keys are their own standard hash: keys that differ only in high bits must still
// spread over the index.
TEST(Collections, MapWordKeysSharingLowBits) {
    CMapWordToPtr m;
    // The keys are 0, 256, ..., 65280: all have a zero low byte, and each must still be a separate
    // entry.
    for (int i = 0; i < 256; ++i) m[static_cast<WORD>(i << 8)] = reinterpret_cast<void*>(static_cast<uintptr_t>(i + 1));
    ASSERT_EQ(m.GetCount(), 256);
    for (int i = 0; i < 256; ++i) {
        void* p = nullptr;
        ASSERT_TRUE(m.Lookup(static_cast<WORD>(i << 8), p));
        EXPECT_EQ(p, reinterpret_cast<void*>(static_cast<uintptr_t>(i + 1)));
    }
    void* p = nullptr;
    // Every stored key is a multiple of 256, so key 1 is absent.
    EXPECT_FALSE(m.Lookup(1, p));
}

}  // namespace
