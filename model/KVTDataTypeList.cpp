/*
 * Reads the list of data types: each "DataType" child is indexed by its name and then handed to
 * the base handling, which decides whether it stays a child.
 */
#include "model/KVTDataTypeList.h"

#include <string_view>

#include "model/KVTDataType.h"

const char16_t* const CKVTDataTypeList::DATA_TYPE_NODE_NAME = u"DataType";

CKVTXmlNode* CKVTDataTypeList::CreateNode(const char16_t* pszName) const {
    if (std::u16string_view(pszName) == DATA_TYPE_NODE_NAME) return new CKVTDataType;
    return nullptr;
}

int CKVTDataTypeList::OnReadXmlFinish(const char16_t* pszName, CKVTXmlNode* pChild, CXmlReader* pReader) {
    // Two types with the same name: the map points to the later one.
    if (auto* pType = dynamic_cast<CKVTDataType*>(pChild)) m_mapTypes.SetAt(pType->GetName(), pType);
    return CKVTDataNode::OnReadXmlFinish(pszName, pChild, pReader);
}

CKVTDataType* CKVTDataTypeList::GetDataType(const CString& strName) const {
    void* pType = nullptr;
    return m_mapTypes.Lookup(strName, pType) ? static_cast<CKVTDataType*>(pType) : nullptr;
}

void CKVTDataTypeList::TranslateText(const CTTextMap& table) {
    for (const auto& [name, pType] : m_mapTypes) static_cast<CKVTDataType*>(pType)->TranslateText(table);
}
