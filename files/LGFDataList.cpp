/*
 * Converts a legacy data-list snapshot into a log: the section's titles are mapped from the second
 * on, and each record's first field, its time, is copied while the rest go through the column map.
 */
#include "files/LGFDataList.h"

#include "files/CSVWriter.h"
#include "files/LGFCSVReader.h"

const char16_t* const CLGFDataList::SECTION_NAME = u"Data List";
const char16_t* const CLGFDataList::LOG_KIND = u"DATA LIST";

int CLGFDataList::ConvertCSV(CLGFCSVReader* pReader, CStringArray& outFiles) {
    CStringArray titles;
    std::vector<CStringArray> records;
    CLGFColumnMap columns;
    CCSVWriter writer;
    if (!ReadSection(pReader, SECTION_NAME, titles, records) ||
        !MapColumns(columns, CLGFColumnMap::EKind::DataList, titles, 1) || !CreateLog(writer, LOG_KIND))
        return 0;
    writer.AddColumn(CString(u"TimeStamp"));
    columns.WriteTitles(writer);
    writer.NextRow();
    // An empty key cell under TimeStamp.
    writer.AddColumn(CString());
    columns.WriteKeys(writer);
    writer.NextRow();
    for (const CStringArray& record : records) {
        writer.AddColumn(record[0]);
        // Field i is mapped column i - 1.
        for (int i = 1; i < record.GetSize(); ++i) writer.AddColumn(columns.Value(i - 1, record[i]));
        writer.NextRow();
    }
    return FinishLog(writer, outFiles) ? 1 : 0;
}
