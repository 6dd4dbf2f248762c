// CParamOfflineUtility: the columns through which parameter values go into a log and come
// back from it for offline viewing.
//
// A parameter gets one column per display unit. Its title is "<name> (<unit>)", and when
// the unit has a unit key of its own "<name> (<unit>:<<key>>)", so a log stays readable
// after the model's unit texts are translated; the key row under the titles repeats the
// parameter's key once per column.
#pragma once

#include "platform/Collections.h"
#include "platform/String.h"

class CCSVWriter;
class CParameterItem;

class CParamOfflineUtility {
public:
    CParamOfflineUtility() = delete;

    // One column title per unit of the item, in its unit order.
    static void WriteHeaderName(CParameterItem* item, CCSVWriter& writer);
    // The item's key once per unit.
    static void WriteHeaderKey(CParameterItem* item, CCSVWriter& writer);
    // The index of the first element equal to text (case-sensitive), or -1.
    static int GetIndexOfElement(CStringArray& array, CString& text);
};
