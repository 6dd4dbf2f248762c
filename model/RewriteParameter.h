// The entries of the rewrite-mode and maintenance-schedule sections: one setting a dealer
// may change, either in the ECU's memory (CRewriteParameter, read from a "Parameter"
// element) or in the machine settings store (CAppRewriteParameter, the dealer's name and
// number, made by the rewrite page).
//
//   <Parameter Name="Idle speed" Lid="RW_IDLE" ControlType="Combo" ParamKey="LF_IDLE">
//     <Description>Idle speed after warm-up</Description>
//     <ItemList>
//       <Item Lid="RW_IDLE_LOW" Text="1100 rpm" Code="6E"><Description>..</Description></Item>
//     </ItemList>
//     <Command DID="43"/>      write addresses, hexadecimal bytes separated by ","
//   </Parameter>
//
// The entry's value lives in the model's parameter item named by "ParamKey"; the k-th
// write address takes the value's k-th byte, least significant first.
#pragma once

#include "model/KVTDataNode.h"
#include "platform/Collections.h"
#include "platform/Export.h"
#include "platform/RegistryKey.h"
#include "platform/String.h"
#include "platform/Types.h"

class CParameterItem;
class CTRewriteParameterList;

// One choice of a "Combo" entry: its text and the code byte written for it.
class KVTLL_EXPORT CRewriteItem : public CKVTDataNode {
public:
    // nIndex: the choice's place in its list, its code unless the model gives one.
    explicit CRewriteItem(int nIndex = 0) : m_nCode(nIndex) {}
    bool ReadChildInPlace(const CString& strName, CXmlReader* pReader) override;
    void ReadAttributes(CXmlReader* pReader) override;

    CString m_strLid;
    CString m_strText;
    CString m_strDescription;
    int m_nCode;   // "Code", a hexadecimal byte; without one, the choice's index

protected:
    ~CRewriteItem() override = default;
};

// "ItemList": the choices of a "Combo" entry, in model order.
class KVTLL_EXPORT CRewriteItemList : public CKVTDataNode {
public:
    static const char16_t* const ITEM_NODE_NAME;   // "Item"

    CKVTXmlNode* CreateNode(const char16_t* pszName) const override;

    int GetItemCount() const { return GetChildCount(); }
    CRewriteItem* GetItem(int nIndex) const;
    // The choice whose code is nCode, or null.
    CRewriteItem* FindCode(int nCode) const;
    // The choice whose text is strText, or null.
    CRewriteItem* FindText(const CString& strText) const;

protected:
    ~CRewriteItemList() override = default;
};

// "Command": the write addresses.
class KVTLL_EXPORT CRewriteCommand : public CKVTDataNode {
public:
    void ReadAttributes(CXmlReader* pReader) override;

    // The addresses in order; an address text that is not a byte in hexadecimal leaves
    // the list empty, so the entry cannot be written.
    const CByteArray& GetAddresses() const { return m_arrAddresses; }

protected:
    ~CRewriteCommand() override = default;

private:
    CByteArray m_arrAddresses;
};

class KVTLL_EXPORT CRewriteParameter : public CKVTDataNode {
public:
    static const char16_t* const ITEM_LIST_NODE_NAME;     // "ItemList"
    static const char16_t* const COMMAND_NODE_NAME;       // "Command"
    static const char16_t* const DESCRIPTION_NODE_NAME;   // "Description"

    // Control types ("ControlType"); registry entries have CONTROL_REGISTRY.
    enum { CONTROL_NONE = 0, CONTROL_COMBO = 1, CONTROL_EDIT = 2, CONTROL_REGISTRY = 3, CONTROL_CALENDER = 4 };
    // Where the value is kept.
    enum { KIND_ECU = 0, KIND_REGISTRY = 1 };

    CKVTXmlNode* CreateNode(const char16_t* pszName) const override;
    bool ReadChildInPlace(const CString& strName, CXmlReader* pReader) override;
    void ReadAttributes(CXmlReader* pReader) override;
    int OnReadXmlFinish(const char16_t* pszName, CKVTXmlNode* pChild, CXmlReader* pReader) override;

    // The entry takes the table's name and description for its lid, and its choices theirs,
    // each only when the table's text is not empty.
    void TranslateText(const CTRewriteParameterList& table);

    int GetControlType() const { return m_nControlType; }
    int GetKind() const { return m_nKind; }
    CRewriteItemList* GetItemList() const { return m_pItemList; }
    CRewriteCommand* GetCommand() const { return m_pCommand; }
    // The model's parameter item named by ParamKey, looked up in the model's parameter list
    // (which may come after this section in the file); null when there is none.
    CParameterItem* GetParameterItem() const;

    CString m_strName;
    CString m_strParamKey;
    CString m_strLid;
    CString m_strDescription;
    int m_nStd = 1;
    CString m_strFormula;   // converts an entered number into the device value

protected:
    ~CRewriteParameter() override = default;

    int m_nControlType = CONTROL_NONE;
    int m_nKind = KIND_ECU;

private:
    CRewriteItemList* m_pItemList = nullptr;   // a child (the child list holds the reference)
    CRewriteCommand* m_pCommand = nullptr;     // a child
};

// A dealer entry kept as a text value in the settings store.
class KVTLL_EXPORT CAppRewriteParameter : public CRewriteParameter {
public:
    CAppRewriteParameter(const CString& strName, const CString& strDescription, HKEY hRoot,
                         const CString& strSubKey, const CString& strValueName);

    HKEY GetRoot() const { return m_hRoot; }
    const CString& GetSubKey() const { return m_strSubKey; }
    const CString& GetValueName() const { return m_strValueName; }

protected:
    ~CAppRewriteParameter() override = default;

private:
    HKEY m_hRoot;
    CString m_strSubKey;
    CString m_strValueName;
};

class KVTLL_EXPORT CAppMaintenanceScheduleParameter : public CAppRewriteParameter {
public:
    using CAppRewriteParameter::CAppRewriteParameter;

protected:
    ~CAppMaintenanceScheduleParameter() override = default;
};
