// The function tests and named commands of serial-line models. Every test request is the
// 10-byte frame
//   SOH | command | 'Z' | DataNo (2 characters) | WriteData (2 characters) | checksum | EOT
// where the command is the first character of the "Group" of the test group (test items)
// or of the command list (named commands, such as the start and end of test mode).
// "ReturnData" is kept but takes no part in judging the answer.
#pragma once

#include "model/KVTCommandList.h"
#include "model/KVTDataTestItem.h"
#include "model/KVTDataTestList.h"
#include "platform/String.h"
#include "platform/Types.h"

namespace serial {

constexpr BYTE TEST_SUB_COMMAND = 'Z';

}  // namespace serial

// A named command ("Item" of a command list).
class CSerialCommand : public CKVTDataNode {
public:
    void ReadAttributes(CXmlReader* pReader) override;
    // 10; -1 (nothing formatted) outside a serial command list or when "DataNo" or
    // "WriteData" is not two characters: a made-up value must not reach an actuator.
    int FormatCommand(CByteArray& command) override;

    CString m_strName;         // "Name"
    CString m_strDataNo;       // "DataNo"
    CString m_strWriteData;    // "WriteData"
    CString m_strReturnData;   // "ReturnData"

protected:
    ~CSerialCommand() override = default;
};

class CSerialCommandList : public CKVTCommandList {
public:
    void ReadAttributes(CXmlReader* pReader) override;
    // First character of "Group", 0 when it is empty.
    BYTE GetGroup() const { return m_byGroup; }

protected:
    ~CSerialCommandList() override = default;
    CKVTDataNode* CreateCommand() const override { return new CSerialCommand; }

private:
    BYTE m_byGroup = 0;
};

class CSerialTestMethod : public CKVTDataTestMethod {
public:
    void ReadAttributes(CXmlReader* pReader) override;
    CString m_strWriteData;    // "WriteData"
    CString m_strReturnData;   // "ReturnData"

protected:
    ~CSerialTestMethod() override = default;
};

class CSerialTestItem : public CKVTDataTestItem {
public:
    void ReadAttributes(CXmlReader* pReader) override;
    // 10; -1 (nothing formatted) outside a test group with a "Group", without a method of
    // the current number, or when "DataNo" or the method's "WriteData" is not two characters.
    int FormatCommand(CByteArray& command) override;

    CString m_strDataNo;   // "DataNo"

protected:
    ~CSerialTestItem() override = default;
    CKVTDataTestMethod* CreateTestMethod() const override { return new CSerialTestMethod; }
};

class CSerialTestGroup : public CKVTDataTestGroup {
protected:
    ~CSerialTestGroup() override = default;
    CKVTDataTestItem* CreateTestItem() const override { return new CSerialTestItem; }
};

class CSerialDataTestList : public CKVTDataTestList {
public:
    CKVTXmlNode* CreateNode(const char16_t* pszName) const override;

protected:
    ~CSerialDataTestList() override = default;
    CKVTCommandList* CreateCommandList() const override { return new CSerialCommandList; }
};
