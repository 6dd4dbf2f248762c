// CKVTDataList: a list of data groups whose items point to parameter definitions (the
// live data list, the simple diagnosis list and the initial setting data list).
#pragma once

#include "model/KVTDataNode.h"
#include "model/ParameterList.h"
#include "platform/Collections.h"
#include "platform/Export.h"
#include "platform/String.h"
#include "utillib/ClassRef.h"

class CTTextMap;

class KVTLL_EXPORT CKVTDataList : public CKVTDataNode {
public:
    static const char16_t* const TABLE_NODE_NAME;   // "Table"

    CKVTXmlNode* CreateNode(const char16_t* pszName) const override;
    void ReadAttributes(CXmlReader* pReader) override;
    // Fills arrItems with the list's items; the protocol classes provide it.
    virtual void ReadDataList(CPtrArray& arrItems);

    // Where the items find their parameter definitions; set before reading. The list is
    // held, so a later section that replaces it in the model leaves it to this one.
    void SetParameterList(CParameterList* pList) { m_parameterList.Reset(pList); }
    CParameterList* GetParameterList() const { return m_parameterList.Get(); }
    const CString& GetPriorParamKey1() const { return m_strPriorParamKey1; }
    const CString& GetPriorParamKey2() const { return m_strPriorParamKey2; }
    void TranslateText(const CTTextMap& table);

protected:
    ~CKVTDataList() override = default;
    // Appends every item of every group, in order (what the protocol lists read).
    void CollectItems(CPtrArray& arrItems) const;

private:
    CClassRef<CParameterList> m_parameterList;
    CString m_strPriorParamKey1;
    CString m_strPriorParamKey2;
};
