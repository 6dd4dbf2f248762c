#include "model/DTCItem.h"

#include "core/Utility.h"
#include "model/LanguageTables.h"
#include "utillib/XmlReader.h"

const char16_t* const CDTCItem::ERRORCODE_ATTRIBUTE = u"ErrorCode";
const char16_t* const CDTCItem::DESC_ATTRIBUTE = u"Description";
const char16_t* const CDTCItem::NAME_ATTRIBUTE = u"Name";
const char16_t* const CDTCItem::LID_ATTRIBUTE = u"Lid";
const char16_t* const CDTCItem::STD_ATTRIBUTE = u"Std";

CDTCItem::~CDTCItem() {
    if (m_bParentLocked) ParentUnlock();
}

void CDTCItem::OnAttach() {
    ParentLock();
    m_bParentLocked = true;
}

void CDTCItem::ReadAttributes(CXmlReader* pReader) {
    m_strLid = pReader->GetAttribute(LID_ATTRIBUTE);
    m_strName = pReader->GetAttribute(NAME_ATTRIBUTE);
    m_strErrorCode = pReader->GetAttribute(ERRORCODE_ATTRIBUTE);
    m_strDescription = pReader->GetAttribute(DESC_ATTRIBUTE);
    const CString strStd = pReader->GetAttribute(STD_ATTRIBUTE);
    m_nStdLevel = CUtility::StrToIntW(strStd.IsEmpty() ? CString(u"1") : strStd);
}

void CDTCItem::TranslateText(const CTDTCList& table) {
    const CTDTCList::SEntry* pEntry = table.Find(m_strLid);
    if (!pEntry) return;
    m_strName.SetUtf8(pEntry->pszName);
    m_strDescription.SetUtf8(pEntry->pszDescription);
}
