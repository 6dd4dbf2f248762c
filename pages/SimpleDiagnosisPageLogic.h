// CSimpleDiagnosisPageLogic: the simple diagnosis (idle health check). It reads the
// model's simple diagnosis list like the data-list page ("SIMPLE DIAGNOSIS" log) and shows
// such a log again offline.
//
// The log: the header block, ten information rows (a label, then its text), one row of
// column titles, then the refreshes as the data-list page writes them.
#pragma once

#include "pages/DataListPageLogic.h"
#include "platform/Export.h"

class KVTLL_EXPORT CSimpleDiagnosisPageLogic : public CDataListPageLogic {
public:
    static constexpr int INFO_ROWS = 10;

    // Reads a simple-diagnosis log: info gets the text of each information row (empty
    // when the row has none), tables the offline tables of the simple diagnosis list with
    // the last logged value of each parameter. 1; 0 for an empty name or a log that
    // cannot be opened. The caller owns the tables.
    int ReadSimpleDiagnosisLog(CStringArray& info, CPtrArray& tables, CString strFileName);

protected:
    CDataListDataHandler* CreateDataHandler() const override;
    int GetKind() const override;

    // Takes every further non-empty line of the log into the value map.
    void ParseCSVFile(CCSVReader* pReader);
};
