#include "files/ParamOfflineUtility.h"

#include "files/CSVWriter.h"
#include "model/ParameterItem.h"

void CParamOfflineUtility::WriteHeaderName(CParameterItem* item, CCSVWriter& writer) {
    if (!item) return;
    for (const CString& unit : item->GetUnits()) {
        CString unitText = unit;
        CString unitKey;
        item->GetUnitKey(unit, unitKey);
        if (!unitKey.IsEmpty()) unitText += u":<" + unitKey + u">";
        CString title;
        title.Format(u"%s (%s)", item->m_strName, unitText);
        writer.AddColumn(title);
    }
}

void CParamOfflineUtility::WriteHeaderKey(CParameterItem* item, CCSVWriter& writer) {
    if (!item) return;
    for (int i = 0; i < item->GetUnits().GetSize(); ++i) writer.AddColumn(item->m_strKey);
}

int CParamOfflineUtility::GetIndexOfElement(CStringArray& array, CString& text) {
    for (int i = 0; i < array.GetSize(); ++i)
        if (array[i] == text) return i;
    return -1;
}
