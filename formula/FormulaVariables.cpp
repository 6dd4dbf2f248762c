#include "formula/FormulaVariables.h"

void CFormulaVariables::Set(const CString& name, double value) {
    for (int i = 0; i < m_arrNames.GetSize(); ++i) {
        if (m_arrNames[i] == name) {
            m_arrValues[i] = value;
            return;
        }
    }
    m_arrNames.Add(name);
    m_arrValues.Add(value);
}

const double* CFormulaVariables::Find(const CString& name) const {
    // Formulas bind one to a few names, so a linear search beats hashing here.
    for (int i = 0; i < m_arrNames.GetSize(); ++i)
        if (m_arrNames[i] == name) return &m_arrValues[i];
    return nullptr;
}
