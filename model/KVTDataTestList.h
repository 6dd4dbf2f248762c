// CKVTDataTestList: the "DataTestTableList" of function tests and initial settings: test
// groups (CKVTDataTestGroup) as children, combo definitions by key and the command list.
#pragma once

#include "model/KVTDataNode.h"
#include "platform/Collections.h"
#include "platform/Export.h"
#include "platform/String.h"
#include "platform/Types.h"
#include "utillib/ClassRef.h"

class CComboDefinition;
class CKVTCommandList;
class CKVTDataTestItem;
class CTKVTDataTestGroup_Item;

class KVTLL_EXPORT CKVTDataTestGroup : public CKVTDataNode {
public:
    static const char16_t* const ITEM_NODE_NAME;   // "Item"

    CKVTXmlNode* CreateNode(const char16_t* pszName) const override;
    void ReadAttributes(CXmlReader* pReader) override;
    // Keeps the list alive while one of its items is held.
    void OnAttach() override;
    BYTE GetGroup() const { return m_byGroup; }
    void TranslateText(const CTKVTDataTestGroup_Item& table);

protected:
    ~CKVTDataTestGroup() override;
    // The test item class of the protocol.
    virtual CKVTDataTestItem* CreateTestItem() const;

private:
    BYTE m_byGroup = 0;
    bool m_bParentLocked = false;   // only an attached group has locked its list
};

class KVTLL_EXPORT CKVTDataTestList : public CKVTDataNode {
public:
    static const char16_t* const GROUP_NODE_NAME;     // "Group"
    static const char16_t* const COMBO_NODE_NAME;     // "Combo"
    static const char16_t* const COMMAND_NODE_NAME;   // "Command"

    CKVTDataTestList();

    CKVTXmlNode* CreateNode(const char16_t* pszName) const override;
    int OnReadXmlFinish(const char16_t* pszName, CKVTXmlNode* pChild, CXmlReader* pReader) override;
    // Also drops the combos and the command list.
    void RemoveAllChild() override;

    CComboDefinition* GetCombo(const CString& strKey) const;
    const CMapStringToPtr& GetCombos() const { return m_mapCombos; }
    CKVTCommandList* GetCommandList() const { return m_pCommandList.Get(); }
    // Number of test items over all groups.
    int GetItemCount() const;
    // The combos first, then every group with its items.
    void TranslateText(const CTKVTDataTestGroup_Item& table);

protected:
    // A list deleted without its last release (a discarded child) still drops them.
    ~CKVTDataTestList() override;
    virtual CKVTCommandList* CreateCommandList() const;

private:
    void ReleaseCombosAndCommands();

    CMapStringToPtr m_mapCombos;                // "Key" -> CComboDefinition*, one reference each
    CClassRef<CKVTCommandList> m_pCommandList;
};
