/*
 * Writes a parameter's column titles, key cells and value cells, one per display unit. It also
 * fills an offline value from one log line by matching the log's unit keys to the model's units.
 * The write functions keep one cell per unit in the same unit order, so titles, keys and values
 * line up.
 */
#include "files/ParamOfflineUtility.h"

#include "env/Utility.h"
#include "files/CSVWriter.h"
#include "model/ParameterItem.h"

namespace {

CStringArray* Entry(const CMapStringToPtr& map, const CString& key) {
    void* entry = nullptr;
    // Entries are stored as void*; every entry of these maps is taken to be a CStringArray*.
    return map.Lookup(key, entry) ? static_cast<CStringArray*>(entry) : nullptr;
}

}  // namespace

void CParamOfflineUtility::WriteHeaderName(CParameterItem* item, CCSVWriter& writer) {
    if (!item) return;
    for (const CString& unit : item->GetUnits()) writer.AddColumn(HeaderName(*item, unit));
}

CString CParamOfflineUtility::HeaderName(const CParameterItem& item, const CString& unit) {
    CString title;
    title.Format(u"%s (%s)", item.m_strName, UnitText(item, unit));
    return title;
}

CString CParamOfflineUtility::UnitText(const CParameterItem& item, const CString& unit) {
    CString unitKey;
    item.GetUnitKey(unit, unitKey);
    // A unit "km/h" with the key "SPD" gives "km/h:<SPD>"; without a key only "km/h" is used.
    return unitKey.IsEmpty() ? unit : unit + u":<" + unitKey + u">";
}

CString CParamOfflineUtility::FormatValue(double physical, int places) {
    CString text;
    // Places of -1 give the shortest "%g" form; otherwise fixed places, so 3.14159 with 2 gives
    // "3.14".
    if (places == -1) text.Format(u"%g", physical);
    else text.Format(u"%.*f", places, physical);
    return text;
}

void CParamOfflineUtility::WriteHeaderKey(CParameterItem* item, CCSVWriter& writer) {
    if (!item) return;
    // As many key cells as title cells, so each title has its key below it.
    for (int i = 0; i < item->GetUnits().GetSize(); ++i) writer.AddColumn(item->m_strKey);
}

void CParamOfflineUtility::WriteParamValue(CParameterItemValue* value, CCSVWriter& writer) {
    CParameterItem* item = value ? value->GetParameterItem() : nullptr;
    if (!item) return;
    for (const CString& unit : item->GetUnits()) {
        // An unread value leaves its cells empty: never a number the ECU did not send.
        if (!value->IsRead()) {
            writer.AddColumn(CString());
            continue;
        }
        double physical = 0.0;
        value->GetDisplayValue(unit, physical);
        writer.AddColumn(FormatValue(physical, item->GetDecimalPlaces(unit)));
    }
}

void CParamOfflineUtility::ReadParamValues(COfflineParameterItemValue<CParameterItemValue>* value,
                                           CMapStringToPtr& values, CMapStringToPtr& unitKeys) {
    CParameterItem* item = value ? value->GetParameterItem() : nullptr;
    if (!item) return;
    const CStringArray* texts = Entry(values, item->m_strKey);
    CStringArray* logUnitKeys = Entry(unitKeys, item->m_strKey);
    if (!texts || !logUnitKeys) return;

    // A data-typed parameter takes its first text as an integer device value and shows it again as
    // decimal text in its first unit, e.g. "7" gives 7 and "7".
    if (!item->m_strDataType.IsEmpty()) {
        if (texts->IsEmpty() || (*texts)[0].IsEmpty()) return;
        const int device = CUtility::StrToIntW((*texts)[0]);
        value->SetDeviceValue(device, 1);
        if (item->GetUnits().IsEmpty()) return;
        CString text;
        text.Format(u"%d", device);
        value->SetValueText(item->GetUnits()[0], text);
        return;
    }

    CStringArray logged;
    for (const CString& unit : item->GetUnits()) {
        const CParameterItemFormat* format = item->GetFormat(unit);
        if (!format) continue;
        CString unitKey = format->m_strUnitKey;
        // The column is found by unit key among this parameter's log columns, so the log's column
        // order need not match the model's unit order.
        const int column = GetIndexOfElement(*logUnitKeys, unitKey);
        if (column < 0 || column >= texts->GetSize()) continue;
        value->SetValueText(format->m_strUnit, (*texts)[column]);
        logged.Add(unit);
    }
    // Only the units found are recorded in the offline value; the shared model item keeps all of
    // its units.
    value->SetOfflineUnits(logged);
    value->SetDeviceValue(0, 1);
    // With no unit found, the parameter is hidden. Otherwise, when HasLoggedValue reports no
    // logged value, the value is marked unread.
    if (logged.IsEmpty()) value->SetParamVisible(0);
    else if (!value->HasLoggedValue()) value->SetUnread();
}

int CParamOfflineUtility::GetIndexOfElement(CStringArray& array, CString& text) {
    for (int i = 0; i < array.GetSize(); ++i)
        if (array[i] == text) return i;
    return -1;
}
