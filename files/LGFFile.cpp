/*
 * Holds the shared work of the legacy result-file converters: reading the header, the column
 * titles and the records of a section, and writing or undoing a log. ReadSection calls ReadHeader,
 * which rewinds the reader, collects the ECU ID, result, date and time lines up to the section's
 * marker and parses them into m_strECUID, m_strSerialNumber, m_strDate and m_strTime. ReadSection
 * then reads the lines after the marker. CreateLog names the log from those members, so it must
 * follow ReadSection, and FinishLog or Discard follows CreateLog. Each failure goes through Fail,
 * which stores its reason in m_strError, while skipped rows add to m_warnings.
 */
#include "files/LGFFile.h"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <system_error>
#include <unistd.h>
#include <utility>

#include "env/PathInfo.h"
#include "files/CSVWriter.h"
#include "files/LGFCSVReader.h"
#include "files/LogDataNode.h"
#include "files/QuotedText.h"
#include "platform/FileSystem.h"
#include "utillib/CSVData.h"

namespace {

constexpr int kECUIDLength = 10;
constexpr int kSerialPiece = 4;          // the fifth "_" piece
constexpr int kMaxDateDigits = 4;
constexpr int kMaxNameAttempts = 1000;   // " (2)" ... before giving up

// A run of 1 to maxDigits digits at pos, advanced past it; -1 when there is none.
int ReadNumber(const CString& text, int& pos, int maxDigits) {
    int value = 0;
    const int start = pos;
    while (pos < text.GetLength() && IsDigitChar(text[pos]) && pos - start < maxDigits) value = value * 10 + (text[pos++] - u'0');
    // A run longer than maxDigits is refused rather than split: "20245" with 4 digits reads 2024,
    // finds the 5 still a digit, and gives -1.
    return pos == start || (pos < text.GetLength() && IsDigitChar(text[pos])) ? -1 : value;
}

}  // namespace

const char16_t* const CLGFFile::LGF_FILE = u"LGFFile";

// Made fit for a file name once here, because it becomes a folder and part of every log's name.
CLGFFile::CLGFFile(const CString& deviceName) : m_strDeviceName(SafeFileNameComponent(deviceName)) {}

CStringArray CLGFFile::SplitLine(const CString& line) {
    CStringArray fields = CCSVData::GetCSVFields(line);
    // Each field is trimmed, so labels such as "ECU ID:" match despite spaces around the commas.
    for (CString& field : fields) field.Trim();
    return fields;
}

bool CLGFFile::Fail(const CString& reason) {
    m_strError = reason;
    // Returns false so that a caller can fail with return Fail(...).
    return false;
}

bool CLGFFile::ParseECUID(const CString& text) {
    CString id = text;
    id.Trim();
    bool valid = id.GetLength() == kECUIDLength;
    for (int i = 0; valid && i < kECUIDLength; ++i) valid = IsHexDigitChar(id[i]);
    if (!valid) return Fail(u"the ECU ID " + Quoted(text) + u" is not ten hexadecimal digits");
    // Five two-character pieces: "0A1B2C3D4E" gives 0A, 1B, 2C, 3D and 4E.
    for (int i = 0; i < 5; ++i) m_strECUID[i] = id.Mid(2 * i, 2);
    return true;
}

bool CLGFFile::GetSerialNum(const CString& text) {
    const CString reason = u"the result id " + Quoted(text) + u" has no serial number (its fifth \"_\" piece)";
    int start = 0;
    // Passes four underscores, leaving start just after the fourth, so "A_B_C_D_1234_X" and
    // "A_B_C_D_1234" both give 1234.
    for (int piece = 0; piece < kSerialPiece; ++piece) {
        start = text.Find(u'_', start);
        if (start < 0) return Fail(reason);
        ++start;
    }
    const int end = text.Find(u'_', start);
    CString serial = end < 0 ? text.Mid(start) : text.Mid(start, end - start);
    serial.Trim();
    if (serial.IsEmpty()) return Fail(reason);
    // The serial becomes part of the log's file name.
    m_strSerialNumber = SafeFileNameComponent(serial);
    return true;
}

bool CLGFFile::GetDate(const CString& text) {
    CString date = text;
    date.Trim();
    int numbers[3] = {};
    int pos = 0;
    bool valid = true;
    for (int i = 0; valid && i < 3; ++i) {
        // Exactly one non-digit between numbers: "12//31/2024" fails, since the second '/' stands
        // where the day should start.
        if (i > 0) valid = pos < date.GetLength() && !IsDigitChar(date[pos++]);   // one separator
        numbers[i] = valid ? ReadNumber(date, pos, kMaxDateDigits) : -1;
        valid = valid && numbers[i] >= 0;
    }
    // Nothing may follow the third number.
    if (!valid || pos != date.GetLength())
        return Fail(u"the date " + Quoted(text) + u" is not three numbers with one separator between them");

    // Indices of year, month and day among the three numbers.
    int year = 2, month = 0, day = 1;   // month first: US English and every other locale
    // The format is the third field of the Date: line; an empty or unknown one falls back to the
    // user's language.
    if (m_strDateFormat == u"yyyy/mm/dd") {
        year = 0, month = 1, day = 2;
    } else if (m_strDateFormat == u"dd/mm/yyyy") {
        year = 2, month = 1, day = 0;
    } else if (m_strDateFormat != u"mm/dd/yyyy") {
        const WORD language = GetUserDefaultLangID();
        // Two language IDs switch to year-month-day and day-month-year; any other keeps
        // month-day-year.
        if (language == 0x0c0c) year = 0, month = 1, day = 2;
        else if (language == 0x1009) year = 2, month = 1, day = 0;
    }
    // Month and day are checked only against 1..12 and 1..31; the year has no range check.
    if (numbers[month] < 1 || numbers[month] > 12 || numbers[day] < 1 || numbers[day] > 31)
        return Fail(u"the date " + Quoted(text) + u" has no valid month and day in the format " +
                    Quoted(m_strDateFormat));
    // Two digits each: "12/31/2024" read month-first gives 241231.
    m_strDate.Format(u"%02d%02d%02d", numbers[year] % 100, numbers[month], numbers[day]);
    return true;
}

bool CLGFFile::GetTime(const CString& text) {
    CString time = text;
    time.Trim();
    bool valid = time.GetLength() == 8 && time[2] == u':' && time[5] == u':';
    for (int i : {0, 1, 3, 4, 6, 7}) valid = valid && IsDigitChar(time[i]);
    const auto two = [&](int i) { return (time[i] - u'0') * 10 + (time[i + 1] - u'0'); };
    // || stops at !valid, so the digits are read only after the layout was checked; hours go up to
    // 23, minutes and seconds up to 59.
    if (!valid || two(0) > 23 || two(3) > 59 || two(6) > 59)
        return Fail(u"the time " + Quoted(text) + u" is not hh:mm:ss");
    // Stored without colons, 14:25:30 as 142530, for the log name.
    m_strTime = time.Left(2) + time.Mid(3, 2) + time.Mid(6, 2);
    return true;
}

bool CLGFFile::ReadHeader(CLGFCSVReader* pReader, const CString& sectionMarker) {
    // Rewinds, so the header is read from the start whatever was read before.
    pReader->MovefilePointer(0, CLGFCSVReader::FROM_BEGIN);
    CString line;
    // The first line is the file's title and is never taken as a label.
    pReader->ReadLine(line, CLGFCSVReader::LINE_CAPACITY);   // the title
    std::optional<CString> ecuId, result, date, time;
    bool sectionFound = false;
    while (pReader->ReadLine(line, CLGFCSVReader::LINE_CAPACITY) >= 0) {
        // The marker may stand anywhere in a line; the lines before it are read as label, value
        // pairs.
        if (line.Find(sectionMarker) >= 0) {
            sectionFound = true;
            break;
        }
        const CStringArray fields = SplitLine(line);
        const CString label = fields.IsEmpty() ? CString() : fields[0];
        const CString value = fields.GetSize() > 1 ? fields[1] : CString();
        // A label given twice keeps its last value.
        if (label == u"ECU ID:") {
            ecuId = value;
        } else if (label == u"Result:") {
            result = value;
        } else if (label == u"Date:") {
            date = value;
            // The date's format is the third field of the same line; GetDate reads it.
            m_strDateFormat = fields.GetSize() > 2 ? fields[2] : CString();
        } else if (label == u"Time:") {
            time = value;
        }
    }
    if (!sectionFound) return Fail(u"the file has no " + Quoted(sectionMarker) + u" line");
    const std::pair<const std::optional<CString>*, const char16_t*> required[] = {
        {&ecuId, u"ECU ID:"}, {&result, u"Result:"}, {&date, u"Date:"}, {&time, u"Time:"}};
    for (const auto& [pValue, label] : required)
        if (!*pValue) return Fail(u"the header has no " + Quoted(label) + u" line");
    // Parsed in that order, stopping at the first failure; the reader is left after the marker
    // line, where ReadSection continues.
    return ParseECUID(*ecuId) && GetSerialNum(*result) && GetDate(*date) && GetTime(*time);
}

void CLGFFile::DeviceListing(CLGFCSVReader* pReader, CStringArray& devices) {
    pReader->MovefilePointer(0, CLGFCSVReader::FROM_BEGIN);
    CString line;
    while (pReader->ReadLine(line, CLGFCSVReader::LINE_CAPACITY) >= 0) {
        const CStringArray fields = SplitLine(line);
        // Device: lines count wherever they stand in the file, not just in the header.
        if (fields.IsEmpty() || fields[0] != u"Device:") continue;
        for (int i = 1; i < fields.GetSize(); ++i) {
            const CString name = SafeFileNameComponent(fields[i]);
            // Names that become empty once made fit for a file name, and names already in devices,
            // including those the caller passed in, are skipped.
            bool listed = name.IsEmpty();
            for (const CString& device : devices) listed = listed || device == name;
            if (!listed) devices.Add(name);
        }
    }
}

void CLGFFile::WriteLogHeader(CCSVWriter& writer) {
    writer.AddColumn(CString(u"Model Name"));
    writer.AddColumn(m_strDeviceName);
    for (int i = 0; i < CLogDataNode::EMPTY_FIELDS_AFTER_MODEL_NAME; ++i) writer.AddColumn(CString());
    writer.NextRow();
    writer.AddColumn(CString(u"Serial Number"));
    writer.AddColumn(m_strSerialNumber);
    writer.NextRow();
    // The ECU ID's pieces: category, model code, type code upper, type code lower, data version.
    writer.AddColumn(CString(u"Type Code"));
    // Written as pieces 3, 2 and 0, then pieces 1 to 4 joined by spaces.
    writer.AddColumn(m_strECUID[3]);
    writer.AddColumn(m_strECUID[2]);
    writer.AddColumn(m_strECUID[0]);
    writer.AddColumn(m_strECUID[1] + u' ' + m_strECUID[2] + u' ' + m_strECUID[3] + u' ' + m_strECUID[4]);
    writer.NextRow();
    for (const char16_t* label : {u"Customer Name", u"Customer Address", u"Dealer Name", u"Dealer Code"}) {
        writer.AddColumn(CString(label));
        writer.AddColumn(CString());
        writer.NextRow();
    }
    // A NextRow with no columns follows the four label rows.
    writer.NextRow();
}

bool CLGFFile::MapColumns(CLGFColumnMap& columns, CLGFColumnMap::EKind kind, const CStringArray& titles, int first) {
    // Without a device name neither the product nor its mapping can be looked up.
    if (m_strDeviceName.IsEmpty()) return Fail(u"no device is selected");
    // Both steps write their reason straight into m_strError.
    return columns.Load(m_strDeviceName, kind, m_strError) && columns.MapColumns(titles, first, m_strError);
}

bool CLGFFile::CreateLog(CCSVWriter& writer, const CString& kind) {
    // The folders that do not exist yet, outermost first: a failed import removes them.
    CString folder = CPathInfo::GetInstance()->GetConfigurationFolder();
    m_madeFolders.clear();
    // The empty piece checks the configuration folder itself, so folder ends as
    // configuration/<device>/Log/Temp and m_madeFolders lists the missing levels outermost first.
    for (const CString& piece : {CString(), m_strDeviceName, CString(u"Log"), CString(u"Temp")}) {
        if (!piece.IsEmpty()) folder = JoinPath(folder, piece);
        if (!FolderExists(folder)) m_madeFolders.push_back(folder);
    }
    if (!CreateFolder(folder)) {
        // Removes the folders this call recorded, innermost first, with no log to delete.
        Discard(CString());
        return Fail(u"the folder " + Quoted(folder) + u" cannot be made");
    }
    CString name;
    // For instance 241231_142530_LOG_DTC_0A_<device>_<serial>, with ".csv" added below.
    name.Format(u"%s_%s_LOG_%s_%s_%s_%s", m_strDate, m_strTime, kind, m_strECUID[0], m_strDeviceName,
                m_strSerialNumber);
    for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
        CString file = name;
        // Later attempts add " (2)", " (3)" and so on before the extension.
        if (attempt > 1) file.AppendFormat(u" (%d)", attempt);
        const CString path = JoinPath(folder, file + u".csv");
        // The name is taken by creating the file exclusively, so no other import can take it.
        const int fd = ::open(path.ToUtf8().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        // A taken name moves on to the next; any other error ends the attempts.
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) break;
        ::close(fd);
        if (writer.CreateCSV(path)) {
            WriteLogHeader(writer);
            return true;
        }
        ::unlink(path.ToUtf8().c_str());   // the name taken above
        break;
    }
    Discard(CString());
    return Fail(u"no log can be created in " + Quoted(folder));
}

bool CLGFFile::ReadSection(CLGFCSVReader* pReader, const CString& sectionMarker, CStringArray& titles,
                           std::vector<CStringArray>& records) {
    if (!ReadHeader(pReader, sectionMarker)) return false;
    CString line;
    // An empty line or the end of the file right after the marker counts as no titles.
    if (pReader->ReadLine(line, CLGFCSVReader::LINE_CAPACITY) <= 0 || (titles = SplitLine(line)).IsEmpty())
        return Fail(u"no column titles after the " + Quoted(sectionMarker) + u" line");
    while (pReader->ReadLine(line, CLGFCSVReader::LINE_CAPACITY) >= 0) {
        CStringArray fields = SplitLine(line);
        bool blank = true;
        // A line of empty fields, such as ",,", is blank as well.
        for (const CString& field : fields) blank = blank && field.IsEmpty();
        if (blank) continue;   // an empty line holds no record; records may follow it
        // A record cut off, or with a comma outside quotes, would put its values under the
        // wrong titles.
        if (fields.GetSize() != titles.GetSize()) {
            CString warning;
            warning.Format(u"line %d has %d fields where the titles have %d; it was not imported",
                           pReader->GetLineNumber(), fields.GetSize(), titles.GetSize());
            // A skipped row is reported, not fatal; reading goes on.
            m_warnings.Add(warning);
            continue;
        }
        records.push_back(std::move(fields));
    }
    return true;
}

bool CLGFFile::FinishLog(CCSVWriter& writer, CStringArray& outFiles) {
    CString path;
    // The name is taken before closing, for removal or for outFiles.
    writer.GetFilename(path);
    writer.CloseCSV();
    // Checked after CloseCSV; on an error the log and the folders made for it are removed.
    if (const int error = writer.GetWriteError(); error != 0) {
        Discard(path);
        return Fail(u"the log " + Quoted(path) + u" cannot be written (" +
                    CString::FromUtf8(std::generic_category().message(error)) + u"); it was removed");
    }
    // Cleared so that a later Discard cannot remove folders that now hold this log.
    m_madeFolders.clear();
    outFiles.Add(path);
    return true;
}

void CLGFFile::Discard(const CString& log) {
    if (!log.IsEmpty()) ::unlink(log.ToUtf8().c_str());
    // Innermost first; rmdir removes only empty folders, so a folder that holds other files stays.
    for (auto folder = m_madeFolders.rbegin(); folder != m_madeFolders.rend(); ++folder)
        ::rmdir(folder->ToUtf8().c_str());
    m_madeFolders.clear();
}
