/*
 * Builds length-framed history lists from XML. The list creates its parameter list, history
 * groups, history-DTC element and clear-command list, and each group creates its items. A group
 * item reads its PPID and looks its Key up in the list's parameter list, keeping the parameter
 * item only when it has a length-framed value; the group then discards items left without one, so
 * every kept item has a value. Clear commands format the standard request with their list's
 * command code and a single set bit.
 */
#include "protocols/lengthframed/FramedHistoryList.h"

#include "env/Utility.h"
#include "protocols/lengthframed/FramedMessage.h"
#include "protocols/lengthframed/FramedParameterItem.h"
#include "utillib/XmlReader.h"

const char16_t* const CFramedClearCommandList::COMMAND_ITEM_NODE_NAME = u"CommandItem";
const char16_t* const CFramedHistoryList::HISTORY_DTC_NODE_NAME = u"HistoryDTC";
const char16_t* const CFramedHistoryList::CLEAR_COMMAND_LIST_NODE_NAME = u"ClearCommandList";

namespace {

// Hex attribute text cut to its low byte: "1F" gives 31, and "1FF" keeps 0xFF.
BYTE HexByte(CXmlReader* pReader, const char16_t* pszName) {
    return static_cast<BYTE>(CUtility::_httoi(pReader->GetAttribute(pszName)));
}

// The first child of type T, or null.
template <typename T>
T* FirstChild(const CKVTXmlNode& node) {
    // Children of other types before it are passed over; later children of type T are never
    // returned.
    for (int i = 0; i < node.GetChildCount(); ++i)
        if (auto* pChild = dynamic_cast<T*>(node.GetChildAt(i))) return pChild;
    return nullptr;
}

}  // namespace

// Out of line: the holder of the parameter item needs the complete class.
CFramedHistoryGroupItem::CFramedHistoryGroupItem() = default;
CFramedHistoryGroupItem::~CFramedHistoryGroupItem() = default;

void CFramedHistoryGroupItem::ReadAttributes(CXmlReader* pReader) {
    m_byPpid = HexByte(pReader, u"PPID");
    // The item's parent must already be set when its attributes are read, because the list is
    // reached as the group's parent.
    const CKVTXmlNode* pGroup = GetParent();
    const auto* pList = pGroup ? dynamic_cast<const CHistoryList*>(pGroup->GetParent()) : nullptr;
    // Without the list or its parameter list the item keeps no parameter item, and the group
    // discards it when its reading finishes.
    if (!pList || !pList->GetParameterList()) return;
    CParameterItem* pItem = pList->GetParameterList()->FindItem(pReader->GetAttribute(u"Key"));
    // A parameter item without a length-framed part is not kept either, so the same discard
    // applies.
    if (!FramedValueOf(pItem)) return;
    m_pParameterItem.Reset(pItem);
}

const CFramedValue* CFramedHistoryGroupItem::GetValue() const { return FramedValueOf(m_pParameterItem.Get()); }

CKVTXmlNode* CFramedHistoryGroup::CreateNode(const char16_t* pszName) const {
    // Item names match without regard to case, unlike the command-item and history-DTC names.
    if (CString(pszName).EqualsNoCase(ITEM_NODE_NAME)) return new CFramedHistoryGroupItem;
    return nullptr;
}

int CFramedHistoryGroup::OnReadXmlFinish(const char16_t* pszName, CKVTXmlNode* pChild, CXmlReader* pReader) {
    // Items that found no length-framed parameter are dropped here; every other child goes to the
    // base handling.
    if (auto* pItem = dynamic_cast<CFramedHistoryGroupItem*>(pChild); pItem && !pItem->GetParameterItem())
        return CHILD_DISCARD;
    return CHistoryGroup::OnReadXmlFinish(pszName, pChild, pReader);
}

const CFramedHistoryGroupItem* CFramedHistoryGroup::GetItem(int nIndex) const {
    // Out-of-range indexes, and children that are not group items, give null.
    return nIndex >= 0 && nIndex < GetChildCount() ? dynamic_cast<const CFramedHistoryGroupItem*>(GetChildAt(nIndex))
                                                   : nullptr;
}

void CFramedHistoryDTC::ReadAttributes(CXmlReader* pReader) {
    m_byCommandCode = HexByte(pReader, u"CC");
    m_bySS = HexByte(pReader, u"SS");
}

// CTBit is read as hex, so "A" gives bit 10, which FormatCommand rejects.
void CFramedCommandItem::ReadAttributes(CXmlReader* pReader) { m_nBit = CUtility::_httoi(pReader->GetAttribute(u"CTBit")); }

int CFramedCommandItem::FormatCommand(CByteArray& command) {
    const auto* pList = dynamic_cast<const CFramedClearCommandList*>(GetParent());
    // Only bits 0 to 7 fit the one parameter byte; outside a clear-command list, or with any other
    // bit, nothing is formatted and 0 is returned.
    if (!pList || m_nBit < 0 || m_nBit > 7) return 0;
    // Bit 3, for example, gives the parameter byte 0x08.
    return framed::FormatRequest(command, pList->GetCommandCode(), static_cast<BYTE>(1u << m_nBit));
}

CKVTXmlNode* CFramedClearCommandList::CreateNode(const char16_t* pszName) const {
    if (CString(pszName) == COMMAND_ITEM_NODE_NAME) return new CFramedCommandItem;
    return nullptr;
}

void CFramedClearCommandList::ReadAttributes(CXmlReader* pReader) { m_byCommandCode = HexByte(pReader, u"CC"); }

CFramedCommandItem* CFramedClearCommandList::GetCommand(int nIndex) const {
    // Out-of-range indexes, and children that are not command items, give null; the data-list
    // handler asks for index 1 as its ECM reset.
    return nIndex >= 0 && nIndex < GetChildCount() ? dynamic_cast<CFramedCommandItem*>(GetChildAt(nIndex)) : nullptr;
}

CKVTXmlNode* CFramedHistoryList::CreateNode(const char16_t* pszName) const {
    const CString strName(pszName);
    // Parameter-list, history-DTC and clear-command names compare exactly; history groups compare
    // without regard to case.
    if (strName == PARAMETERLIST_NODE_NAME) return new CFramedHistoryParameterList;
    if (strName.EqualsNoCase(HISTORYGROUP_NODE_NAME)) return new CFramedHistoryGroup;
    if (strName == HISTORY_DTC_NODE_NAME) return new CFramedHistoryDTC;
    if (strName == CLEAR_COMMAND_LIST_NODE_NAME) return new CFramedClearCommandList;
    return nullptr;
}

void CFramedHistoryList::ReadAttributes(CXmlReader* pReader) {
    CHistoryList::ReadAttributes(pReader);
    const CString strCommand = pReader->GetAttribute(u"CC");
    // An absent or empty CC leaves the command code the list already had.
    if (!strCommand.IsEmpty()) m_byCommandCode = static_cast<BYTE>(CUtility::_httoi(strCommand));
}

void CFramedHistoryList::GetGroups(CPtrArray& arrGroups) const {
    // Appends to arrGroups without clearing it; other children, such as the history-DTC element
    // and the clear-command list, are skipped.
    for (int i = 0; i < GetChildCount(); ++i)
        if (auto* pGroup = dynamic_cast<CFramedHistoryGroup*>(GetChildAt(i))) arrGroups.Add(pGroup);
}

// Only the first such child; a second HistoryDTC element is never returned.
CFramedHistoryDTC* CFramedHistoryList::GetHistoryDTC() const { return FirstChild<CFramedHistoryDTC>(*this); }

CFramedClearCommandList* CFramedHistoryList::GetClearCommandList() const {
    return FirstChild<CFramedClearCommandList>(*this);
}
