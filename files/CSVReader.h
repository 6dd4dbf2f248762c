// CCSVReader: reads back the CSV logs that CCSVWriter writes, one line at a time.
//
// Open skips the first four bytes of the file: the byte-order mark and the first
// character, which in a log is the opening quote of the first header field. Lines are
// returned raw (quotes and the comma after every field included); fields are taken out
// with CCSVData::GetCSVField or TrimCSVValue.
//
// The file is read in large blocks; the lines returned are exactly those of reading one
// UTF-16 character at a time. A line is always returned whole, however long: the
// capacities the callers pass are what they expect, not a limit, so a long row is never
// cut or split into a second, fake line. A final odd byte (half a character) is ignored.
#pragma once

#include <array>
#include <cstddef>

#include "platform/Export.h"
#include "platform/String.h"

class KVTLL_EXPORT CCSVReader {
public:
    CCSVReader() = default;
    virtual ~CCSVReader();   // closes an open file
    CCSVReader(const CCSVReader&) = delete;
    CCSVReader& operator=(const CCSVReader&) = delete;

    // Opens an existing regular file and skips its first four bytes. An open file is
    // closed first. Non-zero when the file is open.
    int Open(CString path);
    // Reads up to the next line feed or the end of the file; the line feed is not stored
    // (a carriage return before it is). Returns the length: 0 at the end of the file or
    // for an empty line. capacity is the caller's expected line size and does not cut.
    int ReadLine(CString& line, int capacity);
    // Reads until the text read so far ends with terminator or, when acrossLines is 0, up
    // to a line feed; the terminator (or line feed) stays at the end of line. An empty
    // terminator never matches. Returns the length, 0 at the end of the file.
    int ReadLine(CString& line, const CString& terminator, int acrossLines);
    // Drops the enclosing quotes of a field taken from a line (first and last character)
    // and undoes the doubling of quotes inside it; a value of fewer than three characters
    // is returned unchanged.
    static CString TrimCSVValue(CString value);
    void Close();

    bool IsOpen() const { return m_hFile >= 0; }
    // True when no whole character is left to read, so that a caller can tell an empty
    // line (ReadLine gives 0) from the end of the file.
    bool IsAtEnd() { return !Fill(); }

private:
    // Makes at least one whole character available; false at the end of the file.
    bool Fill();
    bool NextChar(char16_t& ch);
    // Skips up to count bytes.
    void SkipBytes(size_t count);

    int m_hFile = -1;
    size_t m_nPos = 0;   // next unread byte of m_buffer
    size_t m_nEnd = 0;   // end of the bytes read into m_buffer
    std::array<unsigned char, 64 * 1024> m_buffer{};
};
