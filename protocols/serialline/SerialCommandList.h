// Named commands of the serial line protocol: a command list (its "Group" names the
// command character of its requests) and its "Item" commands, each with "DataNo" and
// "WriteData" (two characters each). A command's request is the 10-byte frame: the list's
// character, sub-command 'Z', DataNo, WriteData.
#pragma once

#include "model/KVTCommandList.h"
#include "platform/Collections.h"
#include "platform/String.h"
#include "platform/Types.h"

// The request of a named command or a function test: byCommand, 'Z', DataNo, WriteData;
// its size. DataNo is read like every address (a missing second character is '0');
// WriteData is the value the ECU acts on, so it must be exactly two characters. Without
// a command character, without DataNo or with another WriteData nothing is formatted
// (0, command emptied).
int FormatTestRequest(CByteArray& command, BYTE byCommand, const CString& strDataNo, const CString& strWriteData);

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
    // FormatTestRequest with the list's character; 0 outside a serial command list.
    int FormatCommand(CByteArray& command) override;

protected:
    ~CSerialCommand() override = default;

private:
    CString m_strDataNo;      // "DataNo"
    CString m_strWriteData;   // "WriteData"
};
