// CKVTDataTestItem: one function test or initial-setting test with its test methods
// (CKVTDataTestMethod); methods whose level the internal mode hides are dropped.
#pragma once

#include "model/KVTDataNode.h"
#include "platform/Export.h"
#include "platform/String.h"
#include "platform/Types.h"

class CTKVTDataTestGroup_Item;

class KVTLL_EXPORT CKVTDataTestMethod : public CKVTDataNode {
public:
    static constexpr int METHOD_NOT_AVAILABLE = -1;

    CKVTXmlNode* CreateNode(const char16_t* pszName) const override;
    void ReadAttributes(CXmlReader* pReader) override;
    int OnReadXmlFinish(const char16_t* pszName, CKVTXmlNode* pChild, CXmlReader* pReader) override;

    int m_nMethod = METHOD_NOT_AVAILABLE;   // "Method"
    int m_nStdLevel = 1;                    // "Std"
    CString m_strName;                      // "Name"
    CString m_strDescriptionKey;            // "Lid": its entry in the language file's test table
    CString m_strDescription;               // "Description" child

protected:
    ~CKVTDataTestMethod() override = default;
};

class KVTLL_EXPORT CKVTDataTestItem : public CKVTDataNode {
public:
    static const char16_t* const NAME_ATTRIBUTE;          // "Name"
    static const char16_t* const DESC_ATTRIBUTE;          // "Description"
    static const char16_t* const LID_ATTRIBUTE;           // "Lid"
    static const char16_t* const CONTROL_ATTRIBUTE;       // "ControlType"
    static const char16_t* const CONTROL_COMBO;           // "ComboBox"
    static const char16_t* const CONTROL_EDIT;            // "Edit"
    static const char16_t* const CONTROL_KEY_ATTRIBUTE;   // "ControlKey"
    static const char16_t* const CONT_EXE_ATTRIBUTE;      // "ContinuousExecution"
    static const char16_t* const TEST_NODE_NAME;          // "Test"

    enum { CONTROL_NONE = 0, CONTROL_TYPE_COMBO = 1, CONTROL_TYPE_EDIT = 2 };

    CKVTXmlNode* CreateNode(const char16_t* pszName) const override;
    void ReadAttributes(CXmlReader* pReader) override;
    int OnReadXmlFinish(const char16_t* pszName, CKVTXmlNode* pChild, CXmlReader* pReader) override;
    // Keeps the group (and through it the list) alive while the test page holds this item.
    void OnAttach() override;

    int IsTestMethodAvailable(int nMethod) const { return FindIndex(nMethod) >= 0 ? 1 : 0; }
    int FindIndex(int nMethod) const;
    int GetAvailableTestMethodCount() const;
    CKVTDataTestMethod* GetTestMethod(int nMethod) const;
    CString GetDescription(int nMethod) const;
    // Name and description from the table's entry for the lid; each method takes the
    // description of the entry's test named by the method's description key. Without an
    // entry nothing changes.
    void TranslateText(const CTKVTDataTestGroup_Item& table);
    // The method number the user chose; the protocols' requests use its method.
    void SetCurrentMethod(int nMethod) { m_nCurrentMethod = nMethod; }
    int GetCurrentMethod() const { return m_nCurrentMethod; }

    CString m_strLid;
    CString m_strName;
    CString m_strDescription;
    int m_nControlType = CONTROL_NONE;
    CString m_strControlKey;
    WORD m_wControlSize = 3;
    double m_dEditValue = 0.0;
    CString m_strContinuousExecution;

protected:
    ~CKVTDataTestItem() override;
    virtual CKVTDataTestMethod* CreateTestMethod() const;

private:
    int m_nCurrentMethod = 0;
    bool m_bParentLocked = false;   // only an attached item has locked its group
};
