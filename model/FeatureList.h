// CFeatureList: the "FeatureList" section, read once per process into the feature table
// of the manager's model. Each child element (any name) names a page; its "Reset"
// attribute ("TRUE"/"FALSE", any case) becomes the page's FEATURE_RESET flag.
#pragma once

#include "model/KVTDataNode.h"
#include "platform/Export.h"

class CModelParameter;

class KVTLL_EXPORT CFeatureList : public CKVTDataNode {
public:
    // pTarget: the model whose feature table the entries fill (may be null: read, not kept).
    explicit CFeatureList(CModelParameter* pTarget) : m_pTarget(pTarget) {}

    CKVTXmlNode* CreateNode(const char16_t* pszName) const override;
    int OnReadXmlFinish(const char16_t* pszName, CKVTXmlNode* pChild, CXmlReader* pReader) override;

protected:
    ~CFeatureList() override = default;

private:
    CModelParameter* m_pTarget;
};
