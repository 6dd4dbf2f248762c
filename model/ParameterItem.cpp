#include "model/ParameterItem.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "core/Utility.h"
#include "model/KVTDataType.h"
#include "model/KVTDataTypeList.h"
#include "model/LanguageTables.h"
#include "model/ModelParameter.h"
#include "utillib/XmlReader.h"
#include "values/CompiledFormula.h"

const char16_t* const CParameterItemFormat::FORMAT_NODE_NAME = u"Format";
const char16_t* const CParameterItem::FORMAT_LIST_NODE_NAME = u"FormatList";

namespace {

constexpr int kMaxDecimalPlaces = 6;

// Keys whose physical value is never shown negative under format version "1.1".
const char16_t* const kNoNegativeKeys[] = {u"duEU+g==", u"duEU/g==", u"dpA=", u"dpI="};

// Case folding keeps the length: every other child of a parameter is told apart without
// building a string, which a model of ten thousand parameters would do twice each.
bool IsFormatList(const char16_t* pszName) {
    if (!pszName) return false;
    const std::u16string_view name(pszName);
    return name.size() == std::u16string_view(CParameterItem::FORMAT_LIST_NODE_NAME).size() &&
           CString(name).EqualsNoCase(CParameterItem::FORMAT_LIST_NODE_NAME);
}

// The "FormatList" element: hands each finished "Format" to the owning item and is
// dropped itself, so formats live in the item's map only.
class CParameterFormatList : public CKVTDataNode {
public:
    CKVTXmlNode* CreateNode(const char16_t* pszName) const override {
        if (std::u16string_view(pszName) == CParameterItemFormat::FORMAT_NODE_NAME) return new CParameterItemFormat;
        return nullptr;
    }
    int OnReadXmlFinish(const char16_t*, CKVTXmlNode* pChild, CXmlReader*) override {
        auto* pItem = dynamic_cast<CParameterItem*>(GetParent());
        auto* pFormat = static_cast<CParameterItemFormat*>(pChild);
        if (!pItem) return 0;
        pItem->AddFormat(pFormat);
        return 2;   // held by the item's map
    }
};

}  // namespace

void CParameterItemFormat::ReadAttributes(CXmlReader* pReader) {
    // Attributes are read one by one: a model holds tens of thousands of these elements,
    // and a map of all attributes per element costs more than the parse itself.
    const auto Attribute = [pReader](const char16_t* pszName) { return pReader->GetAttribute(pszName); };
    m_strFormula = Attribute(u"Formula");
    m_strUnit = Attribute(u"Unit");
    m_strUnitKey = Attribute(u"UnitKey");
    if (m_strUnitKey.IsEmpty()) m_strUnitKey = m_strUnit;
    m_strLid = Attribute(u"Lid");
    const CString strMin = Attribute(u"Min");
    if (!strMin.IsEmpty()) {
        m_dThresholdMin = CUtility::StrToDouble(strMin);
        m_dThresholdMax = CUtility::StrToDouble(Attribute(u"Max"));
        m_bHasThreshold = 1;
    }
    const CString strGraphMin = Attribute(u"GraphMin");
    if (!strGraphMin.IsEmpty()) {
        m_dGraphMin = CUtility::StrToDouble(strGraphMin);
        m_dGraphMax = CUtility::StrToDouble(Attribute(u"GraphMax"));
    }
    m_bHasGraphRange = 1;
    const CString strPlaces = Attribute(u"DecimalPlaces");
    if (!strPlaces.IsEmpty()) {
        // Hexadecimal by the file format; negative or wrapped values clamp to 0 as well.
        m_nDecimalPlaces = std::clamp(CUtility::_httoi(strPlaces), 0, kMaxDecimalPlaces);
    }
}

CParameterItem::~CParameterItem() {
    RemoveAllFormat();
    ParentUnlock();
}

CKVTXmlNode* CParameterItem::CreateNode(const char16_t* pszName) const {
    if (IsFormatList(pszName)) return new CParameterFormatList;
    return nullptr;
}

void CParameterItem::ReadAttributes(CXmlReader* pReader) {
    const auto Attribute = [pReader](const char16_t* pszName) { return pReader->GetAttribute(pszName); };
    const CModelParameter* pModel = GetModelParameter();

    m_nLength = CUtility::StrToIntW(Attribute(u"Length"));
    m_strName = Attribute(u"Name");
    m_strDisplayName = Attribute(u"DisplayName");
    m_strKey = Attribute(u"Key");
    m_strSignal = Attribute(u"Signal");
    m_bNoNegativeValues = 0;
    if (pModel && pModel->GetFormatVersion().EqualsNoCase(u"1.1")) {
        for (const char16_t* pszKey : kNoNegativeKeys)
            if (m_strKey.EqualsNoCase(pszKey)) m_bNoNegativeValues = 1;
    }
    CString strKeyAttribute(u"Key_");
    if (pModel) strKeyAttribute += pModel->GetKeyVersion();
    m_strEffectiveKey = Attribute(strKeyAttribute.GetString());
    if (m_strEffectiveKey.IsEmpty()) m_strEffectiveKey = m_strKey;
    m_nStartByte = CUtility::StrToIntW(Attribute(u"StartByte"));
    m_strDataType = Attribute(u"DataType");
    m_strParamId = Attribute(u"ParamId");
    m_strLid = Attribute(u"Lid");
    m_strUnitGroup = Attribute(u"UnitGroup");
    CString strStd = Attribute(u"Std");
    m_nStdLevel = CUtility::StrToIntW(strStd.IsEmpty() ? CString(u"1") : strStd);
    m_strRawDataFormula = Attribute(u"RawData");
    m_strConversionMethod = Attribute(u"ConversionMethod");
}

int CParameterItem::OnReadXmlFinish(const char16_t* pszName, CKVTXmlNode* pChild, CXmlReader* pReader) {
    // The format list has handed its formats over; it is not kept.
    if (IsFormatList(pszName)) return 0;
    return CKVTDataNode::OnReadXmlFinish(pszName, pChild, pReader);
}

void CParameterItem::OnAttach() { ParentLock(); }

void CParameterItem::AddFormat(CParameterItemFormat* pFormat) {
    void* pOld = nullptr;
    if (m_mapFormats.Lookup(pFormat->m_strUnit, pOld) && pOld != pFormat)
        static_cast<CParameterItemFormat*>(pOld)->Release(0);
    pFormat->AddRef();
    pFormat->SetParent(this);   // its reading parent, the format list, is dropped
    m_mapFormats.SetAt(pFormat->m_strUnit, pFormat);
    m_arrUnits.Add(pFormat->m_strUnit);
}

CParameterItemFormat* CParameterItem::GetFormat(const CString& strUnit) const {
    void* pFormat = nullptr;
    return m_mapFormats.Lookup(strUnit, pFormat) ? static_cast<CParameterItemFormat*>(pFormat) : nullptr;
}

void CParameterItem::GetFormula(const CString& strUnit, CString& strFormula) const {
    const CParameterItemFormat* pFormat = GetFormat(strUnit);
    strFormula = pFormat ? pFormat->m_strFormula : CString();
}

CKVTDataType* CParameterItem::GetDataType() const {
    const CModelParameter* pModel = GetModelParameter();
    if (m_strDataType.IsEmpty() || !pModel || !pModel->GetDataTypeList()) return nullptr;
    return pModel->GetDataTypeList()->GetDataType(m_strDataType);
}

int CParameterItem::GetGraphMinMax(const CString& strUnit, double& dMin, double& dMax) const {
    const CParameterItemFormat* pFormat = GetFormat(strUnit);
    if (!pFormat) return 0;
    dMin = pFormat->m_dGraphMin;
    dMax = pFormat->m_dGraphMax;
    return pFormat->m_bHasGraphRange;
}

int CParameterItem::GetThresholdMinMax(const CString& strUnit, double& dMin, double& dMax) const {
    const CParameterItemFormat* pFormat = GetFormat(strUnit);
    if (!pFormat) return 0;
    dMin = pFormat->m_dThresholdMin;
    dMax = pFormat->m_dThresholdMax;
    return pFormat->m_bHasThreshold;
}

int CParameterItem::GetDecimalPlaces(const CString& strUnit) const {
    const CParameterItemFormat* pFormat = GetFormat(strUnit);
    return pFormat ? pFormat->m_nDecimalPlaces : -1;
}

void CParameterItem::GetThresholdText(const CString& strUnit, CString& strText) const {
    double dMin = 0.0;
    double dMax = 0.0;
    if (!GetThresholdMinMax(strUnit, dMin, dMax)) {
        strText.Empty();
        return;
    }
    const int nPlaces = GetDecimalPlaces(strUnit);
    if (nPlaces == -1)
        strText.Format(u"%g - %g", dMin, dMax);
    else
        strText.Format(u"%0.*f - %0.*f", nPlaces, dMin, nPlaces, dMax);
}

int CParameterItem::FindIndex(const CString& strUnit) const {
    for (int i = 0; i < m_arrUnits.GetSize(); ++i)
        if (m_arrUnits[i] == strUnit) return i;
    return -1;
}

void CParameterItem::GetUnitAt(int nIndex, CString& strUnit) const {
    if (m_arrUnits.IsEmpty()) {
        strUnit.Empty();
        return;
    }
    strUnit = m_arrUnits[std::clamp(nIndex, 0, m_arrUnits.GetSize() - 1)];
}

void CParameterItem::GetUnitKey(const CString& strUnit, CString& strKey) const {
    strKey.Empty();
    for (const auto& [unit, pValue] : m_mapFormats) {
        const auto* pFormat = static_cast<const CParameterItemFormat*>(pValue);
        if (pFormat->m_strUnit != strUnit) continue;
        if (pFormat->m_strUnitKey != strUnit) strKey = pFormat->m_strUnitKey;
        return;
    }
}

void CParameterItem::RemoveAllFormat() {
    for (const auto& [unit, pFormat] : m_mapFormats) static_cast<CParameterItemFormat*>(pFormat)->Release(0);
    m_mapFormats.RemoveAll();
}

void CParameterItem::TranslateText(const CTParameterList& table) {
    const CTParameterList::SEntry* pEntry = table.Find(m_strLid);
    if (!pEntry) return;
    m_strName = pEntry->strName;

    // Units are rebuilt in their order from the (translated) formats, and the map under
    // the new units.
    CStringArray arrUnits;
    CMapStringToPtr mapFormats;
    for (const CString& strUnit : m_arrUnits) {
        CParameterItemFormat* pFormat = GetFormat(strUnit);
        if (!pFormat) continue;
        if (const CString* pUnit = pEntry->FindUnit(pFormat->m_strLid)) pFormat->m_strUnit = *pUnit;
        mapFormats.SetAt(pFormat->m_strUnit, pFormat);
        arrUnits.Add(pFormat->m_strUnit);
    }
    // A format that two translated units made collide is no longer in the map: it gives
    // up the map's reference.
    for (const auto& [unit, pValue] : m_mapFormats) {
        bool bKept = false;
        for (const auto& [newUnit, pNew] : mapFormats) bKept = bKept || pNew == pValue;
        if (!bKept) static_cast<CParameterItemFormat*>(pValue)->Release(0);
    }
    m_arrUnits = std::move(arrUnits);
    m_mapFormats = std::move(mapFormats);
}

CParameterItemFormat::~CParameterItemFormat() { delete m_pCompiledFormula.load(); }

const CCompiledFormula& CParameterItemFormat::GetCompiledFormula() const {
    if (const CCompiledFormula* pCompiled = m_pCompiledFormula.load(std::memory_order_acquire)) return *pCompiled;
    // Values on several threads may get here at once: the first stored form wins.
    auto* pNew = new CCompiledFormula(m_strFormula);
    const CCompiledFormula* pExpected = nullptr;
    if (m_pCompiledFormula.compare_exchange_strong(pExpected, pNew, std::memory_order_acq_rel)) return *pNew;
    delete pNew;
    return *pExpected;
}
