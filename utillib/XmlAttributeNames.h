// The attribute names a reader takes from every element of one kind, prepared once, and
// what one element holds of them.
//
// A model definition has tens of thousands of elements, each asked for a dozen names,
// most of them absent. CXmlReader::GetAttributes takes an element's attributes in one
// pass over them, each matched against the prepared names, instead of one search per
// name.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "platform/String.h"

// A name told apart by its length and first eight bytes packed into one word; the rest
// is compared only when both agree.
struct SXmlNameKey {
    uint64_t prefix = 0;
    size_t length = 0;

    static SXmlNameKey Of(const char* pszName);
    // A few well-mixed bits of the key, for a table of 2^nBits slots.
    size_t Hash(int nBits) const {
        return static_cast<size_t>(((prefix ^ length) * 0x9E3779B97F4A7C15ull) >> (64 - nBits));
    }
    // Whether the names (UTF-8) with these keys are the same.
    static bool Same(const SXmlNameKey& key, const char* pszName, const SXmlNameKey& otherKey, const char* pszOther);
};

class CXmlAttributeNames {
public:
    static constexpr int kMaxNames = 32;

    // At most kMaxNames; the index of each name is its place in the list.
    CXmlAttributeNames(std::initializer_list<std::u16string_view> names);

    int GetCount() const { return static_cast<int>(m_names.size()); }
    // The index of a name (UTF-8, as the document holds it), or -1.
    int IndexOf(const char* utf8) const;

private:
    struct SName {
        SXmlNameKey key;
        std::string text;
    };
    // Names are found through an open-addressed table at most half full, each slot
    // holding a name's index plus one (0: free).
    static constexpr int kSlotBits = 6;
    static_assert((1 << kSlotBits) >= 2 * kMaxNames);
    std::vector<SName> m_names;
    std::array<uint8_t, size_t{1} << kSlotBits> m_slots{};
};

class CXmlAttributeValues {
public:
    // The value of the name at that index as the document holds it (UTF-8), or null when
    // the element lacks it. Valid until the reader moves.
    const char* Get(int nIndex) const { return m_values[static_cast<size_t>(nIndex)]; }
    bool Has(int nIndex) const { return Get(nIndex) != nullptr; }
    // The value as text; empty when the element lacks it.
    CString GetText(int nIndex) const;

private:
    friend class CXmlReader;
    std::array<const char*, CXmlAttributeNames::kMaxNames> m_values{};
};
