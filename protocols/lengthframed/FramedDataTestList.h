// The data test lists of length-framed models (function tests, initial-setting tests):
// "Group"s with a service code ("SFT") of "Item"s with an identifier ("DID") whose "Test"
// methods carry the value byte ("CC") of the request
//   70 06 SFT DID CC checksum
// of the method the page selected.
#pragma once

#include "model/KVTDataTestItem.h"
#include "model/KVTDataTestList.h"
#include "platform/Types.h"

class CFramedTestMethod : public CKVTDataTestMethod {
public:
    void ReadAttributes(CXmlReader* pReader) override;
    BYTE m_byValue = 0;   // "CC"

protected:
    ~CFramedTestMethod() override = default;
};

class CFramedTestItem : public CKVTDataTestItem {
public:
    void ReadAttributes(CXmlReader* pReader) override;
    // 6; 0 (nothing to send) outside a test group or without a method of the current
    // number.
    int FormatCommand(CByteArray& command) override;

    BYTE m_byId = 0;   // "DID"

protected:
    ~CFramedTestItem() override = default;
    CKVTDataTestMethod* CreateTestMethod() const override { return new CFramedTestMethod; }
};

class CFramedTestGroup : public CKVTDataTestGroup {
public:
    void ReadAttributes(CXmlReader* pReader) override;
    BYTE m_byServiceCode = 0;   // "SFT"

protected:
    ~CFramedTestGroup() override = default;
    CKVTDataTestItem* CreateTestItem() const override { return new CFramedTestItem; }
};

class CFramedDataTestList : public CKVTDataTestList {
public:
    CKVTXmlNode* CreateNode(const char16_t* pszName) const override;

protected:
    ~CFramedDataTestList() override = default;
};
