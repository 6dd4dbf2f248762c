/*
 * Reads one data type. Each "DataValue" child is parsed into a throwaway node, and its device
 * value, display text and lid are copied into parallel arrays, where index i is the same entry in
 * each, and into two maps; the node is then discarded. Device-to-display lookups use the map,
 * while display-to-device lookups scan the arrays. Translation replaces display texts by lid and
 * then rebuilds the device map from the arrays.
 */
#include "model/KVTDataType.h"

#include <string_view>

#include "model/LanguageTables.h"
#include "utillib/XmlReader.h"

const char16_t* const CKVTDataType::TYPE_VALUE_NODE = u"DataValue";

namespace {

// One "DataValue": read for its three attributes, then dropped.
class CKVTDataValue : public CKVTDataNode {
public:
    void ReadAttributes(CXmlReader* pReader) override {
        m_strDeviceValue = pReader->GetAttribute(u"DeviceValue");
        m_strDisplayValue = pReader->GetAttribute(u"DisplayValue");
        m_strLid = pReader->GetAttribute(u"Lid");
    }
    CString m_strDeviceValue;
    CString m_strDisplayValue;
    CString m_strLid;
};

// A static empty text, so GetDisplayValue can return a reference for an unlisted value.
const CString kEmpty;

}  // namespace

CKVTXmlNode* CKVTDataType::CreateNode(const char16_t* pszName) const {
    if (std::u16string_view(pszName) == TYPE_VALUE_NODE) return new CKVTDataValue;
    return nullptr;
}

void CKVTDataType::ReadAttributes(CXmlReader* pReader) { m_strName = pReader->GetAttribute(u"Name"); }

int CKVTDataType::OnReadXmlFinish(const char16_t*, CKVTXmlNode* pChild, CXmlReader*) {
    if (const auto* pValue = dynamic_cast<const CKVTDataValue*>(pChild)) {
        // A device value listed twice: the map keeps the later text, and the arrays keep both
        // entries.
        m_mapDisplayByDevice.SetAt(pValue->m_strDeviceValue, pValue->m_strDisplayValue);
        m_arrDisplayNames.Add(pValue->m_strDisplayValue);
        m_mapDeviceByLid.SetAt(pValue->m_strLid, pValue->m_strDeviceValue);
        m_arrLids.Add(pValue->m_strLid);
        m_arrDeviceValues.Add(pValue->m_strDeviceValue);
    }
    // Every child is discarded, so a data type has no children once it has been read.
    return CHILD_DISCARD;
}

const CString& CKVTDataType::GetDisplayValue(const CString& strDeviceValue) const {
    const CString* pDisplay = m_mapDisplayByDevice.Find(strDeviceValue);
    return pDisplay ? *pDisplay : kEmpty;
}

int CKVTDataType::GetDeviceValue(const CString& strDisplay, CString& strDeviceValue) const {
    for (int i = 0; i < m_arrDisplayNames.GetSize(); ++i) {
        // The first match wins: with entries "Off" and "On", a display text "ON" gives the device
        // value at index 1.
        if (!m_arrDisplayNames[i].EqualsNoCase(strDisplay)) continue;
        strDeviceValue = m_arrDeviceValues[i];
        return 1;
    }
    return 0;
}

// A lid the table does not list keeps its current display text.
void CKVTDataType::TranslateText(const CTTextMap& table) {
    for (int i = 0; i < m_arrLids.GetSize(); ++i)
        if (const char* pszText = table.Find(m_arrLids[i])) m_arrDisplayNames[i].SetUtf8(pszText);
    // Rebuilt in document order, so that a device value listed twice keeps its last text
    // as when it was read.
    m_mapDisplayByDevice.RemoveAll();
    for (int i = 0; i < m_arrDeviceValues.GetSize(); ++i) m_mapDisplayByDevice.SetAt(m_arrDeviceValues[i], m_arrDisplayNames[i]);
}
