/*
 * Reads a rewrite list's "Parameter" children as entries, along with the list-wide write settings,
 * and passes translation to each entry in model order.
 */
#include "model/RewriteParameterList.h"

#include "env/Utility.h"
#include "model/RewriteParameter.h"
#include "utillib/XmlReader.h"

const char16_t* const CRewriteParameterList::PARAMETER_NODE_NAME = u"Parameter";

CKVTXmlNode* CRewriteParameterList::CreateNode(const char16_t* pszName) const {
    if (CString(pszName) == PARAMETER_NODE_NAME) return new CRewriteParameter;
    return nullptr;
}

void CRewriteParameterList::ReadAttributes(CXmlReader* pReader) {
    m_strE2PActiveParamKey = pReader->GetAttribute(u"E2PActiveParamKey");
    // SFT is read as hexadecimal and cut to its low byte.
    m_bySFT = static_cast<BYTE>(CUtility::_httoi(pReader->GetAttribute(u"SFT")));
}

void CRewriteParameterList::TranslateText(const CTRewriteParameterList& table) {
    for (int i = 0; i < GetParameterCount(); ++i) GetParameter(i)->TranslateText(table);
}

CRewriteParameter* CRewriteParameterList::GetParameter(int nIndex) const {
    // An out-of-range index gives null rather than reading past the child list.
    return nIndex >= 0 && nIndex < GetChildCount() ? static_cast<CRewriteParameter*>(GetChildAt(nIndex)) : nullptr;
}
