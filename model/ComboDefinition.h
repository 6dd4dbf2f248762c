// CComboDefinition: the values a combo-box test offers ("Combo" of a data test list).
#pragma once

#include "model/KVTDataNode.h"
#include "platform/Collections.h"
#include "platform/Export.h"
#include "platform/String.h"

class CTKVTDataTestGroup_Item;

class KVTLL_EXPORT CComboDefinition : public CKVTDataNode {
public:
    static const char16_t* const ITEM_NODE_NAME;   // "Item"

    CKVTXmlNode* CreateNode(const char16_t* pszName) const override;
    void ReadAttributes(CXmlReader* pReader) override;
    int OnReadXmlFinish(const char16_t* pszName, CKVTXmlNode* pChild, CXmlReader* pReader) override;
    // Each value takes the table's combo text for its lid; a lid without one keeps its text.
    void TranslateText(const CTKVTDataTestGroup_Item& table);

    CStringArray m_arrTexts;
    CStringArray m_arrLids;
    CString m_strKey;
    CString m_strDataType;

protected:
    ~CComboDefinition() override = default;
};
