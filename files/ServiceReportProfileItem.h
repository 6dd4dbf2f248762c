// The nodes of the report profile (AdviceProfile.xml): a profile, and the look of one
// report entry it holds (text, fonts, images, whether it is saved to a spreadsheet).
//
//   <xml>
//     <Profile Name="...">
//       <Item LargeImgPath="..." Path="..." FontName="..." FontSize="..." FontColor="..."
//             FontBold="..." FontUnderline="..." FontItalic="..." LargeImage="..."
//             SaveInExcel="True|False">text</Item>
#pragma once

#include "model/KVTDataNode.h"
#include "platform/Export.h"
#include "platform/String.h"

class CXmlWriter;

// What one item holds.
struct SServiceReportItemValues {
    CString strText;
    CString strFontName;
    CString strFontSize;
    CString strFontColor;
    CString strFontBold;
    CString strFontItalic;
    CString strFontUnderline;
    CString strLargeImage;
    CString strLargeImgPath;
    CString strPath;
    bool bSaveInExcel = false;
};

class KVTLL_EXPORT CServiceReportProfileItem : public CKVTDataNode {
public:
    CServiceReportProfileItem() = default;
    explicit CServiceReportProfileItem(const SServiceReportItemValues& values) : m_values(values) {}

    // The attributes (empty when absent; SaveInExcel set when it reads "true" in any
    // letter case) and the element's text.
    void ReadAttributes(CXmlReader* pReader) override;
    void Write(CXmlWriter& writer) const;

    const SServiceReportItemValues& GetValues() const { return m_values; }
    void SetValues(const SServiceReportItemValues& values) { m_values = values; }

protected:
    ~CServiceReportProfileItem() override = default;

private:
    SServiceReportItemValues m_values;
};

class KVTLL_EXPORT CServiceReportProfile : public CKVTDataNode {
public:
    static const char16_t* const NODE_NAME;   // "Profile"

    CServiceReportProfile() = default;
    explicit CServiceReportProfile(const CString& name) : m_strName(name) {}

    // "Item" makes an item; anything else is skipped.
    CKVTXmlNode* CreateNode(const char16_t* pszName) const override;
    void ReadAttributes(CXmlReader* pReader) override;
    void Write(CXmlWriter& writer) const;

    const CString& GetName() const { return m_strName; }
    CServiceReportProfileItem* GetItemAt(int nIndex) const {
        return static_cast<CServiceReportProfileItem*>(GetChildAt(nIndex));
    }

protected:
    ~CServiceReportProfile() override = default;

private:
    CString m_strName;
};
