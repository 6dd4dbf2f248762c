#include "model/ComboDefinition.h"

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
    if (CString(pszName) == ITEM_NODE_NAME) return new CComboValue;
    return nullptr;
}

void CComboDefinition::ReadAttributes(CXmlReader* pReader) {
    m_strKey = pReader->GetAttribute(u"Key");
    m_strDataType = pReader->GetAttribute(u"DataType");
}

int CComboDefinition::OnReadXmlFinish(const char16_t*, CKVTXmlNode* pChild, CXmlReader*) {
    if (const auto* pValue = dynamic_cast<const CComboValue*>(pChild)) {
        m_arrTexts.Add(pValue->m_strText);
        m_arrLids.Add(pValue->m_strLid);
    }
    return CHILD_DISCARD;
}
