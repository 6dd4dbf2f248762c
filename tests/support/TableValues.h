// One value object per row of a data table, as the data-list pages hand them to the
// handlers; released with the object.
#pragma once

#include <vector>

#include "model/KVTXmlNode.h"
#include "platform/Collections.h"
#include "values/ParameterItemValue.h"

class TableValues {
public:
    explicit TableValues(const CKVTXmlNode* pTable) {
        for (int i = 0; i < pTable->GetChildCount(); ++i) {
            auto* pValue = new CParameterItemValue;
            pValue->AddRef();
            m_values.Add(pValue);
        }
    }
    ~TableValues() {
        for (int i = 0; i < m_values.GetSize(); ++i) static_cast<CParameterItemValue*>(m_values[i])->Release(0);
    }
    TableValues(const TableValues&) = delete;
    TableValues& operator=(const TableValues&) = delete;

    CPtrArray& Array() { return m_values; }
    CParameterItemValue* At(int i) { return static_cast<CParameterItemValue*>(m_values[i]); }
    std::vector<int> Raw() {
        std::vector<int> raw;
        for (int i = 0; i < m_values.GetSize(); ++i) raw.push_back(At(i)->GetDeviceValue());
        return raw;
    }

private:
    CPtrArray m_values;
};
