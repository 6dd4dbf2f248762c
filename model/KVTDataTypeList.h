// CKVTDataTypeList: the "DataTypeList" section, its data types by name.
#pragma once

#include "model/KVTDataNode.h"
#include "platform/Collections.h"
#include "platform/Export.h"
#include "platform/String.h"

class CKVTDataType;
class CTTextMap;

class KVTLL_EXPORT CKVTDataTypeList : public CKVTDataNode {
public:
    static const char16_t* const DATA_TYPE_NODE_NAME;   // "DataType"

    CKVTXmlNode* CreateNode(const char16_t* pszName) const override;
    int OnReadXmlFinish(const char16_t* pszName, CKVTXmlNode* pChild, CXmlReader* pReader) override;

    // The type of that name, or null.
    CKVTDataType* GetDataType(const CString& strName) const;
    int GetTypeCount() const { return m_mapTypes.GetCount(); }
    void TranslateText(const CTTextMap& table);

protected:
    ~CKVTDataTypeList() override = default;

private:
    CMapStringToPtr m_mapTypes;   // name -> CKVTDataType*, children of this list
};
