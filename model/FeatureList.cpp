#include "model/FeatureList.h"

#include "model/ModelParameter.h"
#include "platform/Bool.h"
#include "utillib/XmlReader.h"

namespace {

// One entry of the feature list: its "Reset" flag.
class CFeatureEntry : public CKVTDataNode {
public:
    void ReadAttributes(CXmlReader* pReader) override {
        // "TRUE" and "FALSE" in any case; anything else counts as not set.
        m_bReset = pReader->GetAttribute(u"Reset").EqualsNoCase(u"TRUE") ? 1 : 0;
    }
    int m_bReset = 0;
};

CModelParameter::PARAM_TYPE PageOfFeature(const CString& strName) {
    if (strName == u"AllHistory") return CModelParameter::PARAM_ALL_HISTORY;
    if (strName == u"DataList") return CModelParameter::PARAM_DATA_LIST;
    if (strName == u"SimpleDiagnosis") return CModelParameter::PARAM_SIMPLE_DIAGNOSIS;
    if (strName == u"FunctionTest") return CModelParameter::PARAM_FUNCTION_TEST;
    if (strName == u"InitialSettings") return CModelParameter::PARAM_INITIAL_SETTINGS;
    return CModelParameter::PARAM_DTC;   // "DTC" and every other name
}

}  // namespace

CKVTXmlNode* CFeatureList::CreateNode(const char16_t*) const { return new CFeatureEntry; }

int CFeatureList::OnReadXmlFinish(const char16_t* pszName, CKVTXmlNode* pChild, CXmlReader*) {
    const auto* pEntry = dynamic_cast<const CFeatureEntry*>(pChild);
    if (pEntry && m_pTarget)
        m_pTarget->SetFeatureFlag(PageOfFeature(pszName), CModelParameter::FEATURE_RESET, pEntry->m_bReset);
    return CHILD_DISCARD;
}
