/*
 * Reads and writes service-report profiles as XML. A profile node has a Name attribute and item
 * children, and each item carries a table of string attributes, a SaveInExcel flag and its text.
 * ReadAttributes and Write both walk kItemAttributes, so the names and order of the item's
 * attributes stay the same in both directions.
 */
#include "files/ServiceReportProfileItem.h"

#include "files/ServiceReportProfileManager.h"
#include "utillib/XmlReader.h"
#include "utillib/XmlWriter.h"

const char16_t* const CServiceReportProfile::NODE_NAME = u"Profile";

namespace {

constexpr const char16_t* kProfileNameAttribute = u"Name";
constexpr const char16_t* kSaveInExcel = u"SaveInExcel";

// The item's string attributes in the order they are written.
struct SItemAttribute {
    const char16_t* pszName;
    CString SServiceReportItemValues::*pValue;
};
// Each row pairs an XML attribute name with the member it fills, so a row added here is both read
// and written.
constexpr SItemAttribute kItemAttributes[] = {
    {u"LargeImgPath", &SServiceReportItemValues::strLargeImgPath},
    {u"Path", &SServiceReportItemValues::strPath},
    {u"FontName", &SServiceReportItemValues::strFontName},
    {u"FontSize", &SServiceReportItemValues::strFontSize},
    {u"FontColor", &SServiceReportItemValues::strFontColor},
    {u"FontBold", &SServiceReportItemValues::strFontBold},
    {u"FontUnderline", &SServiceReportItemValues::strFontUnderline},
    {u"FontItalic", &SServiceReportItemValues::strFontItalic},
    {u"LargeImage", &SServiceReportItemValues::strLargeImage},
};

}  // namespace

void CServiceReportProfileItem::ReadAttributes(CXmlReader* pReader) {
    for (const SItemAttribute& attribute : kItemAttributes)
        m_values.*attribute.pValue = pReader->GetAttribute(attribute.pszName);
    // Any value other than "true", ignoring case, reads as false, including a missing attribute.
    m_values.bSaveInExcel = pReader->GetAttribute(kSaveInExcel).EqualsNoCase(u"true");
    pReader->GetText(m_values.strText);
}

void CServiceReportProfileItem::Write(CXmlWriter& writer) const {
    writer.StartTag(CServiceReportProfileManager::ITEM_NODE_NAME);
    for (const SItemAttribute& attribute : kItemAttributes) writer.Attribute(attribute.pszName, m_values.*attribute.pValue);
    // Written as "True" or "False", which the case-insensitive read above turns back into the same
    // flag.
    writer.Attribute(kSaveInExcel, m_values.bSaveInExcel ? u"True" : u"False");
    writer.CloseStartTag(0);
    writer.Text(m_values.strText, -1);
    writer.EndTag();
}

CKVTXmlNode* CServiceReportProfile::CreateNode(const char16_t* pszName) const {
    // Only the item node name creates an item; every other name goes to the base node's factory.
    if (CString(pszName) == CServiceReportProfileManager::ITEM_NODE_NAME) return new CServiceReportProfileItem;
    return CKVTDataNode::CreateNode(pszName);
}

void CServiceReportProfile::ReadAttributes(CXmlReader* pReader) { m_strName = pReader->GetAttribute(kProfileNameAttribute); }

void CServiceReportProfile::Write(CXmlWriter& writer) const {
    writer.StartTag(NODE_NAME);
    writer.Attribute(kProfileNameAttribute, m_strName);
    writer.CloseStartTag(0);
    for (int i = 0; i < GetChildCount(); ++i) GetItemAt(i)->Write(writer);
    writer.EndTag();
}
