// Translation tables of the language file: each section of a language file is read into
// one of these, applied to its model section and dropped. Entries are keyed by the "Lid"
// that the model's elements carry; element names inside a section are compared ignoring
// case, a missing attribute reads as empty text.
#pragma once

#include <utility>
#include <vector>

#include "platform/Collections.h"
#include "platform/String.h"

class CXmlReader;

// "General_ParameterList", "HistoryList_ParameterList", "DriveRecorder_ParameterList".
class CTParameterList {
public:
    struct SEntry {
        CString strName;
        // Format "Lid" and translated "Unit"; a parameter has a few formats at most.
        std::vector<std::pair<CString, CString>> arrUnits;
        // The translated unit of a format "Lid" (the last one listed), or null.
        const CString* FindUnit(const CString& strLid) const;
    };
    // Reads the section the reader stands on; the cursor returns to it.
    void Read(CXmlReader& reader);
    const SEntry* Find(const CString& strLid) const { return m_mapEntries.Find(strLid); }
    int GetCount() const { return m_mapEntries.GetCount(); }

private:
    CMap<CString, SEntry> m_mapEntries;
};

// "DTCList_Group".
class CTDTCList {
public:
    struct SEntry {
        CString strName;
        CString strDescription;
    };
    void Read(CXmlReader& reader);
    const SEntry* Find(const CString& strLid) const { return m_mapEntries.Find(strLid); }

private:
    CMap<CString, SEntry> m_mapEntries;
};

// A plain "Lid" -> text map: "DataTypeList_DisplayValue" (children "DisplayValue", text
// in "Value") and "DataList", "SimpleDiagnosis", "InitialSettings" (children "Table",
// text in "Name").
class CTTextMap {
public:
    CTTextMap(const char16_t* pszChild, const char16_t* pszTextAttribute)
        : m_strChild(pszChild), m_strTextAttribute(pszTextAttribute) {}
    void Read(CXmlReader& reader);
    const CString* Find(const CString& strLid) const { return m_mapTexts.Find(strLid); }

private:
    CString m_strChild;
    CString m_strTextAttribute;
    CMapStringToString m_mapTexts;
};
