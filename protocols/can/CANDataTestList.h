// The function tests of CAN models: "Group"s with the first payload byte ("D0") and the
// identifier of their answers ("Rec_ID"), "Item"s with payload bytes "D1" to "D6", and
// "Test" methods with the last payload byte ("D7"). An item's request is the frame
//   0x01 | 07 C0 | D0 | D1 .. D6 | D7 of the chosen method | XOR 1..10 | 0x04
// and the ECU answers it on the group's Rec_ID, echoing the payload.
#pragma once

#include "model/KVTDataTestItem.h"
#include "model/KVTDataTestList.h"
#include "platform/Types.h"

class CCANTestMethod : public CKVTDataTestMethod {
public:
    void ReadAttributes(CXmlReader* pReader) override;
    BYTE m_byD7 = 0;   // "D7"

protected:
    ~CCANTestMethod() override = default;
};

class CCANTestItem : public CKVTDataTestItem {
public:
    static constexpr int PAYLOAD_BYTES = 6;   // "D1" to "D6"

    void ReadAttributes(CXmlReader* pReader) override;
    // 13; 0 (nothing to send) without a method of the current number: a made-up D7 must
    // not reach an actuator.
    int FormatCommand(CByteArray& command) override;
    // The identifier the ECU answers this item's request on (its group's Rec_ID).
    WORD GetAnswerId() const;

    BYTE m_abyData[PAYLOAD_BYTES] = {};   // "D1" to "D6"

protected:
    ~CCANTestItem() override = default;
    CKVTDataTestMethod* CreateTestMethod() const override { return new CCANTestMethod; }
};

class CCANTestGroup : public CKVTDataTestGroup {
public:
    static constexpr BYTE DEFAULT_D0 = 0x40;
    static constexpr WORD DEFAULT_REC_ID = 0x7B2;

    // Also registers Rec_ID as the identifier of batch answers on a live model.
    void ReadAttributes(CXmlReader* pReader) override;
    BYTE m_byD0 = DEFAULT_D0;               // "D0"
    WORD m_wRecId = DEFAULT_REC_ID;         // "Rec_ID"

protected:
    ~CCANTestGroup() override = default;
    CKVTDataTestItem* CreateTestItem() const override { return new CCANTestItem; }
};

class CCANDataTestList : public CKVTDataTestList {
public:
    CKVTXmlNode* CreateNode(const char16_t* pszName) const override;

protected:
    ~CCANDataTestList() override = default;
};
