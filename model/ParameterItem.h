// CParameterItem: the definition of one value that the ECU reports or accepts, read from
// a "Parameter" element, with one format per display unit (formula, limits, decimal
// places). CParameterItemFormat is one such format.
#pragma once

#include <atomic>

#include "model/KVTDataNode.h"
#include "platform/Collections.h"
#include "platform/Export.h"
#include "platform/String.h"

class CCompiledFormula;
class CKVTDataType;
class CTParameterList;

// One "Format" of a parameter: how the value is shown in one unit.
class KVTLL_EXPORT CParameterItemFormat : public CKVTDataNode {
public:
    static const char16_t* const FORMAT_NODE_NAME;   // "Format"

    void ReadAttributes(CXmlReader* pReader) override;

    CString m_strFormula;
    CString m_strUnit;
    CString m_strUnitKey;
    CString m_strLid;
    double m_dThresholdMin = 0.0;
    double m_dThresholdMax = 0.0;
    double m_dGraphMin = 0.0;
    double m_dGraphMax = 1.0;
    int m_bHasThreshold = 0;
    int m_bHasGraphRange = 0;
    int m_nDecimalPlaces = -1;

    // The formula parsed once for the value conversions, built on first use; the formula
    // text is read with the model and does not change once values convert with it.
    const CCompiledFormula& GetCompiledFormula() const;

protected:
    ~CParameterItemFormat() override;

private:
    mutable std::atomic<const CCompiledFormula*> m_pCompiledFormula{nullptr};
};

class KVTLL_EXPORT CParameterItem : public CKVTDataNode {
public:
    static const char16_t* const FORMAT_LIST_NODE_NAME;   // "FormatList"

    CParameterItem() = default;

    bool ReadChildInPlace(const CString& strName, CXmlReader* pReader) override;
    void ReadAttributes(CXmlReader* pReader) override;
    void OnAttach() override;

    // Enters a finished format under its unit; a second format of the same unit replaces
    // the first in the map and lists the unit a second time.
    void AddFormat(CParameterItemFormat* pFormat);
    // The format of a unit, or null.
    CParameterItemFormat* GetFormat(const CString& strUnit) const;

    void GetFormula(const CString& strUnit, CString& strFormula) const;
    CKVTDataType* GetDataType() const;
    int GetGraphMinMax(const CString& strUnit, double& dMin, double& dMax) const;
    int GetThresholdMinMax(const CString& strUnit, double& dMin, double& dMax) const;
    int GetDecimalPlaces(const CString& strUnit) const;
    void GetThresholdText(const CString& strUnit, CString& strText) const;
    int FindIndex(const CString& strUnit) const;
    void GetUnitAt(int nIndex, CString& strUnit) const;
    void GetUnitKey(const CString& strUnit, CString& strKey) const;
    int IsCustomType() const { return m_strDataType.IsEmpty() ? 0 : 1; }
    void RemoveAllFormat();
    void TranslateText(const CTParameterList& table);

    const CStringArray& GetUnits() const { return m_arrUnits; }
    int GetFormatCount() const { return m_mapFormats.GetCount(); }

    // The text the ECU reported for an item it shows as text in place of any number (the
    // serial controller's software version); null for items shown as numbers.
    virtual const CString* GetDeviceText() const { return nullptr; }

    int m_nLength = 0;
    CString m_strKey;
    CString m_strEffectiveKey;
    CString m_strName;
    CString m_strDisplayName;
    CString m_strSignal;
    int m_nStartByte = 0;
    CString m_strDataType;
    CString m_strUnitGroup;
    CStringArray m_arrUnits;
    CMapStringToPtr m_mapFormats;   // unit -> CParameterItemFormat*, one reference each
    CString m_strParamId;
    int m_nStdLevel = 1;
    CString m_strLid;
    CString m_strRawDataFormula;
    int m_bPrior = 0;
    int m_bNoNegativeValues = 0;
    CString m_strConversionMethod;

protected:
    ~CParameterItem() override;
};
