// CFormulaVariables: the named values a conversion formula reads ("DATA", "DATA1"...).
//
// Names are compared exactly (case-sensitive): formulas are upper-cased before they are
// read, so only upper-case names can ever match. Names keep the order in which they were
// first set; setting a name again replaces its value.
#pragma once

#include "platform/Collections.h"
#include "platform/Export.h"
#include "platform/String.h"

class KVTLL_EXPORT CFormulaVariables {
public:
    void Set(const CString& name, double value);
    // The value bound to name, or null when name is unbound.
    const double* Find(const CString& name) const;

private:
    CStringArray m_arrNames;
    CArray<double, double> m_arrValues;
};
