/*
 * Reads one trouble code from the XML attributes in a single lookup, and later replaces its name
 * and description from a language table. OnAttach locks the parent and records that it did, so the
 * destructor unlocks only an item that was attached.
 */
#include "model/DTCItem.h"

#include "env/Utility.h"
#include "model/LanguageTables.h"
#include "utillib/XmlAttributeNames.h"
#include "utillib/XmlReader.h"

const char16_t* const CDTCItem::ERRORCODE_ATTRIBUTE = u"ErrorCode";
const char16_t* const CDTCItem::DESC_ATTRIBUTE = u"Description";
const char16_t* const CDTCItem::NAME_ATTRIBUTE = u"Name";
const char16_t* const CDTCItem::LID_ATTRIBUTE = u"Lid";
const char16_t* const CDTCItem::STD_ATTRIBUTE = u"Std";

CDTCItem::~CDTCItem() {
    // An item never attached has taken no lock, so it must not release one.
    if (m_bParentLocked) ParentUnlock();
}

void CDTCItem::OnAttach() {
    ParentLock();
    m_bParentLocked = true;
}

void CDTCItem::ReadAttributes(CXmlReader* pReader) {
    // The enum order must match the order of kNames, because the values are read back by these
    // indices.
    enum { LID, NAME, ERROR_CODE, DESCRIPTION, STD };
    static const CXmlAttributeNames kNames{LID_ATTRIBUTE, NAME_ATTRIBUTE, ERRORCODE_ATTRIBUTE, DESC_ATTRIBUTE, STD_ATTRIBUTE};
    CXmlAttributeValues values;
    pReader->GetAttributes(kNames, values);
    m_strLid = values.GetText(LID);
    m_strName = values.GetText(NAME);
    m_strErrorCode = values.GetText(ERROR_CODE);
    m_strDescription = values.GetText(DESCRIPTION);
    const char* pszStd = values.Get(STD);
    // A missing or empty Std gives level 1; "2" gives 2.
    m_nStdLevel = pszStd && *pszStd ? CUtility::StrToIntA(pszStd) : 1;
}

void CDTCItem::TranslateText(const CTDTCList& table) {
    const CTDTCList::SEntry* pEntry = table.Find(m_strLid);
    // Without an entry for the lid, the texts read from the model stay.
    if (!pEntry) return;
    m_strName.SetUtf8(pEntry->pszName);
    m_strDescription.SetUtf8(pEntry->pszDescription);
}
