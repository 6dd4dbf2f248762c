/*
 * Fills the translation maps from one DataTestTableList element by walking its children with
 * ForEachChildElement. Group_Item parts go to the item map and Combo_Item parts to the combo text
 * map. Several parts of either kind may appear, and each adds to the same maps; element names
 * match ignoring case.
 */
#include "model/TKVTDataTestGroup_Item.h"

#include "model/XmlChildElements.h"
#include "utillib/XmlReader.h"

namespace {

const CString kLid(u"Lid");
const CString kItem(u"Item");
const CString kDescription(u"Description");

// The text of the element's "Description" child (the last one when there are several);
// empty when it has none.
CString ReadDescriptionChild(CXmlReader& reader) {
    CString strText;
    ForEachChildElement(reader, [&](const CString& strName) {
        if (strName.EqualsNoCase(kDescription)) reader.GetText(strText);
    });
    return strText;
}

}  // namespace

void CTKVTDataTestGroup_Item::Read(CXmlReader& reader) {
    ForEachChildElement(reader, [&](const CString& strName) {
        if (strName.EqualsNoCase(u"Group_Item"))
            ReadGroupPart(reader);
        else if (strName.EqualsNoCase(u"Combo_Item"))
            ReadComboPart(reader);
    });
}

void CTKVTDataTestGroup_Item::ReadGroupPart(CXmlReader& reader) {
    ForEachChildElement(reader, [&](const CString& strName) {
        if (!strName.EqualsNoCase(kItem)) return;
        // A lid listed twice: the later entry replaces the earlier one whole.
        SItem& item = m_mapItems[reader.GetAttribute(kLid)];
        item = SItem();
        item.strName = reader.GetAttribute(u"Name");
        ForEachChildElement(reader, [&](const CString& strChild) {
            if (strChild.EqualsNoCase(kDescription))
                reader.GetText(item.strDescription);
            else if (strChild.EqualsNoCase(u"Test"))
                item.mapTestDescriptions.SetAt(reader.GetAttribute(kLid), ReadDescriptionChild(reader));
        });
    });
}

void CTKVTDataTestGroup_Item::ReadComboPart(CXmlReader& reader) {
    ForEachChildElement(reader, [&](const CString& strName) {
        // A repeated lid keeps only the later text.
        if (strName.EqualsNoCase(kItem)) m_mapComboTexts.SetAt(reader.GetAttribute(kLid), reader.GetAttribute(u"Text"));
    });
}
