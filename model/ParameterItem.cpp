/*
 * Builds parameter items from the model definition and answers per-unit questions about them. Each
 * "Format" child of an item's "FormatList" becomes a CParameterItemFormat. The item keeps these
 * formats in two places: a map keyed by unit that holds one reference per format, and a unit list
 * that keeps the reading order. Lookups for formula, graph range, threshold, decimal places and
 * unit key all go through the map. TranslateText renames units from a language table and rebuilds
 * both the map and the list. Each format compiles its formula lazily, and that compiled form is
 * shared across threads.
 */
#include "model/ParameterItem.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "env/Utility.h"
#include "model/KVTDataType.h"
#include "model/KVTDataTypeList.h"
#include "model/LanguageTables.h"
#include "model/ModelParameter.h"
#include "utillib/XmlAttributeNames.h"
#include "utillib/XmlReader.h"
#include "formula/CompiledFormula.h"

const char16_t* const CParameterItemFormat::FORMAT_NODE_NAME = u"Format";
const char16_t* const CParameterItem::FORMAT_LIST_NODE_NAME = u"FormatList";

namespace {

// Applied by CParameterItemFormat::ReadAttributes after hex parsing; for example "4" gives 4,
// while "A" (10) is capped to 6.
constexpr int kMaxDecimalPlaces = 6;

// Keys whose physical value is never shown negative under format version "1.1".
const char16_t* const kNoNegativeKeys[] = {u"duEU+g==", u"duEU/g==", u"dpA=", u"dpI="};

}  // namespace

void CParameterItemFormat::ReadAttributes(CXmlReader* pReader) {
    // The order must match kNames, because values are fetched by position.
    enum { FORMULA, UNIT, UNIT_KEY, LID, MIN, MAX, GRAPH_MIN, GRAPH_MAX, DECIMAL_PLACES };
    static const CXmlAttributeNames kNames{u"Formula", u"Unit", u"UnitKey", u"Lid", u"Min",
                                           u"Max", u"GraphMin", u"GraphMax", u"DecimalPlaces"};
    CXmlAttributeValues values;
    pReader->GetAttributes(kNames, values);
    m_strFormula = values.GetText(FORMULA);
    m_strUnit = values.GetText(UNIT);
    m_strUnitKey = values.GetText(UNIT_KEY);
    // When UnitKey is empty it falls back to Unit, so GetUnitKey then reports an empty key for
    // that format.
    if (m_strUnitKey.IsEmpty()) m_strUnitKey = m_strUnit;
    m_strLid = values.GetText(LID);
    // Numbers are read from the document's text as it is.
    if (const char* pszMin = values.Get(MIN); pszMin && *pszMin) {
        m_dThresholdMin = CUtility::StrToDoubleA(pszMin);
        m_dThresholdMax = CUtility::StrToDoubleA(values.Get(MAX));
        m_bHasThreshold = 1;
    }
    if (const char* pszGraphMin = values.Get(GRAPH_MIN); pszGraphMin && *pszGraphMin) {
        m_dGraphMin = CUtility::StrToDoubleA(pszGraphMin);
        m_dGraphMax = CUtility::StrToDoubleA(values.Get(GRAPH_MAX));
    }
    m_bHasGraphRange = 1;
    if (const char* pszPlaces = values.Get(DECIMAL_PLACES); pszPlaces && *pszPlaces) {
        // Hexadecimal by the file format, capped at 6; a value that reads as negative stays
        // as it is (-1 then means none).
        m_nDecimalPlaces = std::min(CUtility::HexToIntA(pszPlaces), kMaxDecimalPlaces);
    }
}

// Releases the map's references to the formats, then undoes the ParentLock taken in OnAttach.
CParameterItem::~CParameterItem() {
    RemoveAllFormat();
    ParentUnlock();
}

// Returning false hands any other child back to the caller. A "FormatList" is reported as handled
// even when it has no children.
bool CParameterItem::ReadChildInPlace(const CString& strName, CXmlReader* pReader) {
    // The "FormatList" element holds the formats only: they go straight into the item's
    // map, and the list itself is not kept.
    if (!strName.EqualsNoCase(FORMAT_LIST_NODE_NAME)) return false;
    if (!pReader->SetFirstChild()) return true;
    CString strChild;
    do {
        pReader->GetNodeName(strChild);
        // In a do-while loop, continue jumps to the Next() condition, so a skipped sibling still
        // advances the reader.
        if (strChild != CParameterItemFormat::FORMAT_NODE_NAME) continue;
        auto* pFormat = new CParameterItemFormat;
        pFormat->SetParent(this);
        pFormat->Init();
        pFormat->ReadXml(pReader);
        AddFormat(pFormat);
    } while (pReader->Next());
    return true;
}

void CParameterItem::ReadAttributes(CXmlReader* pReader) {
    // The order must match kNames, because values are fetched by position.
    enum {
        LENGTH, NAME, DISPLAY_NAME, KEY, SIGNAL, START_BYTE, DATA_TYPE, PARAM_ID, LID, UNIT_GROUP, STD, RAW_DATA,
        CONVERSION_METHOD, UNVERSIONED_KEY
    };
    // "Key_" followed by the model's key version names the item's key in that version; with
    // no version the name is "Key_" itself, read with the others.
    static const CXmlAttributeNames kNames{u"Length",   u"Name",      u"DisplayName", u"Key",
                                           u"Signal",   u"StartByte", u"DataType",    u"ParamId",
                                           u"Lid",      u"UnitGroup", u"Std",         u"RawData",
                                           u"ConversionMethod", u"Key_"};
    // The model may be null; the key version is then empty and the no-negative check is skipped.
    const CModelParameter* pModel = GetModelParameter();
    CXmlAttributeValues values;
    pReader->GetAttributes(kNames, values);

    m_nLength = CUtility::StrToIntA(values.Get(LENGTH));
    m_strName = values.GetText(NAME);
    m_strDisplayName = values.GetText(DISPLAY_NAME);
    m_strKey = values.GetText(KEY);
    m_strSignal = values.GetText(SIGNAL);
    // Cleared before the check, so reading the item again drops a flag set by an earlier reading.
    m_bNoNegativeValues = 0;
    if (pModel && pModel->GetFormatVersion().EqualsNoCase(u"1.1")) {
        for (const char16_t* pszKey : kNoNegativeKeys)
            if (m_strKey.EqualsNoCase(pszKey)) m_bNoNegativeValues = 1;
    }
    const CString strKeyVersion = pModel ? pModel->GetKeyVersion() : CString();
    // The key version selects the attribute name: with key version "B" the attribute read is
    // "Key_B".
    m_strEffectiveKey = strKeyVersion.IsEmpty() ? values.GetText(UNVERSIONED_KEY) : pReader->GetAttribute(u"Key_" + strKeyVersion);
    // When the versioned key is empty or absent, the item falls back to its plain Key.
    if (m_strEffectiveKey.IsEmpty()) m_strEffectiveKey = m_strKey;
    m_nStartByte = CUtility::StrToIntA(values.Get(START_BYTE));
    m_strDataType = values.GetText(DATA_TYPE);
    m_strParamId = values.GetText(PARAM_ID);
    m_strLid = values.GetText(LID);
    m_strUnitGroup = values.GetText(UNIT_GROUP);
    const char* pszStd = values.Get(STD);
    // Std defaults to 1 when the attribute is missing or empty; an explicit "0" gives 0.
    m_nStdLevel = pszStd && *pszStd ? CUtility::StrToIntA(pszStd) : 1;
    m_strRawDataFormula = values.GetText(RAW_DATA);
    m_strConversionMethod = values.GetText(CONVERSION_METHOD);
}

void CParameterItem::OnAttach() { ParentLock(); }

// A format already stored under the same unit loses the map's reference, unless it is the same
// object. The unit list always appends, so a repeated unit appears twice in the list while the map
// holds one format for it.
void CParameterItem::AddFormat(CParameterItemFormat* pFormat) {
    void* pOld = nullptr;
    if (m_mapFormats.Lookup(pFormat->m_strUnit, pOld) && pOld != pFormat)
        static_cast<CParameterItemFormat*>(pOld)->Release(0);
    pFormat->AddRef();
    pFormat->SetParent(this);   // its reading parent, the format list, is dropped
    m_mapFormats.SetAt(pFormat->m_strUnit, pFormat);
    m_arrUnits.Add(pFormat->m_strUnit);
}

// Returns null for an unknown unit; the caller receives no reference of its own.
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

// For an unknown unit, returns 0 and leaves dMin and dMax untouched.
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

// -1 covers both an unknown unit and a format with no decimal places set.
int CParameterItem::GetDecimalPlaces(const CString& strUnit) const {
    const CParameterItemFormat* pFormat = GetFormat(strUnit);
    return pFormat ? pFormat->m_nDecimalPlaces : -1;
}

// Example: min 0.5 and max 12 with 1 place give "0.5 - 12.0"; with no places set, %g gives "0.5 -
// 12".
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

// Linear search that returns the first matching position.
int CParameterItem::FindIndex(const CString& strUnit) const {
    for (int i = 0; i < m_arrUnits.GetSize(); ++i)
        if (m_arrUnits[i] == strUnit) return i;
    return -1;
}

// Out-of-range indices are clamped: -3 reads the first unit, and any index past the end reads the
// last one.
void CParameterItem::GetUnitAt(int nIndex, CString& strUnit) const {
    if (m_arrUnits.IsEmpty()) {
        strUnit.Empty();
        return;
    }
    strUnit = m_arrUnits[std::clamp(nIndex, 0, m_arrUnits.GetSize() - 1)];
}

// Matches on each format's current unit rather than on the map key, and reports the key only when
// it differs from the unit.
void CParameterItem::GetUnitKey(const CString& strUnit, CString& strKey) const {
    strKey.Empty();
    for (const auto& [unit, pValue] : m_mapFormats) {
        const auto* pFormat = static_cast<const CParameterItemFormat*>(pValue);
        if (pFormat->m_strUnit != strUnit) continue;
        if (pFormat->m_strUnitKey != strUnit) strKey = pFormat->m_strUnitKey;
        return;
    }
}

// Drops only the map's references; the unit list is left as it is.
void CParameterItem::RemoveAllFormat() {
    for (const auto& [unit, pFormat] : m_mapFormats) static_cast<CParameterItemFormat*>(pFormat)->Release(0);
    m_mapFormats.RemoveAll();
}

// The table is searched by the item's lid; when there is no entry, the name and all units stay
// unchanged.
void CParameterItem::TranslateText(const CTParameterList& table) {
    const CTParameterList::SEntry* pEntry = table.Find(m_strLid);
    if (!pEntry) return;
    m_strName.SetUtf8(pEntry->pszName);

    // Each format takes the unit its lid has in the table.
    bool bRenamed = false;
    for (const auto& [strUnit, pValue] : m_mapFormats) {
        auto* pFormat = static_cast<CParameterItemFormat*>(pValue);
        if (const char* pszUnit = table.FindUnit(*pEntry, pFormat->m_strLid)) {
            pFormat->m_strUnit.SetUtf8(pszUnit);
            // Records whether any unit actually changed, so the rebuild below runs only when it is
            // needed.
            bRenamed = bRenamed || pFormat->m_strUnit != strUnit;
        }
    }
    if (!bRenamed) return;

    // The unit list follows in place, in its order, and the map is entered again under
    // the new units (it is still keyed by the old ones meanwhile).
    CMapStringToPtr mapFormats;
    int nKept = 0;
    // Each old unit is still looked up in the old-keyed map. For example, if "km/h" and "mph" both
    // translate to "X", the later SetAt keeps the "mph" format under "X".
    for (int i = 0; i < m_arrUnits.GetSize(); ++i) {
        CParameterItemFormat* pFormat = GetFormat(m_arrUnits[i]);
        if (!pFormat) continue;
        mapFormats.SetAt(pFormat->m_strUnit, pFormat);
        m_arrUnits[nKept++] = pFormat->m_strUnit;
    }
    // Entries whose old unit no longer finds a format are removed, and the list is shortened to
    // the entries that were kept.
    m_arrUnits.SetSize(nKept);
    // A format that two translated units made collide is no longer in the map: it gives
    // up the map's reference.
    for (const auto& [unit, pValue] : m_mapFormats) {
        bool bKept = false;
        for (const auto& [newUnit, pNew] : mapFormats) bKept = bKept || pNew == pValue;
        if (!bKept) static_cast<CParameterItemFormat*>(pValue)->Release(0);
    }
    // The rebuilt map replaces the old one, together with its references.
    m_mapFormats = std::move(mapFormats);
}

// Deletes the compiled formula only if one was ever built.
CParameterItemFormat::~CParameterItemFormat() { delete m_pCompiledFormula.load(); }

// Compiles from m_strFormula on the first call; that stored form is then returned for the format's
// lifetime. The acquire load pairs with the acq_rel exchange, so a thread that sees the pointer
// also sees a fully built object.
const CCompiledFormula& CParameterItemFormat::GetCompiledFormula() const {
    if (const CCompiledFormula* pCompiled = m_pCompiledFormula.load(std::memory_order_acquire)) return *pCompiled;
    // Values on several threads may get here at once: the first stored form wins.
    auto* pNew = new CCompiledFormula(m_strFormula);
    const CCompiledFormula* pExpected = nullptr;
    if (m_pCompiledFormula.compare_exchange_strong(pExpected, pNew, std::memory_order_acq_rel)) return *pNew;
    // A failed exchange loads the winner into pExpected, so the losing thread deletes its own copy
    // and returns the winner's.
    delete pNew;
    return *pExpected;
}
