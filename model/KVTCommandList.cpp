/*
 * Reads a command list. Each "Item" child becomes a command from CreateCommand, which subclasses
 * can override. When a command finishes reading, it is entered into a map under its "Name"
 * attribute, then handed to the base.
 */
#include "model/KVTCommandList.h"

#include <string_view>

#include "utillib/XmlReader.h"

const char16_t* const CKVTCommandList::ITEM_NODE_NAME = u"Item";

namespace {

// A command known by its name only; the protocols give commands their request bytes.
class CNamedCommand : public CKVTDataNode {
public:
    void ReadAttributes(CXmlReader* pReader) override { m_strName = pReader->GetAttribute(u"Name"); }
    CString m_strName;
};

}  // namespace

CKVTXmlNode* CKVTCommandList::CreateNode(const char16_t* pszName) const {
    // The name must match "Item" exactly, case included.
    if (std::u16string_view(pszName) == ITEM_NODE_NAME) return CreateCommand();
    return nullptr;
}

CKVTDataNode* CKVTCommandList::CreateCommand() const { return new CNamedCommand; }

int CKVTCommandList::OnReadXmlFinish(const char16_t* pszName, CKVTXmlNode* pChild, CXmlReader* pReader) {
    if (auto* pCommand = dynamic_cast<CKVTDataNode*>(pChild))
        m_mapCommands.SetAt(pReader->GetAttribute(u"Name"), pCommand);
    return CKVTDataNode::OnReadXmlFinish(pszName, pChild, pReader);
}

CKVTDataNode* CKVTCommandList::GetCommand(const CString& strName) const {
    void* pCommand = nullptr;
    // Lookup fills pCommand only on a hit; a miss gives null.
    return m_mapCommands.Lookup(strName, pCommand) ? static_cast<CKVTDataNode*>(pCommand) : nullptr;
}
