/*
 * Reads rewrite entries and their parts from XML and applies language tables to their texts.
 * CRewriteParameter creates its ItemList and Command children and keeps pointers to them once each
 * finishes reading. A choice takes its list position as its code when it is created, and a "Code"
 * attribute overrides that. An entry's value is reached through GetParameterItem, which looks up
 * ParamKey in the model's parameter list. CAppRewriteParameter is built in code rather than read,
 * and marks itself as a registry entry.
 */
#include "model/RewriteParameter.h"

#include <string_view>

#include "env/Utility.h"
#include "model/LanguageTables.h"
#include "model/ModelParameter.h"
#include "model/ParameterList.h"
#include "utillib/XmlReader.h"

const char16_t* const CRewriteItemList::ITEM_NODE_NAME = u"Item";
const char16_t* const CRewriteParameter::ITEM_LIST_NODE_NAME = u"ItemList";
const char16_t* const CRewriteParameter::COMMAND_NODE_NAME = u"Command";
const char16_t* const CRewriteParameter::DESCRIPTION_NODE_NAME = u"Description";

namespace {

// A "Description" child's text goes straight into the owner.
bool ReadDescription(const CString& strName, CXmlReader* pReader, CString& strDescription) {
    if (strName != CRewriteParameter::DESCRIPTION_NODE_NAME) return false;
    pReader->GetText(strDescription);
    return true;
}

// One address of "DID": one or two hexadecimal digits, blanks around them allowed.
bool ReadAddress(CString strText, BYTE& byAddress) {
    strText.Trim();
    // Empty pieces and pieces longer than two characters fail. With the digit check below, every
    // accepted text fits in a byte; for example " 4F " trims to "4F" and gives 0x4F.
    if (strText.IsEmpty() || strText.GetLength() > 2) return false;
    for (char16_t ch : strText.view())
        if (!((ch >= u'0' && ch <= u'9') || (ch >= u'A' && ch <= u'F') || (ch >= u'a' && ch <= u'f'))) return false;
    byAddress = static_cast<BYTE>(CUtility::_httoi(strText));
    return true;
}

// A translated text replaces the model's only when it says something.
void TakeText(const CString& strTranslated, CString& strText) {
    if (!strTranslated.IsEmpty()) strText = strTranslated;
}

}  // namespace

bool CRewriteItem::ReadChildInPlace(const CString& strName, CXmlReader* pReader) {
    return ReadDescription(strName, pReader, m_strDescription);
}

void CRewriteItem::ReadAttributes(CXmlReader* pReader) {
    m_strLid = pReader->GetAttribute(u"Lid");
    m_strText = pReader->GetAttribute(u"Text");
    // Without a code the choice's place in the list is what the ECU holds for it.
    const CString strCode = pReader->GetAttribute(u"Code");
    // Code is read as hexadecimal, so "6E" gives 110; without it the index given at construction
    // stays.
    if (!strCode.IsEmpty()) m_nCode = CUtility::_httoi(strCode);
}

CKVTXmlNode* CRewriteItemList::CreateNode(const char16_t* pszName) const {
    // The new item's index is the number of children read so far, so the first Item gets code 0
    // and the second code 1, unless they carry a Code.
    return std::u16string_view(pszName) == ITEM_NODE_NAME ? new CRewriteItem(GetChildCount()) : nullptr;
}

CRewriteItem* CRewriteItemList::GetItem(int nIndex) const {
    // An out-of-range index gives null instead of reading past the child list.
    return nIndex >= 0 && nIndex < GetChildCount() ? static_cast<CRewriteItem*>(GetChildAt(nIndex)) : nullptr;
}

CRewriteItem* CRewriteItemList::FindCode(int nCode) const {
    // Both searches are linear, and with duplicate codes or texts the first choice in model order
    // wins.
    for (int i = 0; i < GetItemCount(); ++i)
        if (GetItem(i)->m_nCode == nCode) return GetItem(i);
    return nullptr;
}

CRewriteItem* CRewriteItemList::FindText(const CString& strText) const {
    for (int i = 0; i < GetItemCount(); ++i)
        if (GetItem(i)->m_strText == strText) return GetItem(i);
    return nullptr;
}

void CRewriteCommand::ReadAttributes(CXmlReader* pReader) {
    // Clearing first keeps a re-read from mixing old addresses with new ones.
    m_arrAddresses.RemoveAll();
    const CString strDid = pReader->GetAttribute(u"DID");
    int nStart = 0;
    for (;;) {
        const int nComma = strDid.Find(u',', nStart);
        BYTE byAddress = 0;
        // Each comma-separated piece is read in turn, so "43,44" yields 0x43 then 0x44. One bad
        // piece, including the empty one after a trailing comma in "43," or an empty DID, empties
        // the whole list.
        if (!ReadAddress(nComma < 0 ? strDid.Mid(nStart) : strDid.Mid(nStart, nComma - nStart), byAddress)) {
            m_arrAddresses.RemoveAll();
            return;
        }
        m_arrAddresses.Add(byAddress);
        // The last piece has no comma after it, which ends the loop.
        if (nComma < 0) return;
        nStart = nComma + 1;
    }
}

CKVTXmlNode* CRewriteParameter::CreateNode(const char16_t* pszName) const {
    const std::u16string_view name(pszName);
    if (name == ITEM_LIST_NODE_NAME) return new CRewriteItemList;
    if (name == COMMAND_NODE_NAME) return new CRewriteCommand;
    return nullptr;
}

bool CRewriteParameter::ReadChildInPlace(const CString& strName, CXmlReader* pReader) {
    return ReadDescription(strName, pReader, m_strDescription);
}

void CRewriteParameter::ReadAttributes(CXmlReader* pReader) {
    m_strName = pReader->GetAttribute(u"Name");
    const CString strControl = pReader->GetAttribute(u"ControlType");
    // An unknown or missing ControlType falls back to CONTROL_NONE.
    if (strControl == u"Combo") m_nControlType = CONTROL_COMBO;
    else if (strControl == u"Edit") m_nControlType = CONTROL_EDIT;
    else if (strControl == u"Calender") m_nControlType = CONTROL_CALENDER;
    else m_nControlType = CONTROL_NONE;
    m_strParamKey = pReader->GetAttribute(u"ParamKey");
    m_strLid = pReader->GetAttribute(u"Lid");
    const CString strStd = pReader->GetAttribute(u"Std");
    // A missing Std counts as 1, the same as the member default.
    m_nStd = strStd.IsEmpty() ? 1 : CUtility::StrToIntW(strStd);
    m_strFormula = pReader->GetAttribute(u"Formula");
    // Every entry read from XML is an ECU entry; only the constructor of CAppRewriteParameter sets
    // the registry kind.
    m_nKind = KIND_ECU;
}

int CRewriteParameter::OnReadXmlFinish(const char16_t* pszName, CKVTXmlNode* pChild, CXmlReader* pReader) {
    // A second element of a kind replaces the first, as the entry has room for one.
    if (auto* pList = dynamic_cast<CRewriteItemList*>(pChild)) m_pItemList = pList;
    else if (auto* pCommand = dynamic_cast<CRewriteCommand*>(pChild)) m_pCommand = pCommand;
    return CKVTDataNode::OnReadXmlFinish(pszName, pChild, pReader);
}

CParameterItem* CRewriteParameter::GetParameterItem() const {
    const CModelParameter* pModel = GetModelParameter();
    const CParameterList* pList = pModel ? pModel->GetParamList() : nullptr;
    // Returns null when the entry has no model parameter, the model has no list, ParamKey is
    // empty, or the key is not found.
    return pList && !m_strParamKey.IsEmpty() ? pList->FindItem(m_strParamKey) : nullptr;
}

void CRewriteParameter::TranslateText(const CTRewriteParameterList& table) {
    const CTRewriteParameterList::SEntry* pEntry = table.Find(m_strLid);
    // An entry whose lid has no table record keeps all its texts, choices included.
    if (!pEntry) return;
    TakeText(pEntry->strName, m_strName);
    TakeText(pEntry->strDescription, m_strDescription);
    if (!m_pItemList) return;
    for (int i = 0; i < m_pItemList->GetItemCount(); ++i) {
        CRewriteItem* pItem = m_pItemList->GetItem(i);
        // Choices are matched by their own lid inside the entry's record; unmatched choices keep
        // their texts.
        if (const CTRewriteParameterList::SItem* pText = pEntry->mapItems.Find(pItem->m_strLid)) {
            TakeText(pText->strText, pItem->m_strText);
            TakeText(pText->strDescription, pItem->m_strDescription);
        }
    }
}

CAppRewriteParameter::CAppRewriteParameter(const CString& strName, const CString& strDescription, HKEY hRoot,
                                           const CString& strSubKey, const CString& strValueName)
    : m_hRoot(hRoot), m_strSubKey(strSubKey), m_strValueName(strValueName) {
    m_strName = strName;
    m_strDescription = strDescription;
    // ReadAttributes never sets CONTROL_REGISTRY or KIND_REGISTRY, so only entries built here
    // carry them.
    m_nControlType = CONTROL_REGISTRY;
    m_nKind = KIND_REGISTRY;
}
