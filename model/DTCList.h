// CDTCList: one "DTCList" section, a list of DTC groups ("DTCGroup") whose children are
// the DTC items. CDTCGroup is such a group.
#pragma once

#include "model/KVTDataNode.h"
#include "platform/Export.h"
#include "platform/String.h"

class CDTCItem;
class CTDTCList;

class KVTLL_EXPORT CDTCGroup : public CKVTDataNode {
public:
    // Item elements: "Item" on the serial line protocol, "DTCItem" on the others.
    static const char16_t* const ITEM_NODE_NAME;       // "Item"
    static const char16_t* const DTC_ITEM_NODE_NAME;   // "DTCItem"

    CKVTXmlNode* CreateNode(const char16_t* pszName) const override;
    void OnAttach() override;
    void TranslateText(const CTDTCList& table);

protected:
    ~CDTCGroup() override;
};

class KVTLL_EXPORT CDTCList : public CKVTDataNode {
public:
    static const char16_t* const DTC_GROUP_NODE_NAME;   // "DTCGroup"

    explicit CDTCList(const CString& strType = CString()) : m_strType(strType) {}

    CKVTXmlNode* CreateNode(const char16_t* pszName) const override;
    // The "Type" of the section ("Persistent", "Volatile", ...).
    const CString& GetType() const { return m_strType; }
    // Number of DTC items over all groups.
    int GetItemCount() const;
    void TranslateText(const CTDTCList& table);

protected:
    ~CDTCList() override = default;

private:
    CString m_strType;
};
