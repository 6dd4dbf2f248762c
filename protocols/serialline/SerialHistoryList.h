// The history list of the serial line protocol (CSerialHistoryList) and its pointer node
// (CSerialHistoryPointer), which formats the request for the history pointer.
#pragma once

#include "model/HistoryList.h"
#include "platform/Collections.h"
#include "platform/String.h"
#include "platform/Types.h"

class CSerialHistoryPointer : public CKVTDataNode {
public:
    explicit CSerialHistoryPointer(BYTE byCommand) : m_byCommand(byCommand) {}

    // "DataNo" is read even when empty.
    void ReadAttributes(CXmlReader* pReader) override;
    // The 10-byte pointer request: the command, the history list's character, the two
    // "DataNo" characters, "00". Returns 0.
    int FormatCommand(CByteArray& command) override;

    BYTE GetCommand() const { return m_byCommand; }

protected:
    ~CSerialHistoryPointer() override = default;

private:
    BYTE m_byCommand;
    BYTE m_byDataNo1 = 0;
    BYTE m_byDataNo2 = 0;
};

class CSerialHistoryList : public CHistoryList {
public:
    CKVTXmlNode* CreateNode(const char16_t* pszName) const override;
    void ReadAttributes(CXmlReader* pReader) override;

    // First character of "Group": the sub-command of the list's requests.
    BYTE GetGroup() const { return m_byGroup; }
    int GetItemsCount() const { return m_nItemsCount; }

protected:
    ~CSerialHistoryList() override = default;

private:
    BYTE m_byGroup = 0;
    int m_nItemsCount = 0;
};
