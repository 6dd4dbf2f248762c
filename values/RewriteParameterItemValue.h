// CRewriteParameterItemValue: the value of one rewrite-mode or maintenance-schedule entry
// while the host shows and edits it; CRewriteTable the page's table of them.
//
// An ECU entry keeps the device value the ECU reported (-1 until one arrived) and turns it
// into a text by the entry's control type: the choice whose code it is ("Combo"), the
// number through the parameter item's formula ("Edit"), or a date counted in days since
// 30 December 1899 ("Calender"). A registry entry keeps its text.
//
// An entry typed by the technician is checked completely before it is taken: a "Combo"
// text must name a choice, an "Edit" text must be a whole number within the item's limits,
// a "Calender" text a real date, and the device value must fit the entry's write
// addresses (one byte each). A rejected entry changes nothing and says why
// (GetEntryError); CheckWritable tells a value that must not be sent before anything is.
//
// A value holds one reference on its entry. Host thread only.
#pragma once

#include "model/RewriteParameter.h"
#include "platform/Collections.h"
#include "platform/Export.h"
#include "platform/String.h"
#include "utillib/ClassRef.h"

class KVTLL_EXPORT CRewriteParameterItemValue {
public:
    // The only settings-store values the dealer entries may write; anything else there
    // (the internal-mode code above all) is out of their reach.
    static const char16_t* const DEALER_NAME_VALUE;     // "Dealer Name"
    static const char16_t* const DEALER_NUMBER_VALUE;   // "Dealer No"

    explicit CRewriteParameterItemValue(CRewriteParameter* pParameter);
    virtual ~CRewriteParameterItemValue();
    CRewriteParameterItemValue(const CRewriteParameterItemValue&) = delete;
    CRewriteParameterItemValue& operator=(const CRewriteParameterItemValue&) = delete;

    CRewriteParameter* GetParameter() const { return m_parameter.Get(); }

    // Stores a value the ECU reported and marks it as new.
    void SetDeviceValue(int nValue);
    int GetDeviceValue() const { return m_nDeviceValue; }
    void SetDisplayValue(double dValue) { m_dDisplayValue = dValue; }
    double GetDisplayValue() const { return m_dDisplayValue; }
    // The text the host shows. A "Combo" value that is no choice's code, and an ECU value
    // never read, leave strText as it is.
    void GetDisplayValue(CString& strText);
    // Takes a technician's entry: 1 when taken, 0 when rejected (nothing changes, see
    // GetEntryError).
    int SetDisplayValue(const CString& strText);
    const CString& GetEntryError() const { return m_strEntryError; }

    // The registry entry's text.
    const CString& GetDisplayText() const { return m_strDisplayText; }

    // True when the value may be written as it stands; otherwise strReason says why.
    bool CheckWritable(CString& strReason) const;
    // The number of bytes the entry's write addresses carry (0 without addresses).
    int GetWriteWidth() const;

private:
    bool Reject(const CString& strReason);
    bool TakeEdit(const CString& strText);
    bool TakeCalender(const CString& strText);
    bool TakeDeviceValue(long long nValue);

    CClassRef<CRewriteParameter> m_parameter;
    int m_nDeviceValue = -1;
    int m_bNewDeviceValue = 0;
    double m_dDisplayValue = 0.0;
    CString m_strDisplayText;
    CString m_strEntryError;
};

class KVTLL_EXPORT CMaintenanceScheduleParameterItemvalue : public CRewriteParameterItemValue {
public:
    using CRewriteParameterItemValue::CRewriteParameterItemValue;
};

// The page's table: the values in order (CRewriteParameterItemValue*), owned by the table
// and deleted with it. The host deletes the table.
class KVTLL_EXPORT CRewriteTable {
public:
    CRewriteTable() = default;
    virtual ~CRewriteTable();
    CRewriteTable(const CRewriteTable&) = delete;
    CRewriteTable& operator=(const CRewriteTable&) = delete;

    int GetSize() const { return m_arrValues.GetSize(); }
    CRewriteParameterItemValue* GetAt(int nIndex) const {
        return static_cast<CRewriteParameterItemValue*>(m_arrValues[nIndex]);
    }

    CPtrArray m_arrValues;
};

class KVTLL_EXPORT CMaintenanceScheduleTable : public CRewriteTable {};

// What a write did with one entry of a table.
struct SRewriteOutcome {
    // Whether a value of several bytes that the write left half written was put back.
    enum { RESTORE_NONE = 0, RESTORED = 1, NOT_RESTORED = 2 };
    int nResult = 0;              // the entry's result code (1 written and confirmed, ...)
    int nReadBack = -1;           // the ECU entry's device value as last read back, -1 when none was
    int nRestore = RESTORE_NONE;  // RESTORE_NONE when nothing had to be put back
};
