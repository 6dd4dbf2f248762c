// The DTCs the DTC page reports, as `kvtdiag dtc` and `kvtdiag log show` print them:
// code, name, description and the freeze values with their units, as a table or as JSON.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pages/DTCPageLogic.h"

class ProgressBar;

// Collects what the page hands to its callback: the records, and whether it warned that
// a log does not fit the model. With a progress bar, the counts and steps move it.
struct DTCReports {
    explicit DTCReports(ProgressBar* pBar = nullptr) : bar(pBar) {}
    static void Callback(int nCode, void* pData, void* pContext);

    std::vector<std::unique_ptr<CDTCPageLogic::SDTCItemUpdate>> records;
    bool logMismatch = false;
    bool historyCounted = false;
    ProgressBar* bar;
};

// [{"code", "name", "lid", "description", "freeze": [{"key", "name", "value", "unit",
// "units": [{"unit", "value"}...]}...]}...]; hidden values are left out.
nlohmann::json DTCsJson(const DTCReports& reports);
// "No DTCs." or a table of code, name, description and freeze values.
void PrintDTCTable(const DTCReports& reports);

// Freeze values (CParameterItemValue*) as [{"key", "name", "value", "unit", "units":
// [{"unit", "value"}...]}...], and as "name value unit; ..." ("-" for none); hidden values
// are left out.
nlohmann::json FreezeValuesJson(const CPtrArray& values);
std::string FreezeValuesText(const CPtrArray& values);
