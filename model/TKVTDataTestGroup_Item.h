// CTKVTDataTestGroup_Item: the translations of one "DataTestTableList" of the language
// file's "FunctionTest" section. Its "Group_Item" part holds the test items (name,
// description and the descriptions of their tests), its "Combo_Item" part the texts of
// the combo values; everything is keyed by "Lid". Built while the section is applied and
// dropped afterwards.
#pragma once

#include "platform/Collections.h"
#include "platform/Export.h"
#include "platform/String.h"

class CXmlReader;

class KVTLL_EXPORT CTKVTDataTestGroup_Item {
public:
    struct SItem {
        CString strName;
        CString strDescription;
        CMapStringToString mapTestDescriptions;   // test "Lid" -> description
    };

    // Reads the "DataTestTableList" element the reader stands on; the cursor returns to it.
    // Element names inside are compared ignoring case.
    void Read(CXmlReader& reader);

    const SItem* FindItem(const CString& strLid) const { return m_mapItems.Find(strLid); }
    const CString* FindComboText(const CString& strLid) const { return m_mapComboTexts.Find(strLid); }
    int GetItemCount() const { return m_mapItems.GetCount(); }
    int GetComboTextCount() const { return m_mapComboTexts.GetCount(); }

private:
    void ReadGroupPart(CXmlReader& reader);
    void ReadComboPart(CXmlReader& reader);

    CMap<CString, SItem> m_mapItems;
    CMapStringToString m_mapComboTexts;
};
