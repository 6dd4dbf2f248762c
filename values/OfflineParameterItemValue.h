// COfflineParameterItemValue<T>: a parameter value read back from a log. Its physical
// value in each unit comes from the text logged for that unit, not from a device value;
// the display text still takes the decimal places of the unit's format.
//
// A log may hold fewer units of a parameter than the model has. Such a value keeps the
// units it was given (SetOfflineUnits) for itself, so the model's parameter item, which
// live pages share, keeps all of its units.
//
// T is CParameterItemValue or CDataListPageLogic::CDLParameterItemValue.
#pragma once

#include "env/Utility.h"
#include "platform/Collections.h"
#include "platform/String.h"

class CParameterItem;

template <typename T>
class COfflineParameterItemValue : public T {
public:
    using T::GetDisplayValue;

    // The logged number for the unit, or -1.0 when the log has none for it.
    void GetDisplayValue(const CString& strUnit, double& dValue) const override;
    // Empty text when the log has nothing for the current unit; the logged text of a text
    // value; otherwise the logged number shown like a live value.
    void GetDisplayValue(CString& strText) override;
    void SetParameterItem(CParameterItem* pItem) override;
    void GetUnits(CStringArray& arrUnits) const override;

    // The text logged for a unit; a text that says something makes the value a read one.
    void SetValueText(const CString& strUnit, const CString& strText) {
        m_mapValueTexts.SetAt(strUnit, strText);
        if (!strText.IsEmpty()) this->MarkRead();
    }
    bool LookupValueText(const CString& strUnit, CString& strText) const {
        return m_mapValueTexts.Lookup(strUnit, strText);
    }
    const CMapStringToString& GetValueTexts() const { return m_mapValueTexts; }
    // False when the log left every unit's cell empty: the value was not read then.
    bool HasLoggedValue() const {
        for (const auto& entry : m_mapValueTexts)
            if (!entry.second.IsEmpty()) return true;
        return false;
    }

    // Limits the value to these units (in this order) in place of its item's; the first
    // becomes the current unit. Setting another parameter item drops the limit.
    void SetOfflineUnits(const CStringArray& arrUnits);
    bool HasOfflineUnits() const { return m_bOfflineUnits; }

private:
    CMapStringToString m_mapValueTexts;
    CStringArray m_arrOfflineUnits;
    bool m_bOfflineUnits = false;
};

template <typename T>
void COfflineParameterItemValue<T>::GetDisplayValue(const CString& strUnit, double& dValue) const {
    CString strText;
    dValue = m_mapValueTexts.Lookup(strUnit, strText) ? CUtility::StrToDouble(strText) : -1.0;
}

template <typename T>
void COfflineParameterItemValue<T>::GetDisplayValue(CString& strText) {
    if (!m_mapValueTexts.Lookup(this->GetUnit(), strText)) {
        strText.Empty();
        return;
    }
    if (!this->IsTextValue()) T::GetDisplayValue(strText);
}

template <typename T>
void COfflineParameterItemValue<T>::SetParameterItem(CParameterItem* pItem) {
    if (pItem != this->GetParameterItem()) {
        m_bOfflineUnits = false;
        m_arrOfflineUnits.RemoveAll();
    }
    T::SetParameterItem(pItem);
}

template <typename T>
void COfflineParameterItemValue<T>::GetUnits(CStringArray& arrUnits) const {
    if (!m_bOfflineUnits) {
        T::GetUnits(arrUnits);
        return;
    }
    arrUnits.RemoveAll();
    arrUnits.Append(m_arrOfflineUnits);
}

template <typename T>
void COfflineParameterItemValue<T>::SetOfflineUnits(const CStringArray& arrUnits) {
    m_arrOfflineUnits.RemoveAll();
    m_arrOfflineUnits.Append(arrUnits);
    m_bOfflineUnits = true;
    this->UpdateUnitDetails();
}
