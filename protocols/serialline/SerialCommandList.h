// Named commands of the serial line protocol: a command list (its "Group" names the
// command character of its requests) and its "Item" commands, each with "DataNo" and
// "WriteData" (two characters each). A command's request is the 10-byte frame: the list's
// character, sub-command 'Z', DataNo, WriteData.
#pragma once

#include "model/KVTCommandList.h"
#include "platform/Types.h"

class CSerialCommandList : public CKVTCommandList {
public:
    void ReadAttributes(CXmlReader* pReader) override;
    BYTE GetGroup() const { return m_byGroup; }

protected:
    ~CSerialCommandList() override = default;
    CKVTDataNode* CreateCommand() const override;

private:
    BYTE m_byGroup = 0;
};

class CSerialCommand : public CKVTDataNode {
public:
    void ReadAttributes(CXmlReader* pReader) override;
    // The request's size; 0 (nothing formatted) outside a serial command list with a
    // "Group", or without "DataNo" or "WriteData".
    int FormatCommand(CByteArray& command) override;

protected:
    ~CSerialCommand() override = default;

private:
    BYTE m_byDataNo1 = 0;
    BYTE m_byDataNo2 = 0;
    BYTE m_byWriteData1 = 0;
    BYTE m_byWriteData2 = 0;
    bool m_bComplete = false;
};
