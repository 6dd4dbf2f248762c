/*
 * Converts rewrite entries between the stored device value and the text the host shows, and checks
 * a technician's text before taking it. GetDisplayValue turns the device value into text by the
 * entry's control type. SetDisplayValue parses a text by control type, through a choice lookup,
 * TakeEdit or TakeCalender, and hands each resulting number to TakeDeviceValue, which checks it
 * against the write width. Each rejection goes through Reject, which stores the reason and returns
 * false before m_nDeviceValue is touched. CheckWritable repeats the width and range checks without
 * changing anything, and registry entries skip all of this and keep their text.
 */
#include "values/RewriteParameterItemValue.h"

#include <cmath>
#include <limits>

#include "formula/FormulaTranslator.h"
#include "model/ParameterItem.h"
#include "platform/DateTime.h"

const char16_t* const CRewriteParameterItemValue::DEALER_NAME_VALUE = u"Dealer Name";
const char16_t* const CRewriteParameterItemValue::DEALER_NUMBER_VALUE = u"Dealer No";

namespace {

const char16_t* const kDateFormat = u"%Y.%m.%d";
// Write addresses an entry may have: its value is an int.
constexpr int kMaxWriteWidth = 4;

// A fresh translator is built on each call, with the value bound to DATA. TakeEdit checks the
// result for a finite value; GetDisplayValue formats it as it comes.
double Evaluate(const CString& strFormula, double dData) {
    CFormulaTranslator translator;
    translator.SetExpression(strFormula);
    translator.AddValue(CString(u"DATA"), dData);
    return translator.Evaluate();
}

// A whole decimal number, an optional sign and digits only (blanks around it allowed).
bool ParseWholeNumber(CString strText, long long& nValue) {
    strText.Trim();
    const std::u16string_view text = strText.view();
    const bool bSign = !text.empty() && (text[0] == u'-' || text[0] == u'+');
    const bool bNegative = bSign && text[0] == u'-';
    size_t i = bSign ? 1 : 0;
    // An empty text, or a lone "+" or "-", fails here. For "+42", the sign is skipped and n
    // becomes 4 and then 42.
    if (i == text.size()) return false;
    long long n = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9') return false;
        // The check comes before the multiplication, so n stays barely above INT_MAX at most and
        // the long long never overflows. Any number that large still fails the width check in
        // TakeDeviceValue.
        if (n > (std::numeric_limits<int>::max() / 10)) return false;   // far beyond any entry
        n = n * 10 + (text[i] - u'0');
    }
    nValue = bNegative ? -n : n;
    return true;
}

// "year.month.day" (or with '-' or '/'), a real calendar date.
bool ParseDate(CString strText, CDateTime& date) {
    strText.Trim();
    int parts[3] = {0, 0, 0};
    int nPart = 0;
    int nDigits = 0;
    for (char16_t ch : strText.view()) {
        if (ch >= u'0' && ch <= u'9') {
            if (++nDigits > 4) return false;
            parts[nPart] = parts[nPart] * 10 + (ch - u'0');
        } else if ((ch == u'.' || ch == u'-' || ch == u'/') && nDigits > 0 && nPart < 2) {
            ++nPart;
            nDigits = 0;
        } else {
            return false;
        }
    }
    // This turns away texts with fewer than three parts and texts that end in a separator, such as
    // "2024.3.".
    if (nPart != 2 || nDigits == 0) return false;
    date = CDateTime(parts[0], parts[1], parts[2]);
    return date.IsValid();
}

}  // namespace

CRewriteParameterItemValue::CRewriteParameterItemValue(CRewriteParameter* pParameter) : m_parameter(pParameter) {}

CRewriteParameterItemValue::~CRewriteParameterItemValue() = default;

void CRewriteParameterItemValue::SetDeviceValue(int nValue) {
    m_nDeviceValue = nValue;
    m_bNewDeviceValue = 1;
}

int CRewriteParameterItemValue::GetWriteWidth() const {
    const CRewriteCommand* pCommand = m_parameter ? m_parameter->GetCommand() : nullptr;
    return pCommand ? pCommand->GetAddresses().GetSize() : 0;
}

void CRewriteParameterItemValue::GetDisplayValue(CString& strText) {
    const CRewriteParameter* pParameter = m_parameter.Get();
    // With no entry, strText keeps whatever it held.
    if (!pParameter) return;
    if (pParameter->GetKind() == CRewriteParameter::KIND_REGISTRY) {
        strText = m_strDisplayText;
        return;
    }
    // A new device value resets the cached value to the raw number once. Afterwards an "Edit"
    // formula overwrites it, and a value stored through SetDisplayValue(double) lasts until the
    // next new device value.
    if (m_bNewDeviceValue) {
        m_dDisplayValue = m_nDeviceValue;
        m_bNewDeviceValue = 0;
    }
    // -1 is the value an entry starts with, so strText is left as it is until the ECU reports a
    // value.
    if (m_nDeviceValue < 0) return;   // nothing read yet
    switch (pParameter->GetControlType()) {
    case CRewriteParameter::CONTROL_COMBO:
        // The value is the code byte of a choice (what an entry stores), not its place.
        if (const CRewriteItemList* pList = pParameter->GetItemList())
            if (const CRewriteItem* pItem = pList->FindCode(m_nDeviceValue)) strText = pItem->m_strText;
        break;
    case CRewriteParameter::CONTROL_EDIT: {
        CString strFormula;
        // The formula of the item's first unit is used. Without units or a formula, the cached
        // value is shown as it is.
        if (const CParameterItem* pItem = pParameter->GetParameterItem(); pItem && pItem->GetUnits().GetSize() > 0)
            pItem->GetFormula(pItem->GetUnits()[0], strFormula);
        if (!strFormula.IsEmpty()) m_dDisplayValue = Evaluate(strFormula, m_nDeviceValue);
        strText.Format(u"%.0f", m_dDisplayValue);
        break;
    }
    case CRewriteParameter::CONTROL_CALENDER:
        // After a new device value, m_dDisplayValue is the day number itself.
        strText = CDateTime::FromDayNumber(m_dDisplayValue).Format(CString(kDateFormat));
        break;
    default: break;
    }
}

bool CRewriteParameterItemValue::Reject(const CString& strReason) {
    m_strEntryError = strReason;
    return false;
}

bool CRewriteParameterItemValue::TakeDeviceValue(long long nValue) {
    const int nWidth = GetWriteWidth();
    if (nWidth <= 0 || nWidth > kMaxWriteWidth) return Reject(u"the entry has no usable write address");
    // A width of n bytes allows 0 to 2^(8n)-1: two bytes allow 0 to 65535, so 70000 is rejected.
    // Four bytes stop at INT_MAX because the value is kept in an int.
    const long long nMax = nWidth >= 4 ? std::numeric_limits<int>::max() : (1LL << (8 * nWidth)) - 1;
    if (nValue < 0 || nValue > nMax) {
        CString strReason;
        strReason.Format(u"device value %lld does not fit %d byte(s) (0 to %lld)", nValue, nWidth, nMax);
        return Reject(strReason);
    }
    m_nDeviceValue = static_cast<int>(nValue);
    m_bNewDeviceValue = 1;
    return true;
}

bool CRewriteParameterItemValue::TakeEdit(const CString& strText) {
    long long n = 0;
    if (!ParseWholeNumber(strText, n)) return Reject(u"not a whole number: \"" + strText + u"\"");
    double dMin = 0.0, dMax = 0.0;
    const CParameterItem* pItem = m_parameter->GetParameterItem();
    // The limits apply to the typed number, before any formula, and come from the first unit. An
    // item without units or thresholds skips the check.
    if (pItem && pItem->GetUnits().GetSize() > 0 && pItem->GetThresholdMinMax(pItem->GetUnits()[0], dMin, dMax) &&
        (n < dMin || n > dMax)) {
        CString strReason;
        strReason.Format(u"%lld is outside %g to %g", n, dMin, dMax);
        return Reject(strReason);
    }
    if (m_parameter->m_strFormula.IsEmpty()) return TakeDeviceValue(n);
    const double dDevice = Evaluate(m_parameter->m_strFormula, static_cast<double>(n));
    // The 1e12 bound keeps the cast to long long in range. std::trunc cuts toward zero, so 12.7
    // gives 12 and -0.5 gives 0.
    if (!std::isfinite(dDevice) || std::fabs(dDevice) > 1e12)
        return Reject(u"the entry's formula gives no device value for \"" + strText + u"\"");
    return TakeDeviceValue(static_cast<long long>(std::trunc(dDevice)));
}

bool CRewriteParameterItemValue::TakeCalender(const CString& strText) {
    CDateTime date;
    if (!ParseDate(strText, date)) return Reject(u"not a date (year.month.day): \"" + strText + u"\"");
    // The fraction of the day number, if any, is dropped before the width check.
    return TakeDeviceValue(static_cast<long long>(std::trunc(date.GetDayNumber())));
}

int CRewriteParameterItemValue::SetDisplayValue(const CString& strText) {
    // Clearing the error first means an accepted entry carries no reason left over from an earlier
    // rejection. A registry text is accepted without any check.
    m_strEntryError.Empty();
    CRewriteParameter* pParameter = m_parameter.Get();
    if (!pParameter) return Reject(u"no entry");
    if (pParameter->GetKind() == CRewriteParameter::KIND_REGISTRY) {
        m_strDisplayText = strText;
        return 1;
    }
    switch (pParameter->GetControlType()) {
    case CRewriteParameter::CONTROL_COMBO: {
        const CRewriteItemList* pList = pParameter->GetItemList();
        const CRewriteItem* pItem = pList ? pList->FindText(strText) : nullptr;
        if (!pItem) {
            CString strChoices;
            for (int i = 0; pList && i < pList->GetItemCount(); ++i)
                strChoices += (i ? u", \"" : u"\"") + pList->GetItem(i)->m_strText + u"\"";
            return Reject(u"not one of the choices (" + strChoices + u"): \"" + strText + u"\"");
        }
        // A choice's code goes through the same width check as a typed number.
        return TakeDeviceValue(pItem->m_nCode) ? 1 : 0;
    }
    case CRewriteParameter::CONTROL_EDIT: return TakeEdit(strText) ? 1 : 0;
    case CRewriteParameter::CONTROL_CALENDER: return TakeCalender(strText) ? 1 : 0;
    default: return Reject(u"the entry has no known control type");
    }
}

bool CRewriteParameterItemValue::CheckWritable(CString& strReason) const {
    const CRewriteParameter* pParameter = m_parameter.Get();
    if (!pParameter) {
        strReason = u"no entry";
        return false;
    }
    if (pParameter->GetKind() == CRewriteParameter::KIND_REGISTRY) {
        const auto* pApp = dynamic_cast<const CAppRewriteParameter*>(pParameter);
        // Only a registry entry that is a CAppRewriteParameter and names one of the two dealer
        // values passes, compared without regard to case.
        const bool bDealer = pApp && (pApp->GetValueName().EqualsNoCase(DEALER_NAME_VALUE) ||
                                      pApp->GetValueName().EqualsNoCase(DEALER_NUMBER_VALUE));
        if (!bDealer) strReason = u"only the dealer name and number may be written to the settings store";
        return bDealer;
    }
    const int nWidth = GetWriteWidth();
    if (nWidth <= 0 || nWidth > kMaxWriteWidth) {
        strReason = u"the entry has no usable write address";
        return false;
    }
    if (pParameter->GetControlType() == CRewriteParameter::CONTROL_NONE) {
        strReason = u"the entry has no known control type";
        return false;
    }
    if (!pParameter->GetParameterItem()) {
        strReason = u"the model has no parameter \"" + pParameter->m_strParamKey + u"\"";
        return false;
    }
    // This is the same bound as in TakeDeviceValue. A negative value includes the -1 an entry
    // starts with, since TakeDeviceValue never stores a negative number.
    const long long nMax = nWidth >= 4 ? std::numeric_limits<int>::max() : (1LL << (8 * nWidth)) - 1;
    if (m_nDeviceValue < 0 || m_nDeviceValue > nMax) {
        strReason = m_nDeviceValue < 0 ? CString(u"no value was read or entered")
                                       : CString(u"the value does not fit the write addresses");
        return false;
    }
    return true;
}

CRewriteTable::~CRewriteTable() {
    // The array holds untyped pointers, so the cast is what runs the value's own destructor.
    for (void* pValue : m_arrValues) delete static_cast<CRewriteParameterItemValue*>(pValue);
}
