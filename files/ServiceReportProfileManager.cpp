/*
 * Keeps the report profiles as a node tree, with profiles as the manager's children and each
 * profile's items as that profile's children. CreateNode builds the tree while reading, and
 * WriteToXML writes it back through each profile's Write. ReadProfile and WriteToXML use the two
 * paths fixed at construction, so a copy read from one place may be saved to another. AddProfile,
 * RemoveProfile and GetProfileItem match profile names exactly and may meet several profiles of
 * one name. GetXMLContent builds a separate text form with the static tag helpers, escaping every
 * value.
 */
#include "files/ServiceReportProfileManager.h"

#include "env/StoreFile.h"
#include "files/XmlStoreFile.h"

const char16_t* const CServiceReportProfileManager::FILE_NAME = u"AdviceProfile.xml";
const char16_t* const CServiceReportProfileManager::ITEM_NODE_NAME = u"Item";

namespace {

// kProfileRoot opens the saved file, and kContentRootName opens the text GetXMLContent returns;
// the two differ only in letter case.
constexpr const char16_t* kProfileRoot = u"xml";
constexpr const char16_t* kContentRootName = u"XML";

// The text with the five markup characters as entities, so that no value can end its
// quotes or element early.
CString Escaped(const CString& text) {
    CString result;
    for (int i = 0; i < text.GetLength(); ++i) {
        // All five characters are replaced in one pass, so an entity already in the text is
        // escaped again: "&lt;" becomes "&amp;lt;".
        switch (const char16_t ch = text[i]) {
        case u'&': result += u"&amp;"; break;
        case u'<': result += u"&lt;"; break;
        case u'>': result += u"&gt;"; break;
        case u'\'': result += u"&apos;"; break;
        case u'"': result += u"&quot;"; break;
        // Every other character, line breaks included, is copied unchanged.
        default: result += ch;
        }
    }
    return result;
}

}  // namespace

// The paths are copied here once; neither read nor write looks them up again.
CServiceReportProfileManager::CServiceReportProfileManager() {
    const SStoreFile file = LocateStoreFile(FILE_NAME);
    m_strReadPath = file.strReadPath;
    m_strWritePath = file.strWritePath;
}

// A successful read replaces every profile held, so profiles added since the last write are lost.
int CServiceReportProfileManager::ReadProfile() { return ReadXmlStore(*this, m_strReadPath); }

// Profiles are written in child order, each through its own Write under kProfileRoot.
int CServiceReportProfileManager::WriteToXML() {
    return WriteXmlStore(m_strWritePath, kProfileRoot, [this](CXmlWriter& writer) {
        for (int i = 0; i < GetChildCount(); ++i) GetProfileAt(i)->Write(writer);
    });
}

// The parameters come in a different order from the struct's fields (fontColor before fontSize),
// so each field is assigned by name rather than by position.
int CServiceReportProfileManager::AddProfile(const CString& profile, const CString& largeImgPath, const CString& path,
                                             const CString& text, const CString& fontName, const CString& fontColor,
                                             const CString& fontSize, const CString& fontBold,
                                             const CString& fontItalic, const CString& fontUnderline,
                                             const CString& largeImage, bool saveInExcel) {
    SServiceReportItemValues values;
    values.strText = text;
    values.strFontName = fontName;
    values.strFontSize = fontSize;
    values.strFontColor = fontColor;
    values.strFontBold = fontBold;
    values.strFontItalic = fontItalic;
    values.strFontUnderline = fontUnderline;
    values.strLargeImage = largeImage;
    values.strLargeImgPath = largeImgPath;
    values.strPath = path;
    values.bSaveInExcel = saveInExcel;
    return AddProfile(profile, values);
}

// Every profile of the name is visited, not just the first, so duplicate profiles all change. A
// profile of that name with no items counts as found and gains no item.
int CServiceReportProfileManager::AddProfile(const CString& profile, const SServiceReportItemValues& values) {
    bool found = false;
    for (int i = 0; i < GetChildCount(); ++i) {
        CServiceReportProfile* pProfile = GetProfileAt(i);
        if (pProfile->GetName() != profile) continue;
        found = true;
        // Each item of the profile is overwritten with the same values, so a profile of three
        // items ends with three equal items.
        for (int j = 0; j < pProfile->GetChildCount(); ++j) pProfile->GetItemAt(j)->SetValues(values);
    }
    // A profile is made only when no profile of the name exists. It gets exactly one item, and
    // both are handed to AddNode.
    if (!found) {
        CServiceReportProfile* pProfile = new CServiceReportProfile(profile);
        AddNode(pProfile);
        pProfile->AddNode(new CServiceReportProfileItem(values));
    }
    // The method has no failing case.
    return 1;
}

int CServiceReportProfileManager::RemoveProfile(const CString& profile) {
    int nRemoved = 0;
    // Walking from the end keeps the indices still to visit valid while RemoveChild shifts later
    // children down.
    for (int i = GetChildCount() - 1; i >= 0; --i)
        if (GetProfileAt(i)->GetName() == profile) nRemoved += RemoveChild(GetProfileAt(i));
    return nRemoved;
}

// Profiles with no items are passed over, so a later profile of the same name can still answer.
CServiceReportProfileItem* CServiceReportProfileManager::GetProfileItem(const CString& name) const {
    for (int i = 0; i < GetChildCount(); ++i) {
        const CServiceReportProfile* pProfile = GetProfileAt(i);
        if (pProfile->GetName() == name && pProfile->GetChildCount() > 0) return pProfile->GetItemAt(0);
    }
    return nullptr;
}

// Values are passed here raw, because the helpers escape them. Profiles are indented two tabs and
// items three, while the top tags have none.
CString CServiceReportProfileManager::GetXMLContent() const {
    CString content = CreateOpenTag(CString(), kContentRootName);
    for (int i = 0; i < GetChildCount(); ++i) {
        const CServiceReportProfile* pProfile = GetProfileAt(i);
        content += CreateOpenTagWithAttribute(u"\t\t", CServiceReportProfile::NODE_NAME, u"Name", pProfile->GetName());
        for (int j = 0; j < pProfile->GetChildCount(); ++j) {
            const SServiceReportItemValues& v = pProfile->GetItemAt(j)->GetValues();
            // Seven attributes in this fixed order, then the text. LargeImgPath, LargeImage and
            // SaveInExcel do not appear in this form.
            content += CreateNodeString(u"\t\t\t", ITEM_NODE_NAME, u"Path", v.strPath, u"FontName", v.strFontName,
                                        u"FontSize", v.strFontSize, u"FontColor", v.strFontColor, u"FontBold",
                                        v.strFontBold, u"FontUnderline", v.strFontUnderline, u"FontItalic",
                                        v.strFontItalic, v.strText);
        }
        content += CreateCloseTag(u"\t\t", CServiceReportProfile::NODE_NAME);
    }
    content += CreateCloseTag(CString(), kContentRootName);
    return content;
}

CString CServiceReportProfileManager::CreateOpenTag(const CString& indent, const CString& tag) {
    CString text;
    // The indent and tag are inserted as given; only attribute values and element text go through
    // Escaped.
    text.Format(u"%s<%s>\n", indent, tag);
    return text;
}

CString CServiceReportProfileManager::CreateOpenTagWithAttribute(const CString& indent, const CString& tag,
                                                                 const CString& attribute, const CString& value) {
    CString text;
    // The value sits in single quotes, which is why Escaped also turns ' into an entity. For
    // example, O'Neil gives Name='O&apos;Neil'.
    text.Format(u"%s<%s %s='%s' >\n", indent, tag, attribute, Escaped(value));
    return text;
}

CString CServiceReportProfileManager::CreateNodeString(
    const CString& indent, const CString& tag, const CString& attribute1, const CString& value1,
    const CString& attribute2, const CString& value2, const CString& attribute3, const CString& value3,
    const CString& attribute4, const CString& value4, const CString& attribute5, const CString& value5,
    const CString& attribute6, const CString& value6, const CString& attribute7, const CString& value7,
    const CString& text) {
    CString node;
    // The closing tag repeats tag, so the element closes with the name it opened with. An empty
    // text gives an empty element such as <Item ... ></Item>.
    node.Format(u"%s<%s %s='%s' %s='%s' %s='%s' %s='%s' %s='%s' %s='%s' %s='%s' >%s</%s>\n", indent, tag, attribute1,
                Escaped(value1), attribute2, Escaped(value2), attribute3, Escaped(value3), attribute4,
                Escaped(value4), attribute5, Escaped(value5), attribute6, Escaped(value6), attribute7,
                Escaped(value7), Escaped(text), tag);
    return node;
}

CString CServiceReportProfileManager::CreateCloseTag(const CString& indent, const CString& tag) {
    CString text;
    text.Format(u"%s</%s>\n", indent, tag);
    return text;
}

CKVTXmlNode* CServiceReportProfileManager::CreateNode(const char16_t* pszName) const {
    // The comparison is exact, so a name in any other letter case goes to the base class like any
    // unknown name.
    if (CString(pszName) == CServiceReportProfile::NODE_NAME) return new CServiceReportProfile;
    return CKVTDataNode::CreateNode(pszName);
}
