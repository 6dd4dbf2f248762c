// CLGFDataList: converts a legacy data-list snapshot into a "DATA LIST" log.
//
// After the header (LGFFile.h) the snapshot holds:
//   Data List
//   Time,<parameter title>,...     the column titles
//   <time>,<value>,...             one record per line to the end (empty lines passed over)
// The log gets the header rows, the title row "TimeStamp" and the parameter titles, the
// key row and one row per record; parameter columns go through the unit mapping
// (CLGFColumnMap).
#pragma once

#include "files/LGFFile.h"

class KVTLL_EXPORT CLGFDataList : public CLGFFile {
public:
    static const char16_t* const SECTION_NAME;   // "Data List"
    static const char16_t* const LOG_KIND;       // "DATA LIST"

    explicit CLGFDataList(const CString& deviceName = CString()) : CLGFFile(deviceName) {}
    int ConvertCSV(CLGFCSVReader* pReader, CStringArray& outFiles) override;
};
