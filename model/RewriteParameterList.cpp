#include "model/RewriteParameterList.h"

#include "env/Utility.h"
#include "utillib/XmlReader.h"

const char16_t* const CRewriteParameterList::PARAMETER_NODE_NAME = u"Parameter";

CKVTXmlNode* CRewriteParameterList::CreateNode(const char16_t* pszName) const {
    if (CString(pszName) == PARAMETER_NODE_NAME) return new CKVTDataNode;
    return nullptr;
}

void CRewriteParameterList::ReadAttributes(CXmlReader* pReader) {
    m_strE2PActiveParamKey = pReader->GetAttribute(u"E2PActiveParamKey");
    m_bySFT = static_cast<BYTE>(CUtility::_httoi(pReader->GetAttribute(u"SFT")));
}
