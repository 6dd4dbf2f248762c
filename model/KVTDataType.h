// CKVTDataType: a named mapping between device values and display texts ("DataType"
// entries of the "DataTypeList" section).
#pragma once

#include "model/KVTDataNode.h"
#include "platform/Collections.h"
#include "platform/Export.h"
#include "platform/String.h"

class CTTextMap;

class KVTLL_EXPORT CKVTDataType : public CKVTDataNode {
public:
    static const char16_t* const TYPE_VALUE_NODE;   // "DataValue"

    CKVTXmlNode* CreateNode(const char16_t* pszName) const override;
    void ReadAttributes(CXmlReader* pReader) override;
    int OnReadXmlFinish(const char16_t* pszName, CKVTXmlNode* pChild, CXmlReader* pReader) override;

    // The display text of a device value; empty text for a value the type does not list.
    const CString& GetDisplayValue(const CString& strDeviceValue) const;
    // 1 and the device value of the first entry whose display text equals strDisplay
    // ignoring case; 0 when there is none.
    int GetDeviceValue(const CString& strDisplay, CString& strDeviceValue) const;
    const CStringArray& GetDisplayNames() const { return m_arrDisplayNames; }
    const CString& GetName() const { return m_strName; }
    int GetValueCount() const { return m_arrDeviceValues.GetSize(); }
    const CString& GetDeviceValueAt(int nIndex) const { return m_arrDeviceValues[nIndex]; }
    const CString& GetLidAt(int nIndex) const { return m_arrLids[nIndex]; }
    // Display texts from the table, in the order of the values' lids.
    void TranslateText(const CTTextMap& table);

protected:
    ~CKVTDataType() override = default;

private:
    CString m_strName;
    CMapStringToString m_mapDisplayByDevice;
    CStringArray m_arrDisplayNames;
    CMapStringToString m_mapDeviceByLid;
    CStringArray m_arrLids;
    // The device value of each entry, in document order. Lids need not be unique (or
    // present at all), so the by-lid map alone would give one device value for many.
    CStringArray m_arrDeviceValues;
};
