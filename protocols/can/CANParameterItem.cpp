/*
 * Reads a CAN parameter item's definition from its model node, builds the item's page request and
 * decodes its value from an answer frame. Rec_ID is hexadecimal; the byte, bit, width and page are
 * decimal. The bit field built from them is what can::DecodeBitField works on.
 */
#include "protocols/can/CANParameterItem.h"

#include "env/Utility.h"
#include "protocols/can/CANFrame.h"
#include "utillib/XmlReader.h"

const char16_t* const CCANParameterItem::REC_ID_ATTRIBUTE = u"Rec_ID";
const char16_t* const CCANParameterItem::MSB_BYTE_ATTRIBUTE = u"MSB_BYTE";
const char16_t* const CCANParameterItem::MSB_BIT_ATTRIBUTE = u"MSB_BIT";
const char16_t* const CCANParameterItem::USED_BIT_NUMBER_ATTRIBUTE = u"UsedBitNumber";
const char16_t* const CCANParameterItem::PAGE_NUMBER_ATTRIBUTE = u"PageNumber";
const char16_t* const CCANParameterItem::READ_ATTRIBUTE = u"Read";
const char16_t* const CCANParameterItem::WRITE_ATTRIBUTE = u"Write";
const char16_t* const CCANParameterItem::MINUS_WITH_ATTRIBUTE = u"MinusWith";
const char16_t* const CCANParameterItem::OFFSET_ATTRIBUTE = u"Offset";
const char16_t* const CCANParameterItem::SCALE_ATTRIBUTE = u"Scale";

void CCANParameterItem::ReadAttributes(CXmlReader* pReader) {
    // The base attributes come first, then the CAN fields.
    CParameterItem::ReadAttributes(pReader);
    m_wRecId = static_cast<WORD>(CUtility::_httoi(pReader->GetAttribute(REC_ID_ATTRIBUTE)));
    m_nMsbByte = CUtility::StrToIntW(pReader->GetAttribute(MSB_BYTE_ATTRIBUTE));
    m_nMsbBit = CUtility::StrToIntW(pReader->GetAttribute(MSB_BIT_ATTRIBUTE));
    m_nUsedBitNumber = CUtility::StrToIntW(pReader->GetAttribute(USED_BIT_NUMBER_ATTRIBUTE));
    m_nPageNumber = CUtility::StrToIntW(pReader->GetAttribute(PAGE_NUMBER_ATTRIBUTE));
    // Read and Write count as set only for the exact text 1. MinusWith matches Yes in any letter
    // case, so yes or YES also mark a signed field.
    m_bRead = pReader->GetAttribute(READ_ATTRIBUTE) == u"1" ? 1 : 0;
    m_bWrite = pReader->GetAttribute(WRITE_ATTRIBUTE) == u"1" ? 1 : 0;
    m_bMinusWith = pReader->GetAttribute(MINUS_WITH_ATTRIBUTE).EqualsNoCase(u"Yes") ? 1 : 0;
    m_dOffset = CUtility::StrToDouble(pReader->GetAttribute(OFFSET_ATTRIBUTE));
    m_dScale = CUtility::StrToDouble(pReader->GetAttribute(SCALE_ATTRIBUTE));
}

int CCANParameterItem::FormatCANRequest(CByteArray& frame, WORD wRecId, BYTE byCommand, BYTE bySelector) const {
    // The page travels in one byte; a model that names another page asks for nothing.
    if (m_nPageNumber < 0 || m_nPageNumber > 0xFF) return 0;
    // Example: page 3 with command 4 and selector 2 gives frame byte 5 = 3, byte 3 = 4 and 2 in
    // the high nibble of byte 8; the record byte stays 0.
    return can::FormatRequest(frame, wRecId, byCommand, bySelector, static_cast<BYTE>(m_nPageNumber));
}

can::SBitField CCANParameterItem::GetBitField() const {
    // The sign flag comes from MinusWith, so IsSigned and the decoded field agree.
    return can::SBitField{m_nMsbByte, m_nMsbBit, m_nUsedBitNumber, m_bMinusWith != 0};
}

bool CCANParameterItem::DecodeValue(const CByteArray& frame, int& nValue) const {
    // The whole buffer and its size go to the decoder, which checks the field against them.
    return can::DecodeBitField(frame.GetData(), frame.GetSize(), GetBitField(), nValue);
}
