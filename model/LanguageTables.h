// Translation tables of the language file: each section of a language file is read into
// one of these, applied to its model section and dropped. Entries are keyed by the "Lid"
// that the model's elements carry; element names inside a section are compared ignoring
// case, a missing attribute reads as empty text.
//
// Texts stay as the language document holds them (UTF-8, pointing into the reader's
// document), so a table is used only while the reader that filled it is open on the same
// document. Nothing is converted that no model element asks for: a language file holds
// tens of thousands of texts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/Collections.h"
#include "platform/String.h"

class CXmlReader;

// "General_ParameterList", "HistoryList_ParameterList", "DriveRecorder_ParameterList".
class CTParameterList {
public:
    struct SEntry {
        const char* pszName = "";
        int nLastUnit = -1;   // the entry's last format in the table's unit list, or -1
    };
    // Reads the section the reader stands on; the cursor returns to it.
    void Read(CXmlReader& reader);
    const SEntry* Find(const CString& strLid) const;
    // The translated unit of a format "Lid" of the entry (the last one listed), or null.
    const char* FindUnit(const SEntry& entry, const CString& strLid) const;
    int GetCount() const { return m_mapEntries.GetCount(); }

private:
    // Formats of all entries; each links to the one listed before it for the same entry,
    // so an entry's formats are walked from its last one without a list of its own.
    struct SUnit {
        const char* pszLid;
        const char* pszUnit;
        int nPrevious;
    };
    CMap<std::string_view, SEntry> m_mapEntries;
    std::vector<SUnit> m_arrUnits;
};

// "DTCList_Group".
class CTDTCList {
public:
    struct SEntry {
        const char* pszName = "";
        const char* pszDescription = "";
    };
    void Read(CXmlReader& reader);
    const SEntry* Find(const CString& strLid) const;

private:
    CMap<std::string_view, SEntry> m_mapEntries;
};

// A plain "Lid" -> text map: "DataTypeList_DisplayValue" (children "DisplayValue", text
// in "Value") and "DataList", "SimpleDiagnosis", "InitialSettings" (children "Table",
// text in "Name").
class CTTextMap {
public:
    CTTextMap(const char16_t* pszChild, const char16_t* pszTextAttribute)
        : m_strChild(pszChild), m_strTextAttribute(pszTextAttribute) {}
    void Read(CXmlReader& reader);
    // The text of the lid (empty when the element has none), or null for a lid not listed.
    const char* Find(const CString& strLid) const;

private:
    CString m_strChild;
    CString m_strTextAttribute;
    CMap<std::string_view, const char*> m_mapTexts;
};

// "RewriteMode_ParameterList" and "MaintananceScheduleList_ParameterList": children
// "Parameter" ("Lid", "Name", a "Description" child) with one "ItemList" child whose
// "Item"s ("Lid", "Text", a "Description" child) translate the parameter's choices. The
// sections are short, so their texts are kept as text.
class CTRewriteParameterList {
public:
    struct SItem {
        CString strText;
        CString strDescription;
    };
    struct SEntry {
        CString strName;
        CString strDescription;
        CMap<CString, SItem> mapItems;   // item "Lid" -> texts
    };
    // Reads the section the reader stands on; the cursor returns to it.
    void Read(CXmlReader& reader);
    const SEntry* Find(const CString& strLid) const { return m_mapEntries.Find(strLid); }

private:
    CMap<CString, SEntry> m_mapEntries;
};
