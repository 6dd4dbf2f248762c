// CKVTDataGroup: one table of a data list; its items are kept only when the internal
// mode shows their level.
#pragma once

#include "model/KVTDataNode.h"
#include "platform/Export.h"
#include "platform/String.h"

class CTTextMap;

class KVTLL_EXPORT CKVTDataGroup : public CKVTDataNode {
public:
    static const char16_t* const ITEM_NODE_NAME;   // "Item"

    CKVTXmlNode* CreateNode(const char16_t* pszName) const override;
    void ReadAttributes(CXmlReader* pReader) override;
    int OnReadXmlFinish(const char16_t* pszName, CKVTXmlNode* pChild, CXmlReader* pReader) override;
    void OnAttach() override;
    // Takes the table's name for its lid when that name is not empty.
    void TranslateText(const CTTextMap& table);

    const CString& GetLid() const { return m_strLid; }
    const CString& GetName() const { return m_strName; }

protected:
    ~CKVTDataGroup() override;

private:
    CString m_strLid;
    CString m_strName;
};
