// The history list and the drive-recorder list of length-framed models. Each history
// group ("HistoryGroup") is one record: its items name a record value by the PPID asked
// with the list's command code ("CC") and by the key of the list's own parameter, whose
// byte entries decode it. The history list also carries the command of the history DTC
// ("HistoryDTC") and the clear commands ("ClearCommandList" of "CommandItem"s, each a
// request with one bit set).
#pragma once

#include "model/HistoryList.h"
#include "platform/Collections.h"
#include "platform/String.h"
#include "platform/Types.h"
#include "utillib/ClassRef.h"

class CParameterItem;
class CFramedValue;

// An "Item" of a history group.
class CFramedHistoryGroupItem : public CKVTDataNode {
public:
    CFramedHistoryGroupItem();
    void ReadAttributes(CXmlReader* pReader) override;
    BYTE GetPpid() const { return m_byPpid; }
    // The parameter its key names in the list's parameter list; null when none.
    CParameterItem* GetParameterItem() const { return m_pParameterItem.Get(); }
    // Its length-framed part (never null for a kept item).
    const CFramedValue* GetValue() const;

protected:
    ~CFramedHistoryGroupItem() override;

private:
    BYTE m_byPpid = 0;                                  // "PPID"
    CClassRef<CParameterItem> m_pParameterItem;   // a length-framed item
};

class CFramedHistoryGroup : public CHistoryGroup {
public:
    CKVTXmlNode* CreateNode(const char16_t* pszName) const override;
    // Items whose key the list's parameter list lacks are discarded.
    int OnReadXmlFinish(const char16_t* pszName, CKVTXmlNode* pChild, CXmlReader* pReader) override;
    const CFramedHistoryGroupItem* GetItem(int nIndex) const;

protected:
    ~CFramedHistoryGroup() override = default;
};

// "HistoryDTC": the request of the single history DTC.
class CFramedHistoryDTC : public CKVTDataNode {
public:
    void ReadAttributes(CXmlReader* pReader) override;
    BYTE m_byCommandCode = 0;   // "CC"
    BYTE m_bySS = 0;            // "SS"

protected:
    ~CFramedHistoryDTC() override = default;
};

// A "CommandItem": 70 05 <CC of its list> <bit CTBit set> checksum.
class CFramedCommandItem : public CKVTDataNode {
public:
    void ReadAttributes(CXmlReader* pReader) override;
    // 5; 0 outside a command list or with a bit number outside 0..7.
    int FormatCommand(CByteArray& command) override;
    int m_nBit = 0;   // "CTBit"

protected:
    ~CFramedCommandItem() override = default;
};

class CFramedClearCommandList : public CKVTDataNode {
public:
    static const char16_t* const COMMAND_ITEM_NODE_NAME;   // "CommandItem"
    CKVTXmlNode* CreateNode(const char16_t* pszName) const override;
    void ReadAttributes(CXmlReader* pReader) override;
    BYTE GetCommandCode() const { return m_byCommandCode; }
    CFramedCommandItem* GetCommand(int nIndex) const;

protected:
    ~CFramedClearCommandList() override = default;

private:
    BYTE m_byCommandCode = 0;   // "CC"
};

class CFramedHistoryList : public CHistoryList {
public:
    static const char16_t* const HISTORY_DTC_NODE_NAME;          // "HistoryDTC"
    static const char16_t* const CLEAR_COMMAND_LIST_NODE_NAME;   // "ClearCommandList"

    CKVTXmlNode* CreateNode(const char16_t* pszName) const override;
    void ReadAttributes(CXmlReader* pReader) override;

    // The command code of the record requests ("CC").
    BYTE GetCommandCode() const { return m_byCommandCode; }
    // The history groups, in order.
    void GetGroups(CPtrArray& arrGroups) const;
    // The first such child, or null.
    CFramedHistoryDTC* GetHistoryDTC() const;
    CFramedClearCommandList* GetClearCommandList() const;

protected:
    ~CFramedHistoryList() override = default;

private:
    BYTE m_byCommandCode = 0;
};
