/*
 * Reads test items and their methods. An item makes "Description" children, takes their text and
 * drops them. "Test" children become methods, which are dropped when CheckMode hides their "Std"
 * level. Methods take a "Description" child's text the same way. Lookups find a method by number
 * among the children, or return the single method when there is only one. TranslateText overwrites
 * names and descriptions from a language table by lid. The item locks its group once attached and,
 * only then, unlocks it on destruction.
 */
#include "model/KVTDataTestItem.h"

#include <string_view>

#include "env/Utility.h"
#include "model/TKVTDataTestGroup_Item.h"
#include "utillib/XmlReader.h"

const char16_t* const CKVTDataTestItem::NAME_ATTRIBUTE = u"Name";
const char16_t* const CKVTDataTestItem::DESC_ATTRIBUTE = u"Description";
const char16_t* const CKVTDataTestItem::LID_ATTRIBUTE = u"Lid";
const char16_t* const CKVTDataTestItem::CONTROL_ATTRIBUTE = u"ControlType";
const char16_t* const CKVTDataTestItem::CONTROL_COMBO = u"ComboBox";
const char16_t* const CKVTDataTestItem::CONTROL_EDIT = u"Edit";
const char16_t* const CKVTDataTestItem::CONTROL_KEY_ATTRIBUTE = u"ControlKey";
const char16_t* const CKVTDataTestItem::CONT_EXE_ATTRIBUTE = u"ContinuousExecution";
const char16_t* const CKVTDataTestItem::TEST_NODE_NAME = u"Test";

namespace {

// A "Description" child: read for its text, which the owner takes, then dropped.
class CDescriptionNode : public CKVTDataNode {
public:
    // The text is read along with the attributes; the owner copies it and then discards this node.
    void ReadAttributes(CXmlReader* pReader) override { pReader->GetText(m_strText); }
    CString m_strText;
};

// "Description" matches in any case, while "Test" must match exactly.
bool IsDescription(const char16_t* pszName) { return CString(pszName).EqualsNoCase(CKVTDataTestItem::DESC_ATTRIBUTE); }

}  // namespace

CKVTXmlNode* CKVTDataTestMethod::CreateNode(const char16_t* pszName) const {
    return IsDescription(pszName) ? new CDescriptionNode : nullptr;
}

void CKVTDataTestMethod::ReadAttributes(CXmlReader* pReader) {
    const CString strMethod = pReader->GetAttribute(u"Method");
    // A missing "Method" leaves the method unavailable (-1); for example, Method="3" gives 3.
    m_nMethod = strMethod.IsEmpty() ? METHOD_NOT_AVAILABLE : CUtility::StrToIntW(strMethod);
    const CString strStd = pReader->GetAttribute(u"Std");
    // A missing or empty "Std" reads as level 1.
    m_nStdLevel = CUtility::StrToIntW(strStd.IsEmpty() ? CString(u"1") : strStd);
    m_strName = pReader->GetAttribute(u"Name");
    m_strDescriptionKey = pReader->GetAttribute(u"Lid");
}

int CKVTDataTestMethod::OnReadXmlFinish(const char16_t*, CKVTXmlNode* pChild, CXmlReader*) {
    if (const auto* pDescription = dynamic_cast<const CDescriptionNode*>(pChild))
        m_strDescription = pDescription->m_strText;
    // Every child of a method is discarded once its text is taken, so a method holds no children.
    return CHILD_DISCARD;
}

CKVTDataTestItem::~CKVTDataTestItem() {
    // Only an item whose OnAttach ran unlocks, so an item never attached leaves its group's count
    // alone.
    if (m_bParentLocked) ParentUnlock();
}

void CKVTDataTestItem::OnAttach() {
    ParentLock();
    m_bParentLocked = true;
}

CKVTXmlNode* CKVTDataTestItem::CreateNode(const char16_t* pszName) const {
    if (IsDescription(pszName)) return new CDescriptionNode;
    if (std::u16string_view(pszName) == TEST_NODE_NAME) return CreateTestMethod();
    return nullptr;
}

CKVTDataTestMethod* CKVTDataTestItem::CreateTestMethod() const { return new CKVTDataTestMethod; }

void CKVTDataTestItem::ReadAttributes(CXmlReader* pReader) {
    m_strLid = pReader->GetAttribute(LID_ATTRIBUTE);
    m_strName = pReader->GetAttribute(NAME_ATTRIBUTE);
    const CString strControl = pReader->GetAttribute(CONTROL_ATTRIBUTE);
    // The control defaults are reset on each read: no control, size 3. "Edit" gives size 5 and
    // "ComboBox" keeps 3, both compared case-sensitively.
    m_nControlType = CONTROL_NONE;
    m_wControlSize = 3;
    if (strControl == CONTROL_COMBO) {
        m_nControlType = CONTROL_TYPE_COMBO;
    } else if (strControl == CONTROL_EDIT) {
        m_nControlType = CONTROL_TYPE_EDIT;
        m_wControlSize = 5;
    }
    m_strControlKey = pReader->GetAttribute(CONTROL_KEY_ATTRIBUTE);
    m_strContinuousExecution = pReader->GetAttribute(CONT_EXE_ATTRIBUTE);
}

int CKVTDataTestItem::OnReadXmlFinish(const char16_t* pszName, CKVTXmlNode* pChild, CXmlReader* pReader) {
    if (const auto* pDescription = dynamic_cast<const CDescriptionNode*>(pChild)) {
        m_strDescription = pDescription->m_strText;
        return CHILD_DISCARD;
    }
    // A method whose level is hidden in the current internal mode is not kept; visible ones go to
    // the base.
    if (const auto* pMethod = dynamic_cast<const CKVTDataTestMethod*>(pChild); pMethod && !CheckMode(pMethod->m_nStdLevel))
        return CHILD_DISCARD;
    return CKVTDataNode::OnReadXmlFinish(pszName, pChild, pReader);
}

// Gives the child index of the first method with that number, or -1. For example, with methods
// numbered 1 and 3, FindIndex(3) is 1.
int CKVTDataTestItem::FindIndex(int nMethod) const {
    for (int i = 0; i < GetChildCount(); ++i) {
        const auto* pMethod = dynamic_cast<const CKVTDataTestMethod*>(GetChildAt(i));
        if (pMethod && pMethod->m_nMethod == nMethod) return i;
    }
    return -1;
}

int CKVTDataTestItem::GetAvailableTestMethodCount() const {
    int nCount = 0;
    for (int i = 0; i < GetChildCount(); ++i) {
        const auto* pMethod = dynamic_cast<const CKVTDataTestMethod*>(GetChildAt(i));
        // Methods read without a "Method" attribute are not counted.
        if (pMethod && pMethod->m_nMethod != CKVTDataTestMethod::METHOD_NOT_AVAILABLE) ++nCount;
    }
    return nCount;
}

CKVTDataTestMethod* CKVTDataTestItem::GetTestMethod(int nMethod) const {
    // A single method is returned whatever nMethod is; with two or more, the number must match.
    if (GetChildCount() == 0) return nullptr;
    if (GetChildCount() == 1) return dynamic_cast<CKVTDataTestMethod*>(GetChildAt(0));
    const int nIndex = FindIndex(nMethod);
    return nIndex < 0 ? nullptr : dynamic_cast<CKVTDataTestMethod*>(GetChildAt(nIndex));
}

CString CKVTDataTestItem::GetDescription(int nMethod) const {
    const CKVTDataTestMethod* pMethod = GetTestMethod(nMethod);
    // The method's own description wins when it is not empty; otherwise, or when no method is
    // found, the item's description is used.
    return pMethod && !pMethod->m_strDescription.IsEmpty() ? pMethod->m_strDescription : m_strDescription;
}

void CKVTDataTestItem::TranslateText(const CTKVTDataTestGroup_Item& table) {
    const CTKVTDataTestGroup_Item::SItem* pEntry = table.FindItem(m_strLid);
    if (!pEntry) return;
    m_strName = pEntry->strName;
    m_strDescription = pEntry->strDescription;
    for (int i = 0; i < GetChildCount(); ++i) {
        auto* pMethod = dynamic_cast<CKVTDataTestMethod*>(GetChildAt(i));
        if (!pMethod) continue;
        // A method whose key has no entry in the table keeps its current description.
        if (const CString* pText = pEntry->mapTestDescriptions.Find(pMethod->m_strDescriptionKey))
            pMethod->m_strDescription = *pText;
    }
}
