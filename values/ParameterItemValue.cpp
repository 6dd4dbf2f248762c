#include "values/ParameterItemValue.h"

#include <cmath>

#include "env/Utility.h"
#include "model/KVTDataType.h"
#include "model/ParameterItem.h"
#include "formula/CompiledFormula.h"
#include "formula/FormulaTranslator.h"
#include "formula/FormulaVariables.h"
#include "session/SessionState.h"

namespace {

const char16_t* const kDeviceValueName = u"DATA";
const char16_t* const kAsciiConversion = u"ASCII";

// The controller's own text of a serial item (its software version), which is shown in
// place of any number; null for every other item or protocol.
const CString* DeviceTextOf(const CParameterItem* pItem) {
    // Asking for an existing session only: showing a value must not start one.
    const CSessionState* pSession = CSessionState::GetExisting();
    if (!pSession || pSession->GetTargetProtocol() != KVT_PROTOCOL_SERIAL || !pItem) return nullptr;
    return pItem->GetDeviceText();
}

}  // namespace

CParameterItemValue::CParameterItemValue(const CParameterItemValue& other)
    : CClassBase(other),
      m_nDeviceValue(other.m_nDeviceValue),
      m_bRead(other.m_bRead),
      m_bRecalc(other.m_bRecalc),
      m_bVisible(other.m_bVisible),
      m_strUnit(other.m_strUnit),
      m_dDisplayValue(other.m_dDisplayValue),
      m_pParameterItem(other.m_pParameterItem),
      m_nUnitCount(other.m_nUnitCount) {}

CParameterItemValue& CParameterItemValue::operator=(const CParameterItemValue& other) {
    CClassBase::operator=(other);
    m_nDeviceValue = other.m_nDeviceValue;
    m_bRead = other.m_bRead;
    m_bRecalc = other.m_bRecalc;
    m_bVisible = other.m_bVisible;
    m_strUnit = other.m_strUnit;
    m_dDisplayValue = other.m_dDisplayValue;
    m_pParameterItem = other.m_pParameterItem;
    m_nUnitCount = other.m_nUnitCount;
    return *this;
}

// Out of line: the holder of the parameter item needs the complete class.
CParameterItemValue::CParameterItemValue() = default;
CParameterItemValue::~CParameterItemValue() = default;

const CString& CParameterItemValue::GetUnit() const { return m_strUnit; }

int CParameterItemValue::GetUnitCount() const { return m_nUnitCount; }

const char16_t* const CParameterItemValue::UNREAD_TEXT = u"\u2014";

void CParameterItemValue::SetDeviceValue(int nValue, int bRecalc) {
    m_nDeviceValue = nValue;
    m_bRecalc = bRecalc;
    m_bRead = true;
}

void CParameterItemValue::SetUnread() {
    m_nDeviceValue = 0;
    m_bRecalc = 1;
    m_bRead = false;
}

void CParameterItemValue::SetDisplayValue(double dValue) { m_dDisplayValue = dValue; }

void CParameterItemValue::SetUnit(const CString& strUnit) {
    m_strUnit = strUnit;
    m_bRecalc = 1;
}

double CParameterItemValue::GetDisplayValue() {
    if (m_bRecalc) {
        // Virtual, so an offline value recalculates from its logged text.
        GetDisplayValue(GetUnit(), m_dDisplayValue);
        m_bRecalc = 0;
    }
    return m_dDisplayValue;
}

void CParameterItemValue::GetDisplayValue(const CString& strUnit, double& dValue) const {
    const CParameterItemFormat* pFormat = m_pParameterItem ? m_pParameterItem->GetFormat(strUnit) : nullptr;
    if (!pFormat) {
        dValue = 0.0;
    } else if (!pFormat->m_strFormula.IsEmpty() && m_pParameterItem->m_strDataType.IsEmpty()) {
        CFormulaVariables variables;
        variables.Set(kDeviceValueName, static_cast<double>(m_nDeviceValue));
        dValue = pFormat->GetCompiledFormula().Evaluate(variables);
    } else {
        dValue = static_cast<double>(m_nDeviceValue);
    }
    if (dValue < 0.0 && m_pParameterItem && m_pParameterItem->m_bNoNegativeValues) dValue = 0.0;
}

void CParameterItemValue::GetDisplayValue(CString& strText) {
    if (!m_bRead) {
        strText = UNREAD_TEXT;
        return;
    }
    if (const CString* pText = DeviceTextOf(m_pParameterItem.Get())) {
        strText = *pText;
        return;
    }
    if (m_pParameterItem && m_pParameterItem->m_strConversionMethod == kAsciiConversion) {
        // Code 0 is the padding of a text field, not a character to show.
        if (m_nDeviceValue == 0)
            strText.Empty();
        else
            strText.Format(u"%c", m_nDeviceValue);
        return;
    }
    if (m_pParameterItem && !m_pParameterItem->m_strDataType.IsEmpty()) {
        if (const CKVTDataType* pType = m_pParameterItem->GetDataType()) {
            CString strDeviceValue;
            strDeviceValue.Format(u"%d", m_nDeviceValue);
            strText = pType->GetDisplayValue(strDeviceValue);
            return;
        }
    }
    const double dValue = GetDisplayValue();
    // A formula that divides by zero (or uses the rejected operator) has no number to show.
    if (!std::isfinite(dValue)) {
        strText.Empty();
        return;
    }
    const int nPlaces = m_pParameterItem ? m_pParameterItem->GetDecimalPlaces(GetUnit()) : -1;
    if (nPlaces != -1)
        strText.Format(u"%.*f", nPlaces, dValue);
    else
        strText.Format(u"%*.0f", CUtility::GetDigits(dValue), dValue);
}

bool CParameterItemValue::IsTextValue() const {
    return m_pParameterItem && m_pParameterItem->m_strConversionMethod == kAsciiConversion;
}

CParameterItem* CParameterItemValue::GetParameterItem() const { return m_pParameterItem.Get(); }

void CParameterItemValue::SetParameterItem(CParameterItem* pItem) {
    if (pItem == m_pParameterItem.Get()) return;
    m_pParameterItem.Reset(pItem);
    if (pItem)
        TakeUnits(pItem->GetUnits());
    else
        m_nUnitCount = 0;
    // The cached physical value stays until the next device value or unit: a value not
    // read yet shows 0, and one the host stored before linking is kept.
}

void CParameterItemValue::GetUnits(CStringArray& arrUnits) const {
    arrUnits.RemoveAll();
    if (m_pParameterItem) arrUnits.Append(m_pParameterItem->GetUnits());
}

int CParameterItemValue::GetDeviceValue() const { return m_nDeviceValue; }

void CParameterItemValue::SetParamVisible(int bVisible) { m_bVisible = bVisible; }

int CParameterItemValue::GetParamVisible() const { return m_bVisible; }

void CParameterItemValue::UpdateUnitDetails() {
    if (!m_pParameterItem) return;
    // Through GetUnits, so a value that keeps its own units refreshes from those.
    CStringArray arrUnits;
    GetUnits(arrUnits);
    TakeUnits(arrUnits);
}

double CParameterItemValue::ConvertValue(const CString& strFormula, int nValue) {
    if (strFormula.IsEmpty()) return static_cast<double>(nValue);
    CFormulaTranslator translator;
    translator.SetExpression(strFormula);
    translator.AddValue(kDeviceValueName, static_cast<double>(nValue));
    return translator.Evaluate();
}

void CParameterItemValue::TakeUnits(const CStringArray& arrUnits) {
    m_nUnitCount = arrUnits.GetSize();
    if (m_nUnitCount > 0) m_strUnit = arrUnits[0];
}
