/*
 * Builds the length-framed DTC lists from XML: the list's type decides whether each group element
 * becomes a persistent group or a volatile one, and each group turns its item elements into the
 * matching item class. Persistent items split their error code at the first dash so that Matches
 * can compare two answer bytes as decimal text, and FindItem scans a group's children in order for
 * the first match. Volatile items and groups keep their bit, limit, PPID and PSN attributes: the
 * bytes are parsed as hex text, the bit position as decimal.
 */
#include "protocols/lengthframed/FramedDTCList.h"

#include "core/Utility.h"
#include "model/ModelParameter.h"
#include "utillib/XmlReader.h"

const char16_t* const CFramedDTCList::TYPE_VOLATILE = u"Volatile";

namespace {

// Both item element names are accepted, so a group reads its items whichever of the two names the
// file uses.
bool IsItemElement(const char16_t* pszName) {
    const CString strName(pszName);
    return strName == CDTCGroup::ITEM_NODE_NAME || strName == CDTCGroup::DTC_ITEM_NODE_NAME;
}

}  // namespace

void CFramedDTCItem::ReadAttributes(CXmlReader* pReader) {
    CDTCItem::ReadAttributes(pReader);
    // Without a dash the whole code becomes part 1 and part 2 stays empty, so Matches never
    // succeeds for it, since a byte always formats to at least one digit; "12-3" gives "12" and
    // "3", and "12-3-4" gives "12" and "3-4".
    const int nDash = m_strErrorCode.Find(u'-');
    m_strCodePart1 = nDash < 0 ? m_strErrorCode : m_strErrorCode.Left(nDash);
    m_strCodePart2 = nDash < 0 ? CString() : m_strErrorCode.Mid(nDash + 1);
}

bool CFramedDTCItem::Matches(BYTE byFirst, BYTE bySecond) const {
    CString strFirst;
    CString strSecond;
    // Decimal without leading zeros: byte 7 becomes "7", so a code written "07-3" never matches.
    strFirst.Format(u"%d", static_cast<int>(byFirst));
    strSecond.Format(u"%d", static_cast<int>(bySecond));
    return strFirst == m_strCodePart1 && strSecond == m_strCodePart2;
}

CKVTXmlNode* CFramedDTCGroup::CreateNode(const char16_t* pszName) const {
    return IsItemElement(pszName) ? new CFramedDTCItem : nullptr;
}

CFramedDTCItem* CFramedDTCGroup::FindItem(BYTE byFirst, BYTE bySecond) const {
    for (int i = 0; i < GetChildCount(); ++i) {
        // Children of other types are skipped; the first match in child order wins, so a later
        // item with the same code is never returned.
        auto* pItem = dynamic_cast<CFramedDTCItem*>(GetChildAt(i));
        if (pItem && pItem->Matches(byFirst, bySecond)) return pItem;
    }
    return nullptr;
}

void CFramedVolatileDTCItem::ReadAttributes(CXmlReader* pReader) {
    CDTCItem::ReadAttributes(pReader);
    m_strBitSymbol = pReader->GetAttribute(u"BitSymbol");
    m_strLowerLimit = pReader->GetAttribute(u"LowerLimit");
    m_strUpperLimit = pReader->GetAttribute(u"UpperLimit");
    // Only the exact text "1" sets a flag; any other text, or an absent attribute, leaves 0.
    m_bRead = pReader->GetAttribute(u"Read") == u"1" ? 1 : 0;
    m_bWrite = pReader->GetAttribute(u"Write") == u"1" ? 1 : 0;
    m_nBitPos = CUtility::StrToIntW(pReader->GetAttribute(u"BitPos"));
}

CKVTXmlNode* CFramedVolatileDTCGroup::CreateNode(const char16_t* pszName) const {
    return IsItemElement(pszName) ? new CFramedVolatileDTCItem : nullptr;
}

void CFramedVolatileDTCGroup::ReadAttributes(CXmlReader* pReader) {
    // PPID and PSN are hex text; the cast keeps only the low byte.
    m_byPpid = static_cast<BYTE>(CUtility::_httoi(pReader->GetAttribute(u"PPID")));
    m_byPsn = static_cast<BYTE>(CUtility::_httoi(pReader->GetAttribute(u"PSN")));
    m_strSymbol = pReader->GetAttribute(u"Symbol");
}

bool CFramedDTCList::IsKnownType(const CString& strType) {
    return strType == CModelParameter::TYPE_PERSISTENT || strType == TYPE_VOLATILE;
}

bool CFramedDTCList::IsPersistent() const { return GetType() == CModelParameter::TYPE_PERSISTENT; }

CKVTXmlNode* CFramedDTCList::CreateNode(const char16_t* pszName) const {
    // Only group elements become children: a persistent list makes searchable groups, and any
    // other type, an unknown one included, makes volatile groups.
    if (CString(pszName) != DTC_GROUP_NODE_NAME) return nullptr;
    if (IsPersistent()) return new CFramedDTCGroup;
    return new CFramedVolatileDTCGroup;
}

void CFramedDTCList::ReadAttributes(CXmlReader* pReader) {
    CDTCList::ReadAttributes(pReader);
    m_byCommandCode = static_cast<BYTE>(CUtility::_httoi(pReader->GetAttribute(u"CC")));
}

CFramedDTCGroup* CFramedDTCList::GetFirstGroup() const {
    // Null when the list is empty or its first child is not a persistent group, as in a volatile
    // list.
    return GetChildCount() > 0 ? dynamic_cast<CFramedDTCGroup*>(GetChildAt(0)) : nullptr;
}
