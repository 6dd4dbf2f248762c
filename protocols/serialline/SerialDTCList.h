// The DTC list of serial-line models. The list's "Group" character is the sub-command of
// its requests; each group ("DTCGroup") names its DTC byte with two "DataNo" characters
// (block x0, byte h of group xh); each item reports one bit of that byte ("BitPos",
// counted from 1).
#pragma once

#include "model/DTCItem.h"
#include "model/DTCList.h"
#include "platform/Collections.h"
#include "platform/Types.h"

class CSerialDTCItem : public CDTCItem {
public:
    static const char16_t* const LOWER_LIMIT_ATTRIBUTE;   // "LowerLimit", hexadecimal
    static const char16_t* const UPPER_LIMIT_ATTRIBUTE;   // "UpperLimit", hexadecimal
    static const char16_t* const WRITE_ATTRIBUTE;         // "Write", "1" sets the flag
    static const char16_t* const READ_ATTRIBUTE;          // "Read", "1" sets the flag
    static const char16_t* const BIT_POS_ATTRIBUTE;       // "BitPos", decimal

    void ReadAttributes(CXmlReader* pReader) override;

    // Before the attributes are read: -1 and 0.
    int m_nLowerLimit = -1;
    int m_nUpperLimit = -1;
    int m_bWrite = 0;
    int m_bRead = 0;
    int m_nBitPos = -1;

protected:
    ~CSerialDTCItem() override = default;
};

class CSerialDTCGroup : public CDTCGroup {
public:
    static const char16_t* const DATA_NO_ATTRIBUTE;   // "DataNo"

    CKVTXmlNode* CreateNode(const char16_t* pszName) const override;
    void ReadAttributes(CXmlReader* pReader) override;
    // The group's block request: 'C', the list's character, the first "DataNo" character
    // and '0', data "00". Returns 0, as the other serial nodes do.
    int FormatCommand(CByteArray& command) override;

    BYTE GetDataNo1() const { return m_byDataNo1; }
    BYTE GetDataNo2() const { return m_byDataNo2; }
    // The list's sub-command character (0 without a serial list above).
    BYTE GetListGroup() const;

protected:
    ~CSerialDTCGroup() override = default;

private:
    BYTE m_byDataNo1 = '0';
    BYTE m_byDataNo2 = '0';
};

class CSerialDTCList : public CDTCList {
public:
    static const char16_t* const GROUP_ATTRIBUTE;   // "Group"

    explicit CSerialDTCList(const CString& strType = CString()) : CDTCList(strType) {}

    CKVTXmlNode* CreateNode(const char16_t* pszName) const override;
    void ReadAttributes(CXmlReader* pReader) override;
    // First character of "Group" (0 when it is empty).
    BYTE GetGroup() const { return m_byGroup; }

protected:
    ~CSerialDTCList() override = default;

private:
    BYTE m_byGroup = 0;
};
