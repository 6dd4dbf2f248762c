#include "model/LanguageTables.h"

#include "model/XmlChildElements.h"
#include "utillib/XmlReader.h"

namespace {

const CString kLid(u"Lid");

}  // namespace

void CTParameterList::Read(CXmlReader& reader) {
    ForEachChildElement(reader, [&](const CString& strName) {
        if (!strName.EqualsNoCase(u"Parameter")) return;
        SEntry& entry = m_mapEntries[reader.GetAttribute(kLid)];
        entry.strName = reader.GetAttribute(u"Name");
        ForEachChildElement(reader, [&](const CString& strChild) {
            if (strChild.EqualsNoCase(u"Format"))
                entry.arrUnits.emplace_back(reader.GetAttribute(kLid), reader.GetAttribute(u"Unit"));
        });
    });
}

const CString* CTParameterList::SEntry::FindUnit(const CString& strLid) const {
    // A "Lid" listed twice takes its last "Unit", as every other table of the file does.
    for (auto it = arrUnits.rbegin(); it != arrUnits.rend(); ++it)
        if (it->first == strLid) return &it->second;
    return nullptr;
}

void CTDTCList::Read(CXmlReader& reader) {
    ForEachChildElement(reader, [&](const CString& strName) {
        if (!strName.EqualsNoCase(u"Item")) return;
        SEntry& entry = m_mapEntries[reader.GetAttribute(kLid)];
        entry.strName = reader.GetAttribute(u"Name");
        entry.strDescription = reader.GetAttribute(u"Description");
    });
}

void CTTextMap::Read(CXmlReader& reader) {
    ForEachChildElement(reader, [&](const CString& strName) {
        if (strName.EqualsNoCase(m_strChild))
            m_mapTexts.SetAt(reader.GetAttribute(kLid), reader.GetAttribute(m_strTextAttribute));
    });
}
