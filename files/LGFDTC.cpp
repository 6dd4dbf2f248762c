#include "files/LGFDTC.h"

#include <iterator>

#include "files/CSVWriter.h"
#include "files/LGFCSVReader.h"

const char16_t* const CLGFDTC::SECTION_NAME = u"Freeze Data";
const char16_t* const CLGFDTC::LOG_KIND = u"DTC";

namespace {

constexpr const char16_t* kFixedTitles[] = {u"TimeStamp", u"DTCCode", u"DTCName", u"Lid", u"Description"};
constexpr int kLegacyFixedColumns = 2;   // code and name before the freeze values

}  // namespace

int CLGFDTC::ConvertCSV(CLGFCSVReader* pReader, CStringArray& outFiles) {
    CStringArray titles;
    std::vector<CStringArray> records;
    CCSVWriter writer;
    if (!ReadSection(pReader, SECTION_NAME, titles, records) || !CreateLog(writer, LOG_KIND)) return 0;
    for (const char16_t* title : kFixedTitles) writer.AddColumn(CString(title));
    for (int i = kLegacyFixedColumns; i < titles.GetSize(); ++i) writer.AddColumn(titles[i]);
    writer.NextRow();
    for (int i = 0; i < static_cast<int>(std::size(kFixedTitles)) + titles.GetSize() - kLegacyFixedColumns; ++i)
        writer.AddColumn(CString());
    writer.NextRow();

    CString time;
    time.Format(u"%s:%s:%s", m_strTime.Left(2), m_strTime.Mid(2, 2), m_strTime.Mid(4, 2));
    for (const CStringArray& record : records) {
        writer.AddColumn(time);
        writer.AddColumn(record[0]);
        writer.AddColumn(record.GetSize() > 1 ? record[1] : CString());
        writer.AddColumn(CString());
        writer.AddColumn(CString());
        for (int i = kLegacyFixedColumns; i < record.GetSize(); ++i) writer.AddColumn(record[i]);
        writer.NextRow();
    }
    for (const SPermanentDTC& dtc : m_permanentDTCs) {
        writer.AddColumn(time);
        writer.AddColumn(dtc.strCode);
        writer.AddColumn(dtc.strName);
        writer.AddColumn(CString());
        writer.AddColumn(CString(u"Permanent DTC"));
        writer.NextRow();
    }
    CloseLog(writer, outFiles);
    return 1;
}
