// CHistoryList: a history section ("HistoryList" and "DriveRecorder"): the parameters of a
// history record and the history groups. CHistoryGroup is one group.
#pragma once

#include "model/KVTDataNode.h"
#include "platform/Export.h"
#include "platform/String.h"
#include "platform/Types.h"
#include "utillib/ClassRef.h"

class CParameterList;

class KVTLL_EXPORT CHistoryGroup : public CKVTDataNode {
public:
    static const char16_t* const ITEM_NODE_NAME;   // "Item"

    CKVTXmlNode* CreateNode(const char16_t* pszName) const override;
    void ReadAttributes(CXmlReader* pReader) override;

    int GetTimeStamp() const { return m_nTimeStamp; }
    int GetParameterItemFields() const { return m_nParameterItemFields; }
    int GetDataNumberCount() const { return m_nDataNumberCount; }
    BYTE GetHistoryPointerExists() const { return m_byHistoryPointerExists; }

protected:
    ~CHistoryGroup() override = default;

private:
    int m_nTimeStamp = -1;
    int m_nParameterItemFields = 16;
    int m_nDataNumberCount = 0;
    BYTE m_byHistoryPointerExists = 1;
};

class KVTLL_EXPORT CHistoryList : public CKVTDataNode {
public:
    static const char16_t* const PARAMETERLIST_NODE_NAME;    // "ParameterList"
    static const char16_t* const HISTORYGROUP_NODE_NAME;     // "HistoryGroup"
    static const char16_t* const HISTORYPOINTER_NODE_NAME;   // "HistoryPointer"

    CHistoryList();

    CKVTXmlNode* CreateNode(const char16_t* pszName) const override;
    void ReadAttributes(CXmlReader* pReader) override;
    // The parameter list is held apart from the children; history groups are children, and
    // the first one is also kept as the list's history group.
    void AddNode(CKVTXmlNode* pChild) override;
    void RemoveAllChild() override;

    int GetCount() const { return m_nCount; }
    CParameterList* GetParameterList() const { return m_pParameterList.Get(); }
    CHistoryGroup* GetHistoryGroup() const { return m_pHistoryGroup.Get(); }
    const CString& GetTimeStampUnit() const { return m_strTimeStampUnit; }
    int GetGroupCount() const;

protected:
    ~CHistoryList() override;

private:
    int m_nCount = 0;
    CClassRef<CParameterList> m_pParameterList;
    CClassRef<CHistoryGroup> m_pHistoryGroup;
    CString m_strTimeStampUnit;
};
