#include "files/LGFDataList.h"

#include "files/CSVWriter.h"
#include "files/LGFCSVReader.h"

const char16_t* const CLGFDataList::SECTION_NAME = u"Data List";
const char16_t* const CLGFDataList::LOG_KIND = u"DATA LIST";

int CLGFDataList::ConvertCSV(CLGFCSVReader* pReader, CStringArray& outFiles) {
    CStringArray titles;
    std::vector<CStringArray> records;
    CCSVWriter writer;
    if (!ReadSection(pReader, SECTION_NAME, titles, records) || !CreateLog(writer, LOG_KIND)) return 0;
    writer.AddColumn(CString(u"TimeStamp"));
    for (int i = 1; i < titles.GetSize(); ++i) writer.AddColumn(titles[i]);
    writer.NextRow();
    for (int i = 0; i < titles.GetSize(); ++i) writer.AddColumn(CString());
    writer.NextRow();
    for (const CStringArray& record : records) {
        for (const CString& field : record) writer.AddColumn(field);
        writer.NextRow();
    }
    CloseLog(writer, outFiles);
    return 1;
}
