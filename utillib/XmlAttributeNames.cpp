#include "utillib/XmlAttributeNames.h"

#include <cstring>
#include <stdexcept>
#include <utility>

SXmlNameKey SXmlNameKey::Of(const char* pszName) {
    SXmlNameKey key;
    for (; pszName[key.length]; ++key.length)
        if (key.length < 8) key.prefix |= uint64_t{static_cast<unsigned char>(pszName[key.length])} << (8 * key.length);
    return key;
}

bool SXmlNameKey::Same(const SXmlNameKey& key, const char* pszName, const SXmlNameKey& otherKey, const char* pszOther) {
    return key.prefix == otherKey.prefix && key.length == otherKey.length &&
           (key.length <= 8 || std::memcmp(pszName + 8, pszOther + 8, key.length - 8) == 0);
}

CXmlAttributeNames::CXmlAttributeNames(std::initializer_list<std::u16string_view> names) {
    if (names.size() > kMaxNames) throw std::length_error("too many attribute names");
    for (const std::u16string_view name : names) {
        SName entry;
        entry.text = Utf16ToUtf8(name);
        entry.key = SXmlNameKey::Of(entry.text.c_str());
        m_names.push_back(std::move(entry));
    }
}

int CXmlAttributeNames::IndexOf(const char* utf8) const {
    const SXmlNameKey key = SXmlNameKey::Of(utf8);
    for (size_t i = 0; i < m_names.size(); ++i)
        if (SXmlNameKey::Same(key, utf8, m_names[i].key, m_names[i].text.c_str())) return static_cast<int>(i);
    return -1;
}

CString CXmlAttributeValues::GetText(int nIndex) const {
    CString text;
    if (const char* pszValue = Get(nIndex)) text.SetUtf8(pszValue);
    return text;
}
