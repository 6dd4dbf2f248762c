// The parameter definitions of CAN models: where a value lies in a frame (the frame's
// identifier Rec_ID and a bit field) and the page its request asks for.
// CCANParameterList is the "General" parameter list of CAN models.
#pragma once

#include "model/ParameterItem.h"
#include "model/ParameterList.h"
#include "platform/Collections.h"
#include "platform/Types.h"
#include "protocols/can/CANBitField.h"

class CCANParameterItem : public CParameterItem {
public:
    static const char16_t* const REC_ID_ATTRIBUTE;          // "Rec_ID", hexadecimal
    static const char16_t* const MSB_BYTE_ATTRIBUTE;        // "MSB_BYTE", decimal
    static const char16_t* const MSB_BIT_ATTRIBUTE;         // "MSB_BIT", decimal
    static const char16_t* const USED_BIT_NUMBER_ATTRIBUTE; // "UsedBitNumber", decimal
    static const char16_t* const PAGE_NUMBER_ATTRIBUTE;     // "PageNumber", decimal
    static const char16_t* const READ_ATTRIBUTE;            // "Read"
    static const char16_t* const WRITE_ATTRIBUTE;           // "Write"
    static const char16_t* const MINUS_WITH_ATTRIBUTE;      // "MinusWith"
    static const char16_t* const OFFSET_ATTRIBUTE;          // "Offset"
    static const char16_t* const SCALE_ATTRIBUTE;           // "Scale"

    void ReadAttributes(CXmlReader* pReader) override;

    // The request of this item's page for wRecId: 13; 0 when the page does not fit a byte.
    int FormatCANRequest(CByteArray& frame, WORD wRecId, BYTE byCommand, BYTE bySelector) const;
    // Decodes the item's field from a 13-byte frame: false when the model places it
    // outside the payload (or the frame is short).
    bool DecodeValue(const CByteArray& frame, int& nValue) const;
    can::SBitField GetBitField() const;
    bool IsSigned() const { return m_bMinusWith != 0; }

    WORD m_wRecId = 0;
    int m_nMsbByte = 0;
    int m_nMsbBit = 0;
    int m_nUsedBitNumber = 0;
    int m_nPageNumber = 0;
    int m_bRead = 0;
    int m_bWrite = 0;
    int m_bMinusWith = 0;
    double m_dOffset = 0.0;
    double m_dScale = 0.0;

protected:
    ~CCANParameterItem() override = default;
};

class CCANParameterList : public CParameterList {
protected:
    ~CCANParameterList() override = default;
    CParameterItem* CreateParameterItem() const override { return new CCANParameterItem; }
};
