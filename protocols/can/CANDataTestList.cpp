/*
 * Reads function-test groups, items and methods from the model and formats an item's request
 * frame. Each group supplies D0 and the answer identifier, each item supplies D1 to D6, and each
 * method supplies D7. FormatCommand joins these from the item, its parent group and its current
 * method at the time of the call.
 */
#include "protocols/can/CANDataTestList.h"

#include <string>

#include "env/Utility.h"
#include "protocols/can/CANBatchIds.h"
#include "protocols/can/CANFrame.h"
#include "utillib/XmlReader.h"

namespace {

// A hexadecimal byte attribute, or byDefault when it is absent.
BYTE ReadByte(CXmlReader* pReader, const char16_t* pszName, BYTE byDefault) {
    const CString strValue = pReader->GetAttribute(pszName);
    // The hexadecimal text is parsed, and the cast keeps only its low byte.
    return strValue.IsEmpty() ? byDefault : static_cast<BYTE>(CUtility::_httoi(strValue));
}

}  // namespace

void CCANTestMethod::ReadAttributes(CXmlReader* pReader) {
    CKVTDataTestMethod::ReadAttributes(pReader);
    m_byD7 = ReadByte(pReader, u"D7", 0);
}

void CCANTestItem::ReadAttributes(CXmlReader* pReader) {
    for (int i = 0; i < PAYLOAD_BYTES; ++i) {
        // Builds the names "D1" to "D6" by offsetting from the character '1'.
        const std::u16string name = u"D" + std::u16string(1, static_cast<char16_t>(u'1' + i));
        m_abyData[i] = ReadByte(pReader, name.c_str(), 0);
    }
    CKVTDataTestItem::ReadAttributes(pReader);
}

int CCANTestItem::FormatCommand(CByteArray& command) {
    const auto* pGroup = dynamic_cast<const CCANTestGroup*>(GetParent());
    const auto* pMethod = dynamic_cast<const CCANTestMethod*>(GetTestMethod(GetCurrentMethod()));
    command.RemoveAll();
    // The command is emptied before this check, so a missing method leaves an empty array.
    if (!pMethod) return 0;
    command.SetSize(can::FRAME_SIZE);
    command[0] = 0x01;
    command[1] = static_cast<BYTE>(can::REQUEST_ID >> 8);
    command[2] = static_cast<BYTE>(can::REQUEST_ID & 0xFF);
    // Without a CAN group as parent, the default D0 is used, just as GetAnswerId falls back to the
    // default identifier.
    command[3] = pGroup ? pGroup->m_byD0 : CCANTestGroup::DEFAULT_D0;
    for (int i = 0; i < PAYLOAD_BYTES; ++i) command[4 + i] = m_abyData[i];
    command[10] = pMethod->m_byD7;
    command[12] = 0x04;
    // Runs last, after every byte the checksum covers is set; it fills byte 11, the one left free
    // above.
    can::RenewChecksum(command);
    return can::FRAME_SIZE;
}

WORD CCANTestItem::GetAnswerId() const {
    const auto* pGroup = dynamic_cast<const CCANTestGroup*>(GetParent());
    return pGroup ? pGroup->m_wRecId : CCANTestGroup::DEFAULT_REC_ID;
}

void CCANTestGroup::ReadAttributes(CXmlReader* pReader) {
    CKVTDataTestGroup::ReadAttributes(pReader);
    m_byD0 = ReadByte(pReader, u"D0", DEFAULT_D0);
    const CString strRecId = pReader->GetAttribute(u"Rec_ID");
    m_wRecId = strRecId.IsEmpty() ? DEFAULT_REC_ID : static_cast<WORD>(CUtility::_httoi(strRecId));
    // The identifier is registered even when it is the default for a missing attribute.
    can::RegisterBatchId(this, m_wRecId);
}

CKVTXmlNode* CCANDataTestList::CreateNode(const char16_t* pszName) const {
    // Any other name goes to the base list.
    if (CString(pszName) == GROUP_NODE_NAME) return new CCANTestGroup;
    return CKVTDataTestList::CreateNode(pszName);
}
