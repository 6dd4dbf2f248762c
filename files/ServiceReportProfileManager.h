// CServiceReportProfileManager: the report profiles, per profile the look of its report
// entries (CServiceReportProfileItem), held in "AdviceProfile.xml" in the folder that
// LocateStoreFile gives (the installation, or the user's own folder when the installation
// cannot be written; a profile shipped with the installation is read until the user's
// own copy is written).
//
// The host creates the manager with new and holds it through its reference count
// (CClassRef).
#pragma once

#include "files/ServiceReportProfileItem.h"
#include "model/KVTDataNode.h"
#include "platform/Export.h"
#include "platform/String.h"

class KVTLL_EXPORT CServiceReportProfileManager : public CKVTDataNode {
public:
    static const char16_t* const FILE_NAME;        // "AdviceProfile.xml"
    static const char16_t* const ITEM_NODE_NAME;   // "Item"

    CServiceReportProfileManager();

    // Reads the file in place of what is held: 1 when it was read; 0 when it does not
    // open (missing, or not a well-formed document), and everything held stays.
    int ReadProfile();
    // Writes every profile; 1 when the file was replaced, 0 when it could not be (the old
    // file then stays as it was).
    int WriteToXML();

    // Every item of every profile of that name takes the values; without such a profile a
    // new one with one item of these values is appended. Returns 1.
    int AddProfile(const CString& profile, const CString& largeImgPath, const CString& path, const CString& text,
                   const CString& fontName, const CString& fontColor, const CString& fontSize, const CString& fontBold,
                   const CString& fontItalic, const CString& fontUnderline, const CString& largeImage,
                   bool saveInExcel);
    int AddProfile(const CString& profile, const SServiceReportItemValues& values);
    // Removes every profile of that name with its items; how many there were.
    int RemoveProfile(const CString& profile);
    // The first item of the first profile of that name that has an item; null when none.
    CServiceReportProfileItem* GetProfileItem(const CString& name) const;
    CServiceReportProfile* GetProfileAt(int nIndex) const {
        return static_cast<CServiceReportProfile*>(GetChildAt(nIndex));
    }

    // The profiles as one XML text, without touching any file; every value and text is
    // escaped.
    CString GetXMLContent() const;
    // "<indent><tag>\n"
    static CString CreateOpenTag(const CString& indent, const CString& tag);
    // "<indent><tag attribute='value' >\n"
    static CString CreateOpenTagWithAttribute(const CString& indent, const CString& tag, const CString& attribute,
                                              const CString& value);
    // "<indent><tag a1='v1' ... a7='v7' >text</tag>\n"
    static CString CreateNodeString(const CString& indent, const CString& tag, const CString& attribute1,
                                    const CString& value1, const CString& attribute2, const CString& value2,
                                    const CString& attribute3, const CString& value3, const CString& attribute4,
                                    const CString& value4, const CString& attribute5, const CString& value5,
                                    const CString& attribute6, const CString& value6, const CString& attribute7,
                                    const CString& value7, const CString& text);
    // "<indent></tag>\n"
    static CString CreateCloseTag(const CString& indent, const CString& tag);

    // "Profile" makes a profile; anything else is skipped.
    CKVTXmlNode* CreateNode(const char16_t* pszName) const override;

    // The file read and the file written (see LocateStoreFile).
    const CString& GetReadPath() const { return m_strReadPath; }
    const CString& GetWritePath() const { return m_strWritePath; }

protected:
    ~CServiceReportProfileManager() override = default;

private:
    CString m_strReadPath;
    CString m_strWritePath;
};
