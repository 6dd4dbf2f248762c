// CParameterItemValue: the current value of one parameter during a diagnostic page.
//
// It holds the raw device value the ECU reported and turns it, through the parameter
// item's format for the chosen unit, into a physical value and a display text. Storing a
// device value only marks the value for recalculation; the physical value is computed on
// the first read afterwards and cached until the device value or the unit changes.
//
// A value holds a value only when the ECU sent it in this read (or, offline, when the log
// being shown holds it): until a device value is stored, and again after SetUnread, the
// value is unread. An unread value shows "—" (hosts show it as no value: JSON null, an
// empty log cell) and never a number.
//
// A value holds one reference on its parameter item. The class takes no lock: storing
// and reading the same value must not overlap.
#pragma once

#include "platform/Collections.h"
#include "platform/Export.h"
#include "platform/String.h"
#include "utillib/ClassBase.h"
#include "utillib/ClassRef.h"

class CParameterItem;

class KVTLL_EXPORT CParameterItemValue : public CClassBase {
public:
    CParameterItemValue();
    // A copy takes its own reference on the parameter item.
    CParameterItemValue(const CParameterItemValue& other);
    CParameterItemValue& operator=(const CParameterItemValue& other);
    // Public: pages own values directly and delete them through this destructor.
    ~CParameterItemValue() override;

    virtual const CString& GetUnit() const;
    virtual int GetUnitCount() const;
    // Data handlers pass bRecalc = 1 so that the next read converts the new value. The
    // value is read from now on.
    virtual void SetDeviceValue(int nValue, int bRecalc);
    // True once a device value was stored, until SetUnread.
    bool IsRead() const { return m_bRead; }
    // Drops the value: a page calls it before a read, so a row the ECU does not answer
    // this time cannot show what an earlier read left.
    void SetUnread();
    // Stores the cached physical value as it is; a pending recalculation still replaces it.
    virtual void SetDisplayValue(double dValue);
    virtual void SetUnit(const CString& strUnit);
    // The physical value in the current unit, computed again only when marked.
    virtual double GetDisplayValue();
    // The physical value in any unit of the parameter: the unit's formula applied to the
    // device value (numeric items), else the device value itself; 0.0 for a unit without
    // a format; never below 0.0 for an item that forbids negative values.
    virtual void GetDisplayValue(const CString& strUnit, double& dValue) const;
    // The text the host shows, by the first rule that applies: UNREAD_TEXT for an unread
    // value, the serial controller's text, the character of an "ASCII" item, the data type's name of the value, or the
    // physical value with the unit's decimal places.
    virtual void GetDisplayValue(CString& strText);
    // What an unread value shows: an em dash.
    static const char16_t* const UNREAD_TEXT;
    virtual CParameterItem* GetParameterItem() const;
    // Takes a reference on the new item and drops the one on the old; the item's first
    // unit becomes the current unit (an item without units leaves the unit as it is).
    // The cached physical value is kept until the next device value or unit.
    virtual void SetParameterItem(CParameterItem* pItem);
    virtual void GetUnits(CStringArray& arrUnits) const;
    virtual int GetDeviceValue() const;
    virtual void SetParamVisible(int bVisible);
    virtual int GetParamVisible() const;

    // Refreshes the unit count and the current unit after the item's units changed; the
    // cached physical value is kept.
    void UpdateUnitDetails();
    // True for an "ASCII" item: it shows a text (the serial controller's, or a character),
    // not a number, so a log keeps that text.
    bool IsTextValue() const;

protected:
    // For a value read back from a log: it holds what the log holds.
    void MarkRead() { m_bRead = true; }
    // A formula applied to a device value with a fresh evaluator; an empty formula gives
    // the device value itself.
    static double ConvertValue(const CString& strFormula, int nValue);

private:
    void TakeUnits(const CStringArray& arrUnits);

    int m_nDeviceValue = 0;
    bool m_bRead = false;
    int m_bRecalc = 0;
    int m_bVisible = 1;
    CString m_strUnit;
    double m_dDisplayValue = 0.0;
    CClassRef<CParameterItem> m_pParameterItem;
    int m_nUnitCount = 1;
};
