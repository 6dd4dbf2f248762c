// CLGFFile: the base of the converters of legacy result files (CLGFDataList for data-list
// snapshots, CLGFDTC for DTC read-outs) into this library's CSV logs.
//
// A legacy result file is comma-separated text (docs/legacy-result-files.md, samples in
// sample/legacy/):
//
//   <title>                      contains "SnapShot" for a data-list snapshot
//   Device:,<name>[,<name>...]   the products the results may be shown with
//   ECU ID:,<10 hex digits>      category, model code, type code upper and lower, data version
//   Result:,<a>_<b>_<c>_<d>_<serial>[_...]   the old tool's result id; the serial number is
//                                its fifth "_" piece
//   Date:,<n><sep><n><sep><n>,<format>       format "yyyy/mm/dd", "dd/mm/yyyy", "mm/dd/yyyy",
//                                or another text: the order of the user's locale
//   Time:,<hh>:<mm>:<ss>
//   then the sections of the kind (see the converters); header lines come before them.
//
// Every piece of the header is checked before it is used: a missing or malformed date,
// time, ECU ID or serial number stops the conversion with a reason (GetError). Names that
// go into a log's path (device, serial number) are single safe file-name components.
// A log is written to <installation>/CONF/<device>/Log/Temp/ as
//   <yymmdd>_<hhmmss>_LOG_<kind>_<first two ECU ID characters>_<device>_<serial>.csv
// with " (2)", " (3)" ... before ".csv" when that name is taken, so an import never
// replaces a log.
#pragma once

#include <vector>

#include "files/LGFColumnMap.h"
#include "platform/Collections.h"
#include "platform/Export.h"
#include "platform/String.h"

class CCSVWriter;
class CLGFCSVReader;

class KVTLL_EXPORT CLGFFile {
public:
    // A permanent DTC listed by a DTC read-out.
    struct SPermanentDTC {
        CString strCode;
        CString strName;
    };

    // The root element of the unit-mapping file (CLGFColumnMap).
    static const char16_t* const LGF_FILE;   // "LGFFile"

    explicit CLGFFile(const CString& deviceName = CString());
    virtual ~CLGFFile() = default;
    CLGFFile(const CLGFFile&) = delete;
    CLGFFile& operator=(const CLGFFile&) = delete;

    // Converts the file into logs and appends their full paths to outFiles: 1 when the
    // conversion ran to its end, 0 (with GetError) when it could not.
    virtual int ConvertCSV(CLGFCSVReader* pReader, CStringArray& outFiles) = 0;
    // Appends the file's device names (from "Device:"), each a safe file-name component.
    virtual void DeviceListing(CLGFCSVReader* pReader, CStringArray& devices);
    // The eight header rows of a log.
    virtual void WriteLogHeader(CCSVWriter& writer);

    void SetPermanentDTCs(const std::vector<SPermanentDTC>& dtcs) { m_permanentDTCs = dtcs; }
    const CString& GetError() const { return m_strError; }
    // What the last conversion left out (records it could not read), for the user.
    const CStringArray& GetWarnings() const { return m_warnings; }

    // The header parsers; each false (with GetError) for short or malformed text.
    // The ECU ID: exactly ten hexadecimal digits, kept as five two-character pieces.
    bool ParseECUID(const CString& text);
    // The serial number: the fifth "_" piece, not empty.
    bool GetSerialNum(const CString& text);
    // The date as yymmdd (two-digit year), ordered by the date format (SetDateFormat).
    bool GetDate(const CString& text);
    // The time as hhmmss.
    bool GetTime(const CString& text);
    void SetDateFormat(const CString& format) { m_strDateFormat = format; }
    const CString& GetDateField() const { return m_strDate; }
    const CString& GetTimeField() const { return m_strTime; }
    const CString& GetSerialNumber() const { return m_strSerialNumber; }
    const CString& GetECUIDPiece(int nIndex) const { return m_strECUID[nIndex]; }

    // The fields of a legacy line as a CSV reader reads them (CCSVData: a quoted field
    // keeps its commas, doubled quotes inside it become one), each trimmed of blanks.
    // An empty line has none.
    static CStringArray SplitLine(const CString& line);

protected:
    // Reads the file from its start: the header lines up to the first line that contains
    // sectionMarker, the column titles on the line after it, and the record lines after
    // them up to the end. Empty lines are passed over; a record without one field per
    // title is left out with a warning (GetWarnings). False (with GetError) unless every
    // header piece passed its check and there are titles.
    bool ReadSection(CLGFCSVReader* pReader, const CString& sectionMarker, CStringArray& titles,
                     std::vector<CStringArray>& records);
    // Loads the selected device's unit mapping for this kind and maps the titles from
    // index first on: false (with GetError) when no device is selected, the product list
    // does not name it, or the mapping or its model cannot be used. Converters call it
    // before they create anything.
    bool MapColumns(CLGFColumnMap& columns, CLGFColumnMap::EKind kind, const CStringArray& titles, int first);
    // Creates the log of this kind in the Temp log folder of the device, under a name no
    // other log has, with its header rows: false (with GetError) when it cannot, leaving
    // nothing behind.
    bool CreateLog(CCSVWriter& writer, const CString& kind);
    // Closes the log and appends its path; when any write of it failed (a full disk), the
    // log and the folders made for it are removed and the result is false (with GetError).
    bool FinishLog(CCSVWriter& writer, CStringArray& outFiles);

    std::vector<SPermanentDTC> m_permanentDTCs;
    CString m_strTime;
    CString m_strDeviceName;
    CString m_strSerialNumber;
    CString m_strECUID[5];
    CString m_strDate;
    CString m_strDateFormat;
    CString m_strError;
    CStringArray m_warnings;

private:
    bool ReadHeader(CLGFCSVReader* pReader, const CString& sectionMarker);
    bool Fail(const CString& reason);
    // Removes the log (when given) and the folders CreateLog made, innermost first.
    void Discard(const CString& log);

    std::vector<CString> m_madeFolders;
};
