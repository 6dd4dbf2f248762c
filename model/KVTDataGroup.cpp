/*
 * Reads a data table. "Item" children become data items and are kept only when CheckMode shows
 * their "Std" level. The group locks its parent on attach and unlocks it on destruction. It can
 * take a translated name from a text table by its lid.
 */
#include "model/KVTDataGroup.h"

#include <string_view>

#include "model/KVTDataItem.h"
#include "model/LanguageTables.h"
#include "utillib/XmlReader.h"

const char16_t* const CKVTDataGroup::ITEM_NODE_NAME = u"Item";

CKVTDataGroup::~CKVTDataGroup() { ParentUnlock(); }

CKVTXmlNode* CKVTDataGroup::CreateNode(const char16_t* pszName) const {
    if (std::u16string_view(pszName) == ITEM_NODE_NAME) return new CKVTDataItem;
    return nullptr;
}

void CKVTDataGroup::ReadAttributes(CXmlReader* pReader) {
    m_strLid = pReader->GetAttribute(u"Lid");
    m_strName = pReader->GetAttribute(u"Name");
}

int CKVTDataGroup::OnReadXmlFinish(const char16_t* pszName, CKVTXmlNode* pChild, CXmlReader* pReader) {
    // An item hidden in the current internal mode returns 0 and skips the base's handling.
    if (auto* pItem = dynamic_cast<CKVTDataItem*>(pChild); pItem && !CheckMode(pItem->GetStdLevel())) return 0;
    return CKVTDataNode::OnReadXmlFinish(pszName, pChild, pReader);
}

void CKVTDataGroup::OnAttach() { ParentLock(); }

void CKVTDataGroup::TranslateText(const CTTextMap& table) {
    const char* pszName = table.Find(m_strLid);
    // Null or empty text from the table leaves the name read from XML.
    if (pszName && *pszName) m_strName.SetUtf8(pszName);
}
