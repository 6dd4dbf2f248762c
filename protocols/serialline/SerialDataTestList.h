// The function tests of serial-line models. A test item's request is the 10-byte frame
//   SOH | command | 'Z' | DataNo (2 characters) | WriteData (2 characters) | checksum | EOT
// where the command is the first character of its test group's "Group" and WriteData that
// of the test method the user chose. The list's "Command" child (the start and end of test
// mode) is a CSerialCommandList. "ReturnData" is kept but takes no part in judging the answer.
#pragma once

#include "model/KVTDataTestItem.h"
#include "model/KVTDataTestList.h"
#include "platform/String.h"
#include "platform/Types.h"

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
    // 10; 0 with nothing formatted outside a test group with a "Group", without a method of
    // the current number, or when FormatTestRequest refuses its "DataNo" or the method's
    // "WriteData": a made-up value must not reach an actuator.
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
    CKVTCommandList* CreateCommandList() const override;
};
