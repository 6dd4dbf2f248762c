/*
 * Packs UTF-8 attribute names into keys, and maps each name to its place in a fixed list through a
 * small open-addressed table. The constructor inserts each name by linear probing from its key's
 * hash; IndexOf probes the same way and stops at the first free slot, which is safe because
 * entries are never removed.
 */
#include "utillib/XmlAttributeNames.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

SXmlNameKey SXmlNameKey::Of(const char* pszName) {
    SXmlNameKey key;
    key.length = std::strlen(pszName);
    // Only the first eight bytes are copied and the rest of prefix stays zero: "id" gives length 2
    // and prefix bytes 'i','d',0,0,0,0,0,0.
    std::memcpy(&key.prefix, pszName, std::min<size_t>(key.length, sizeof(key.prefix)));
    return key;
}

bool SXmlNameKey::Same(const SXmlNameKey& key, const char* pszName, const SXmlNameKey& otherKey, const char* pszOther) {
    constexpr size_t kPrefix = sizeof(key.prefix);
    // Equal prefixes and equal lengths already prove the first min(length, 8) bytes equal, so only
    // the bytes after the eighth are compared.
    return key.prefix == otherKey.prefix && key.length == otherKey.length &&
           (key.length <= kPrefix || std::memcmp(pszName + kPrefix, pszOther + kPrefix, key.length - kPrefix) == 0);
}

CXmlAttributeNames::CXmlAttributeNames(std::initializer_list<std::u16string_view> names) {
    if (names.size() > kMaxNames) throw std::length_error("too many attribute names");
    constexpr size_t mask = (size_t{1} << kSlotBits) - 1;
    for (const std::u16string_view name : names) {
        SName entry;
        entry.text = Utf16ToUtf8(name);
        entry.key = SXmlNameKey::Of(entry.text.c_str());
        size_t slot = entry.key.Hash(kSlotBits);
        while (m_slots[slot] != 0) slot = (slot + 1) & mask;
        m_names.push_back(std::move(entry));
        // Storing size() after the push gives index plus one, at most 32, so it fits a byte.
        m_slots[slot] = static_cast<uint8_t>(m_names.size());
    }
}

int CXmlAttributeNames::IndexOf(const char* utf8) const {
    constexpr size_t mask = (size_t{1} << kSlotBits) - 1;
    const SXmlNameKey key = SXmlNameKey::Of(utf8);
    for (size_t slot = key.Hash(kSlotBits); m_slots[slot] != 0; slot = (slot + 1) & mask) {
        const SName& name = m_names[m_slots[slot] - 1u];
        if (SXmlNameKey::Same(key, utf8, name.key, name.text.c_str())) return m_slots[slot] - 1;
    }
    return -1;
}

CString CXmlAttributeValues::GetText(int nIndex) const {
    CString text;
    if (const char* pszValue = Get(nIndex)) text.SetUtf8(pszValue);
    return text;
}
