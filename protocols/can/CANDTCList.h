// The DTC list of CAN models. A DTC is one bit of a status frame: the frame's identifier
// (the group's Rec_ID), a payload byte (MSB_BYTE) and a bit (MSB_BIT). The item's DTC
// code is formed from the three when it is read: identifier 0x1A3, byte 2, bit 7 give
// "1A327".
#pragma once

#include "model/DTCItem.h"
#include "model/DTCList.h"
#include "platform/Collections.h"
#include "platform/Types.h"

class CCANDTCItem : public CDTCItem {
public:
    static const char16_t* const MSB_BYTE_ATTRIBUTE;   // "MSB_BYTE", hexadecimal
    static const char16_t* const MSB_BIT_ATTRIBUTE;    // "MSB_BIT", hexadecimal

    // Reads the common attributes and the position; the DTC code comes from the group.
    void ReadAttributes(CXmlReader* pReader) override;

    BYTE m_byMsbByte = 0;
    BYTE m_byMsbBit = 0;

protected:
    ~CCANDTCItem() override = default;
};

class CCANDTCGroup : public CDTCGroup {
public:
    static const char16_t* const REC_ID_ATTRIBUTE;            // "Rec_ID", hexadecimal
    static const char16_t* const USED_BIT_NUMBER_ATTRIBUTE;   // "Used_Bit_Number", hexadecimal

    CKVTXmlNode* CreateNode(const char16_t* pszName) const override;
    void ReadAttributes(CXmlReader* pReader) override;

    // The item at (bit, byte), or null.
    CCANDTCItem* FindItem(BYTE byMsbBit, BYTE byMsbByte) const;
    WORD GetRecId() const { return m_wRecId; }
    BYTE GetUsedBitNumber() const { return m_byUsedBitNumber; }

protected:
    ~CCANDTCGroup() override = default;

private:
    WORD m_wRecId = 0;
    BYTE m_byUsedBitNumber = 0;
};

class CCANDTCList : public CDTCList {
public:
    explicit CCANDTCList(const CString& strType = CString()) : CDTCList(strType) {}

    CKVTXmlNode* CreateNode(const char16_t* pszName) const override;
    // Finished groups are also entered by identifier (a later group of the same
    // identifier replaces the earlier one there).
    int OnReadXmlFinish(const char16_t* pszName, CKVTXmlNode* pChild, CXmlReader* pReader) override;

    // The group of a status frame identifier, or null.
    CCANDTCGroup* FindGroup(WORD wRecId) const;

protected:
    ~CCANDTCList() override = default;

private:
    CMapWordToPtr m_mapGroups;   // Rec_ID -> CCANDTCGroup*, children of this list
};
