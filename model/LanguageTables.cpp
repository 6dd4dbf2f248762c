#include "model/LanguageTables.h"

#include "utillib/XmlReader.h"

namespace {

const CString kLid(u"Lid");

// Calls visit(name) for each child element of the element the reader stands on; the
// cursor stands on the child during the call and returns to the element afterwards.
template <typename Visit>
void ForEachChild(CXmlReader& reader, Visit visit) {
    if (!reader.SetFirstChild()) return;
    CString strName;
    do {
        reader.GetNodeName(strName);
        visit(strName);
    } while (reader.Next());
}

}  // namespace

void CTParameterList::Read(CXmlReader& reader) {
    ForEachChild(reader, [&](const CString& strName) {
        if (!strName.EqualsNoCase(u"Parameter")) return;
        SEntry& entry = m_mapEntries[reader.GetAttribute(kLid)];
        entry.strName = reader.GetAttribute(u"Name");
        ForEachChild(reader, [&](const CString& strChild) {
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
    ForEachChild(reader, [&](const CString& strName) {
        if (!strName.EqualsNoCase(u"Item")) return;
        SEntry& entry = m_mapEntries[reader.GetAttribute(kLid)];
        entry.strName = reader.GetAttribute(u"Name");
        entry.strDescription = reader.GetAttribute(u"Description");
    });
}

void CTTextMap::Read(CXmlReader& reader) {
    ForEachChild(reader, [&](const CString& strName) {
        if (strName.EqualsNoCase(m_strChild))
            m_mapTexts.SetAt(reader.GetAttribute(kLid), reader.GetAttribute(m_strTextAttribute));
    });
}
