/*
 * Collects the DTC records that the DTC page logic reports through Callback and turns them into
 * JSON or a table. Callback gets a DTCReports as its context: it appends each reported DTC, notes
 * a log mismatch and drives the progress bar, if any, from the count and step notices. DTCsJson
 * and PrintDTCTable then read records in the order they arrived. Of a record's freeze values, only
 * the visible ones with a parameter item are shown, in each unit they offer.
 */
#include "DTCListing.h"

#include <iostream>

#include "Output.h"
#include "ProgressBar.h"
#include "model/ParameterItem.h"
#include "pages/PageProgress.h"
#include "values/ParameterItemValue.h"

namespace {

struct UnitText {
    std::string unit;
    std::string text;
};

// The value's text in each of its units; the value is left in its first unit.
std::vector<UnitText> UnitTexts(CParameterItemValue& value) {
    // Switches the value through each of its units in turn and reads its display text in that
    // unit.
    CStringArray units;
    value.GetUnits(units);
    std::vector<UnitText> out;
    for (const CString& unit : units) {
        value.SetUnit(unit);
        CString text;
        value.GetDisplayValue(text);
        out.push_back({ToUtf8(unit), ToUtf8(text)});
    }
    // Restores the first unit, so later reads of the value see the same unit that front() names.
    if (!units.IsEmpty()) value.SetUnit(units[0]);
    // A value with no units still gives one entry with an empty unit, so callers may always use
    // front().
    if (out.empty()) {
        CString text;
        value.GetDisplayValue(text);
        out.push_back({std::string(), ToUtf8(text)});
    }
    return out;
}

// Each entry is taken as a CParameterItemValue. Hidden values, and values without a parameter item
// (whose key and name are needed), are dropped.
std::vector<CParameterItemValue*> VisibleValues(const CPtrArray& record) {
    std::vector<CParameterItemValue*> values;
    for (void* pEntry : record) {
        auto* pValue = static_cast<CParameterItemValue*>(pEntry);
        if (pValue->GetParamVisible() && pValue->GetParameterItem()) values.push_back(pValue);
    }
    return values;
}

}  // namespace

// Each value gets its first unit as the main value and unit, plus all its units. With units km/h
// and mph, value and unit are in km/h and units holds both entries.
nlohmann::json FreezeValuesJson(const CPtrArray& values) {
    nlohmann::json freeze = nlohmann::json::array();
    for (CParameterItemValue* pValue : VisibleValues(values)) {
        const std::vector<UnitText> texts = UnitTexts(*pValue);
        // A freeze value that was not read has none: null, never its "—".
        const auto valueOf = [&](const UnitText& text) {
            return pValue->IsRead() ? ValueJson(text.text, text.unit) : nlohmann::json();
        };
        nlohmann::json units = nlohmann::json::array();
        for (const UnitText& text : texts) units.push_back({{"unit", text.unit}, {"value", valueOf(text)}});
        freeze.push_back({{"key", ToUtf8(pValue->GetParameterItem()->m_strKey)},
                          {"name", ToUtf8(pValue->GetParameterItem()->m_strName)},
                          {"value", valueOf(texts.front())},
                          {"unit", texts.front().unit},
                          {"units", units}});
    }
    return freeze;
}

// Uses only the first unit and joins the values with "; ", for example "Speed 12 km/h; Gear 3" (no
// unit, no trailing space); "-" when no value is visible.
std::string FreezeValuesText(const CPtrArray& values) {
    std::string freeze;
    for (CParameterItemValue* pValue : VisibleValues(values)) {
        const UnitText text = UnitTexts(*pValue).front();
        if (!freeze.empty()) freeze += "; ";
        freeze += ToUtf8(pValue->GetParameterItem()->m_strName) + " " + text.text +
                  (text.unit.empty() ? "" : " " + text.unit);
    }
    return freeze.empty() ? "-" : freeze;
}

// The context must be the DTCReports given to the page logic. Without a bar, the count and step
// notices change nothing.
void DTCReports::Callback(int nCode, void* pData, void* pContext) {
    auto& self = *static_cast<DTCReports*>(pContext);
    switch (nCode) {
    case CDTCPageLogic::PROGRESS_DTC:
        // Keeps the update the page logic reports for this DTC.
        self.records.emplace_back(static_cast<CDTCPageLogic::SDTCItemUpdate*>(pData));
        break;
    case CDTCPageLogic::PROGRESS_LOG_MISMATCH:
        self.logMismatch = true;
        break;
    case CDTCPageLogic::PROGRESS_GROUP_COUNT:
        // The group count sets the bar's total before the steps arrive.
        if (self.bar) self.bar->Start("reading DTCs", CPageProgress::CountOf(pData));
        break;
    case CDTCPageLogic::PROGRESS_HISTORY_COUNT:
        // The page's count first; then the handler's step per history record read.
        if (!self.historyCounted) {
            // The first history notice is the count, not a record read, so it does not advance the
            // bar.
            self.historyCounted = true;
        } else if (self.bar) {
            self.bar->Step();
        }
        break;
    case CDTCPageLogic::PROGRESS_END:
        if (self.bar) self.bar->Finish();
        break;
    default:   // the handler's steps through the DTC groups or pages
        if (self.bar) self.bar->Step();
        break;
    }
}

// One object for each record, in the order the page logic reported them.
nlohmann::json DTCsJson(const DTCReports& reports) {
    nlohmann::json dtcs = nlohmann::json::array();
    for (const auto& record : reports.records) {
        const CDTCItem& item = *record->GetDTCItem();
        dtcs.push_back({{"code", ToUtf8(item.m_strErrorCode)},
                        {"name", ToUtf8(item.m_strName)},
                        {"lid", ToUtf8(item.m_strLid)},
                        {"description", ToUtf8(item.m_strDescription)},
                        {"freeze", FreezeValuesJson(record->m_arrValues)}});
    }
    return dtcs;
}

// With no records, only "No DTCs." is printed and no table.
void PrintDTCTable(const DTCReports& reports) {
    if (reports.records.empty()) {
        std::cout << "No DTCs.\n";
        return;
    }
    Table table({"code", "name", "description", "freeze values"});
    for (const auto& record : reports.records) {
        const CDTCItem& item = *record->GetDTCItem();
        table.AddRow({ToUtf8(item.m_strErrorCode), ToUtf8(item.m_strName), ToUtf8(item.m_strDescription),
                      FreezeValuesText(record->m_arrValues)});
    }
    table.Print(std::cout);
    // Singular for exactly one: "1 DTC", but "3 DTCs".
    std::cout << reports.records.size() << (reports.records.size() == 1 ? " DTC\n" : " DTCs\n");
}
