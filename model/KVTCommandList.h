// CKVTCommandList: a list of named commands ("Command" of a data test list); each
// command node formats its own request.
#pragma once

#include "model/KVTDataNode.h"
#include "platform/Collections.h"
#include "platform/Export.h"
#include "platform/String.h"

class KVTLL_EXPORT CKVTCommandList : public CKVTDataNode {
public:
    static const char16_t* const ITEM_NODE_NAME;   // "Item"

    CKVTXmlNode* CreateNode(const char16_t* pszName) const override;
    int OnReadXmlFinish(const char16_t* pszName, CKVTXmlNode* pChild, CXmlReader* pReader) override;

    // The command of that name, or null.
    CKVTDataNode* GetCommand(const CString& strName) const;
    const CMapStringToPtr& GetCommands() const { return m_mapCommands; }

protected:
    ~CKVTCommandList() override = default;
    // The command class of the protocol.
    virtual CKVTDataNode* CreateCommand() const;

private:
    CMapStringToPtr m_mapCommands;   // "Name" -> command node, children of this list
};
