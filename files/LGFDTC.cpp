/*
 * Converts the freeze-data section of a legacy DTC read-out into a DTC log. ReadSection reads the
 * header and rows, MapColumns maps the value columns from the third title on, and CreateLog opens
 * the log and writes its header rows before the rows written here. Each of those steps stores its
 * reason when it fails, and the result is then 0.
 */
#include "files/LGFDTC.h"

#include <iterator>

#include "files/CSVWriter.h"
#include "files/LGFCSVReader.h"
#include "model/DTCItem.h"

const char16_t* const CLGFDTC::SECTION_NAME = u"Freeze Data";
const char16_t* const CLGFDTC::LOG_KIND = u"DTC";

namespace {

constexpr const char16_t* kFixedTitles[] = {u"TimeStamp", u"DTCCode", u"DTCName", u"Lid", u"Description"};
constexpr int kLegacyFixedColumns = 2;   // code and name before the freeze values

}  // namespace

int CLGFDTC::ConvertCSV(CLGFCSVReader* pReader, CStringArray& outFiles) {
    CStringArray titles;
    std::vector<CStringArray> records;
    CLGFColumnMap columns;
    CCSVWriter writer;
    if (!ReadSection(pReader, SECTION_NAME, titles, records) ||
        !MapColumns(columns, CLGFColumnMap::EKind::DTC, titles, kLegacyFixedColumns) || !CreateLog(writer, LOG_KIND))
        return 0;
    for (const char16_t* title : kFixedTitles) writer.AddColumn(CString(title));
    columns.WriteTitles(writer);
    writer.NextRow();
    // An empty key cell under each fixed title keeps the keys beneath their titles.
    for (size_t i = 0; i < std::size(kFixedTitles); ++i) writer.AddColumn(CString());
    columns.WriteKeys(writer);
    writer.NextRow();

    CString time;
    // m_strTime is hhmmss from the header, so 142530 is written 14:25:30 on every row.
    time.Format(u"%s:%s:%s", m_strTime.Left(2), m_strTime.Mid(2, 2), m_strTime.Mid(4, 2));
    // The model's DTC of the code gives the Lid the pages find it by.
    const auto writeDTC = [&](const CString& code, const CString& name, const CString& description) {
        const CDTCItem* item = columns.FindDTC(code);
        writer.AddColumn(time);
        writer.AddColumn(code);
        writer.AddColumn(name);
        // A code the model does not list gets an empty Lid.
        writer.AddColumn(item ? item->m_strLid : CString());
        writer.AddColumn(description);
    };
    for (const CStringArray& record : records) {
        // Every record has as many fields as the titles, at least one, so the code is always
        // there; the name is absent only with a single title column. Read-out records carry no
        // description.
        writeDTC(record[0], record.GetSize() > 1 ? record[1] : CString(), CString());
        for (int i = kLegacyFixedColumns; i < record.GetSize(); ++i)
            writer.AddColumn(columns.Value(i - kLegacyFixedColumns, record[i]));
        writer.NextRow();
    }
    for (const SPermanentDTC& dtc : m_permanentDTCs) {
        // Permanent DTC rows end after the five fixed cells, with no freeze values.
        writeDTC(dtc.strCode, dtc.strName, CString(u"Permanent DTC"));
        writer.NextRow();
    }
    return FinishLog(writer, outFiles) ? 1 : 0;
}
