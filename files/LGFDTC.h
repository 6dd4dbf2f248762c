// CLGFDTC: converts a legacy DTC read-out into a "DTC" log.
//
// After the header (LGFFile.h) the read-out holds:
//   Permanent DTCs:,<n>,           optional, followed by n lines "DTC: <code> - <name>"
//                                  (read by CLGFManager, handed over with SetPermanentDTCs)
//   Freeze Data
//   DTC,Name,<parameter title>,... the column titles
//   <code>,<name>,<value>,...      one DTC with its freeze values per line to the end
//                                  (empty lines passed over)
// The log gets the header rows, the DTC page's title row ("TimeStamp", "DTCCode",
// "DTCName", "Lid", "Description", then the parameter titles), the key row, one row per
// DTC with the file's time, and one row per permanent DTC with the description
// "Permanent DTC" and no values. Parameter columns go through the unit mapping
// (CLGFColumnMap); a DTC the model lists gets its Lid.
#pragma once

#include "files/LGFFile.h"

class KVTLL_EXPORT CLGFDTC : public CLGFFile {
public:
    static const char16_t* const SECTION_NAME;   // "Freeze Data"
    static const char16_t* const LOG_KIND;       // "DTC"

    explicit CLGFDTC(const CString& deviceName = CString()) : CLGFFile(deviceName) {}
    int ConvertCSV(CLGFCSVReader* pReader, CStringArray& outFiles) override;
};
