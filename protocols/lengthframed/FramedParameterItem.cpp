/*
 * Reads the framed attributes of parameter items and their byte entries, and decodes a value from
 * an answer. The framed part finds its entries as the item node's children and its command code in
 * the parent list; DecodeValue assembles either one bit or up to four whole bytes.
 */
#include "protocols/lengthframed/FramedParameterItem.h"

#include <string_view>

#include "core/Utility.h"
#include "protocols/lengthframed/FramedMessage.h"
#include "utillib/XmlReader.h"

const char16_t* const CFramedValue::SUBPARAM_NODE_NAME = u"SubParam";

void CFramedSubParam::ReadAttributes(CXmlReader* pReader) {
    // PSN and a given Bit are read as hex; PSN is cut to a byte.
    m_byPsn = static_cast<BYTE>(CUtility::_httoi(pReader->GetAttribute(u"PSN")));
    const CString strBit = pReader->GetAttribute(u"Bit");
    m_nBit = strBit.IsEmpty() ? WHOLE_BYTE : CUtility::_httoi(strBit);
    m_strSymbol = pReader->GetAttribute(u"Symbol");
    m_strBitSymbol = pReader->GetAttribute(u"BitSymbol");
}

CKVTXmlNode* CFramedValue::CreateSubParam(const char16_t* pszName) {
    // Only SubParam children get a node; any other name yields null.
    if (std::u16string_view(pszName) == SUBPARAM_NODE_NAME) return new CFramedSubParam;
    return nullptr;
}

// A cross-cast: the framed items derive from both classes, so this is null for any other item and
// for a null pointer.
const CFramedValue* FramedValueOf(const CParameterItem* pItem) { return dynamic_cast<const CFramedValue*>(pItem); }

void CFramedParameterItem::ReadAttributes(CXmlReader* pReader) {
    CParameterItem::ReadAttributes(pReader);
    ReadFramedAttributes(pReader);
}

void CFramedHistoryItem::ReadAttributes(CXmlReader* pReader) {
    CHistoryItem::ReadAttributes(pReader);
    ReadFramedAttributes(pReader);
}

void CFramedValue::ReadFramedAttributes(CXmlReader* pReader) {
    m_byPpid = static_cast<BYTE>(CUtility::_httoi(pReader->GetAttribute(u"PPID")));
    m_strLowerLimit = pReader->GetAttribute(u"LowerLimit");
    m_strUpperLimit = pReader->GetAttribute(u"UpperLimit");
    m_strKeyCopy = pReader->GetAttribute(u"Key");
}

BYTE CFramedValue::GetCommandCode() const {
    // The history parameter list derives from the framed list, so its items find a code here too.
    const auto* pList = dynamic_cast<const CFramedParameterList*>(Node().GetParent());
    return pList ? pList->GetCommandCode() : 0;
}

const CFramedSubParam* CFramedValue::GetSubParam(int nIndex) const {
    const CKVTXmlNode& node = Node();
    return nIndex >= 0 && nIndex < node.GetChildCount() ? dynamic_cast<const CFramedSubParam*>(node.GetChildAt(nIndex))
                                                        : nullptr;
}

bool CFramedValue::DecodeValue(const BYTE* pAnswer, int nAnswer, DWORD& dwValue) const {
    const int nEntries = GetSubParamCount();
    if (!pAnswer || nEntries == 0) return false;
    // The data ends before the checksum.
    const int nData = nAnswer - 1 - framed::DATA_OFFSET;
    // Valid PSNs run 0..nData-1: an 8-byte answer leaves 3 data bytes, and an answer of 5 bytes or
    // fewer leaves none, so every lookup fails.
    const auto byteAt = [&](const CFramedSubParam* pEntry, BYTE& byValue) {
        if (!pEntry || pEntry->m_byPsn >= nData) return false;
        byValue = pAnswer[framed::DATA_OFFSET + pEntry->m_byPsn];
        return true;
    };
    const CFramedSubParam* pFirst = GetSubParam(0);
    BYTE byValue = 0;
    // Bit mode reads only the first entry and ignores the rest; e.g. bit 3 of 0x2C gives 1.
    if (pFirst && pFirst->m_nBit != CFramedSubParam::WHOLE_BYTE) {
        if (pFirst->m_nBit < 0 || pFirst->m_nBit > 7 || !byteAt(pFirst, byValue)) return false;
        dwValue = (byValue >> pFirst->m_nBit) & 1u;
        return true;
    }
    // Four bytes fill the DWORD; more would shift the leading ones out.
    if (nEntries > MAX_VALUE_BYTES) return false;
    DWORD dwResult = 0;
    for (int i = 0; i < nEntries; ++i) {
        if (!byteAt(GetSubParam(i), byValue)) return false;
        // Entry order sets significance, not PSN: PSN 1 then PSN 0 over data 12 34 gives 0x3412.
        dwResult = dwResult << 8 | byValue;
    }
    dwValue = dwResult;
    return true;
}

void CFramedParameterList::ReadAttributes(CXmlReader* pReader) {
    CParameterList::ReadAttributes(pReader);
    m_byCommandCode = static_cast<BYTE>(CUtility::_httoi(pReader->GetAttribute(u"CC")));
}
