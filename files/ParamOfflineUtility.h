// CParamOfflineUtility: the columns through which parameter values go into a log and come
// back from it for offline viewing.
//
// A parameter gets one column per display unit. Its title is "<name> (<unit>)", and when
// the unit has a unit key of its own "<name> (<unit>:<<key>>)", so a log stays readable
// after the model's unit texts are translated; the key row under the titles repeats the
// parameter's key once per column.
//
// Reading back, a log may hold fewer units of a parameter than the model has. The units
// found are kept in the offline value (SetOfflineUnits); the model's parameter item, which
// live pages share, keeps all of its units.
#pragma once

#include "platform/Collections.h"
#include "platform/String.h"
#include "values/OfflineParameterItemValue.h"
#include "values/ParameterItemValue.h"

class CCSVWriter;
class CParameterItem;

class CParamOfflineUtility {
public:
    CParamOfflineUtility() = delete;

    // One column title per unit of the item, in its unit order.
    static void WriteHeaderName(CParameterItem* item, CCSVWriter& writer);
    // The column title of one unit of the item.
    static CString HeaderName(const CParameterItem& item, const CString& unit);
    // A unit as logs name it: its text, followed by ":<" the unit key ">" when it has one.
    static CString UnitText(const CParameterItem& item, const CString& unit);
    // A physical value as a log holds it: with the unit's decimal places, "%g" for -1.
    static CString FormatValue(double physical, int places);
    // The item's key once per unit.
    static void WriteHeaderKey(CParameterItem* item, CCSVWriter& writer);
    // The physical value in each unit of the item, with the unit's decimal places ("%g"
    // for a unit without).
    static void WriteParamValue(CParameterItemValue* value, CCSVWriter& writer);
    // Fills an offline value from one log line. values maps a parameter key to the line's
    // texts of that key's columns, unitKeys to the unit keys of those columns (a
    // CStringArray* each). A data-typed parameter takes its first text as its device
    // value; any other takes the text of each of its units that the log has a column for,
    // and is hidden when the log has none. A unit whose column the line lacks counts as
    // not logged.
    static void ReadParamValues(COfflineParameterItemValue<CParameterItemValue>* value, CMapStringToPtr& values,
                                CMapStringToPtr& unitKeys);
    // The index of the first element equal to text (case-sensitive), or -1.
    static int GetIndexOfElement(CStringArray& array, CString& text);
};
