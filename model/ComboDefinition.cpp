/*
 * Reads one combo definition from XML: its own Key and DataType attributes, then each "Item" child
 * as a short-lived value whose Text and Lid are appended to two parallel arrays. The arrays stay
 * index-aligned, so entry i of the texts belongs to entry i of the lids. TranslateText later swaps
 * texts through the table by lid.
 */
#include "model/ComboDefinition.h"

#include <string_view>

#include "model/TKVTDataTestGroup_Item.h"
#include "utillib/XmlReader.h"

const char16_t* const CComboDefinition::ITEM_NODE_NAME = u"Item";

namespace {

class CComboValue : public CKVTDataNode {
public:
    void ReadAttributes(CXmlReader* pReader) override {
        m_strText = pReader->GetAttribute(u"Text");
        m_strLid = pReader->GetAttribute(u"Lid");
    }
    CString m_strText;
    CString m_strLid;
};

}  // namespace

CKVTXmlNode* CComboDefinition::CreateNode(const char16_t* pszName) const {
    // Only "Item" children get a node here; any other name gets none.
    if (std::u16string_view(pszName) == ITEM_NODE_NAME) return new CComboValue;
    return nullptr;
}

void CComboDefinition::ReadAttributes(CXmlReader* pReader) {
    m_strKey = pReader->GetAttribute(u"Key");
    m_strDataType = pReader->GetAttribute(u"DataType");
}

int CComboDefinition::OnReadXmlFinish(const char16_t*, CKVTXmlNode* pChild, CXmlReader*) {
    // Text and lid are copied out before CHILD_DISCARD is returned, so the definition keeps only
    // the strings.
    if (const auto* pValue = dynamic_cast<const CComboValue*>(pChild)) {
        m_arrTexts.Add(pValue->m_strText);
        m_arrLids.Add(pValue->m_strLid);
    }
    return CHILD_DISCARD;
}

void CComboDefinition::TranslateText(const CTKVTDataTestGroup_Item& table) {
    // Bounded by both arrays, so a pair whose sizes differ is never indexed past either one.
    for (int i = 0; i < m_arrLids.GetSize() && i < m_arrTexts.GetSize(); ++i)
        if (const CString* pText = table.FindComboText(m_arrLids[i])) m_arrTexts[i] = *pText;
}
