#include "model/LanguageTables.h"

#include "model/XmlChildElements.h"
#include "utillib/XmlAttributeNames.h"
#include "utillib/XmlReader.h"

namespace {

// A missing attribute is empty text.
const char* TextOrEmpty(const char* pszText) { return pszText ? pszText : ""; }

// A model element's lid in the document's encoding, to look it up in a table.
template <typename Map>
auto* FindLid(const Map& map, const CString& strLid) {
    return map.Find(strLid.ToUtf8());
}

// UTF-8 text against a model text.
bool SameText(const char* pszUtf8, const CString& strText) {
    const std::u16string_view text = strText.view();
    size_t i = 0;
    for (; i < text.size() && pszUtf8[i] && static_cast<unsigned char>(pszUtf8[i]) < 0x80; ++i)
        if (static_cast<unsigned char>(pszUtf8[i]) != text[i]) return false;
    if (i == text.size() && !pszUtf8[i]) return true;
    // Texts outside ASCII are compared whole.
    return pszUtf8[i] && static_cast<unsigned char>(pszUtf8[i]) >= 0x80 && strText.ToUtf8() == pszUtf8;
}

}  // namespace

void CTParameterList::Read(CXmlReader& reader) {
    enum { LID, NAME };
    static const CXmlAttributeNames kParameterNames{u"Lid", u"Name"};
    enum { FORMAT_LID, UNIT };
    static const CXmlAttributeNames kFormatNames{u"Lid", u"Unit"};
    CXmlAttributeValues values;
    ForEachChildElement(reader, [&](const CString& strName) {
        if (!strName.EqualsNoCase(u"Parameter")) return;
        reader.GetAttributes(kParameterNames, values);
        // A lid listed twice: the later entry replaces the earlier one whole.
        SEntry& entry = m_mapEntries[TextOrEmpty(values.Get(LID))];
        entry = SEntry();
        entry.pszName = TextOrEmpty(values.Get(NAME));
        ForEachChildElement(reader, [&](const CString& strChild) {
            if (!strChild.EqualsNoCase(u"Format")) return;
            reader.GetAttributes(kFormatNames, values);
            m_arrUnits.push_back(SUnit{TextOrEmpty(values.Get(FORMAT_LID)), TextOrEmpty(values.Get(UNIT)), entry.nLastUnit});
            entry.nLastUnit = static_cast<int>(m_arrUnits.size()) - 1;
        });
    });
}

const CTParameterList::SEntry* CTParameterList::Find(const CString& strLid) const { return FindLid(m_mapEntries, strLid); }

const char* CTParameterList::FindUnit(const SEntry& entry, const CString& strLid) const {
    // A format "Lid" listed twice in the entry takes its last "Unit", as every other table
    // of the file does.
    for (int i = entry.nLastUnit; i >= 0; i = m_arrUnits[static_cast<size_t>(i)].nPrevious) {
        const SUnit& unit = m_arrUnits[static_cast<size_t>(i)];
        if (SameText(unit.pszLid, strLid)) return unit.pszUnit;
    }
    return nullptr;
}

void CTDTCList::Read(CXmlReader& reader) {
    enum { LID, NAME, DESCRIPTION };
    static const CXmlAttributeNames kNames{u"Lid", u"Name", u"Description"};
    CXmlAttributeValues values;
    ForEachChildElement(reader, [&](const CString& strName) {
        if (!strName.EqualsNoCase(u"Item")) return;
        reader.GetAttributes(kNames, values);
        m_mapEntries[TextOrEmpty(values.Get(LID))] =
            SEntry{TextOrEmpty(values.Get(NAME)), TextOrEmpty(values.Get(DESCRIPTION))};
    });
}

const CTDTCList::SEntry* CTDTCList::Find(const CString& strLid) const { return FindLid(m_mapEntries, strLid); }

void CTTextMap::Read(CXmlReader& reader) {
    enum { LID, TEXT };
    const CXmlAttributeNames names{u"Lid", m_strTextAttribute.view()};
    CXmlAttributeValues values;
    ForEachChildElement(reader, [&](const CString& strName) {
        if (!strName.EqualsNoCase(m_strChild)) return;
        reader.GetAttributes(names, values);
        m_mapTexts.SetAt(TextOrEmpty(values.Get(LID)), TextOrEmpty(values.Get(TEXT)));
    });
}

const char* CTTextMap::Find(const CString& strLid) const {
    const char* const* ppszText = FindLid(m_mapTexts, strLid);
    return ppszText ? *ppszText : nullptr;
}

namespace {

// The text of a "Description" child of the element the reader stands on; empty without one.
CString DescriptionText(CXmlReader& reader) {
    CString strText;
    ForEachChildElement(reader, [&](const CString& strName) {
        if (strName.EqualsNoCase(u"Description")) reader.GetText(strText);
    });
    return strText;
}

}  // namespace

void CTRewriteParameterList::Read(CXmlReader& reader) {
    ForEachChildElement(reader, [&](const CString& strName) {
        if (!strName.EqualsNoCase(u"Parameter")) return;
        // A lid listed twice: the later entry replaces the earlier one whole.
        SEntry& entry = m_mapEntries[reader.GetAttribute(u"Lid")];
        entry = SEntry();
        entry.strName = reader.GetAttribute(u"Name");
        ForEachChildElement(reader, [&](const CString& strChild) {
            if (strChild.EqualsNoCase(u"Description")) {
                reader.GetText(entry.strDescription);
            } else if (strChild.EqualsNoCase(u"ItemList")) {
                ForEachChildElement(reader, [&](const CString& strItem) {
                    if (!strItem.EqualsNoCase(u"Item")) return;
                    SItem item{reader.GetAttribute(u"Text"), DescriptionText(reader)};
                    entry.mapItems[reader.GetAttribute(u"Lid")] = item;
                });
            }
        });
    });
}
