/*
 * Binds the simple-diagnosis page to its handler kind and reads one of its logs back offline. The
 * reader skips the common header rows, takes the text of each of the ten information rows, skips
 * the title row, then parses every later non-empty line into the value map and builds the tables
 * from it.
 */
#include "pages/SimpleDiagnosisPageLogic.h"

#include "files/CSVReader.h"
#include "pages/PageLogLayout.h"
#include "protocols/DataListDataHandler.h"
#include "utillib/CSVData.h"

int CSimpleDiagnosisPageLogic::GetKind() const {
    return CDataListDataHandler::KIND_SIMPLE_DIAGNOSIS;
}

CDataListDataHandler* CSimpleDiagnosisPageLogic::CreateDataHandler() const {
    return CreateHandlerOfKind(u"Idle Health Check");
}

int CSimpleDiagnosisPageLogic::ReadSimpleDiagnosisLog(CStringArray& info, CPtrArray& tables, CString strFileName) {
    CCSVReader reader;
    if (strFileName.IsEmpty() || !reader.Open(strFileName)) return 0;
    CString line;
    // The header rows are skipped without any check.
    for (int i = 0; i < kLogHeaderRows; ++i) reader.ReadLine(line, kLogLineCapacity);
    for (int i = 0; i < INFO_ROWS; ++i) {
        line.Empty();
        if (!reader.IsAtEnd()) reader.ReadLine(line, kLogLineCapacity);
        CString text;
        // Field 1 is the text after the row's label; a missing row gives an empty text.
        CCSVData::GetCSVField(line, text, 1);
        info.Add(text);
    }
    if (!reader.IsAtEnd()) reader.ReadLine(line, kLogLineCapacity);   // the column titles
    // Clearing before and after keeps values from an earlier log out of these tables.
    CleanupValueMap();
    ParseCSVFile(&reader);
    FillTable(tables);
    CleanupValueMap();
    return 1;
}

void CSimpleDiagnosisPageLogic::ParseCSVFile(CCSVReader* pReader) {
    CString line;
    while (!pReader->IsAtEnd()) {
        pReader->ReadLine(line, kLogLineCapacity);
        if (!line.IsEmpty()) ParseLine(line);
    }
}
