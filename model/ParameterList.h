// CParameterList: the parameter definitions of a model section ("General" /
// "ParameterList", and the own parameter lists of the history lists), by key.
#pragma once

#include "model/KVTDataNode.h"
#include "platform/Collections.h"
#include "platform/Export.h"
#include "platform/String.h"
#include "platform/Types.h"

class CParameterItem;
class CTParameterList;

class KVTLL_EXPORT CParameterList : public CKVTDataNode {
public:
    static const char16_t* const PARAMETER_NODE_NAME;   // "Parameter"

    CKVTXmlNode* CreateNode(const char16_t* pszName) const override;
    void ReadAttributes(CXmlReader* pReader) override;
    int OnReadXmlFinish(const char16_t* pszName, CKVTXmlNode* pChild, CXmlReader* pReader) override;

    // The item of a key, or null.
    CParameterItem* FindItem(const CString& strKey) const;
    // The key of an effective key, or empty text.
    CString FindKey(const CString& strEffectiveKey) const;
    int GetItemCount() const { return m_mapItems.GetCount(); }
    const CMapStringToPtr& GetItems() const { return m_mapItems; }
    BYTE GetGroup() const { return m_byGroup; }
    int GetModeFilter() const { return m_nModeFilter; }
    void TranslateText(const CTParameterList& table);

protected:
    ~CParameterList() override = default;
    // The item class of the protocol.
    virtual CParameterItem* CreateParameterItem() const;

private:
    BYTE m_byGroup = 0;
    CMapStringToPtr m_mapItems;           // key -> CParameterItem*, children of this list
    CMapStringToString m_mapKeys;         // effective key -> key
    int m_nModeFilter = 0;
};
