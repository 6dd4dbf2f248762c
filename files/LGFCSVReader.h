// CLGFCSVReader: reads a legacy result file line by line (see LGFFile.h for its layout).
//
// The file is UTF-8 (a byte-order mark is skipped) or UTF-16LE with its mark FF FE, and
// is read whole when it is opened; files larger than MAX_FILE_SIZE are refused, a result
// file is a few kilobytes. Text without a mark that is not UTF-8 is the 8-bit text the
// older tool wrote, read in Windows-1252, the code page of the languages it served. What
// the reading had to change (that code page taken, bytes it or UTF-8 cannot read replaced
// by U+FFFD, a final half character dropped) is told in GetWarnings, never silently.
// Lines end at a line feed; a carriage return before it is dropped, so a file written
// with CR LF reads exactly as one written with LF alone.
#pragma once

#include <cstddef>
#include <string>

#include "platform/Collections.h"
#include "platform/Export.h"
#include "platform/String.h"

class KVTLL_EXPORT CLGFCSVReader {
public:
    static constexpr size_t MAX_FILE_SIZE = 4 * 1024 * 1024;
    // The length ReadLine is told to expect: a result file's lines are short.
    static constexpr int LINE_CAPACITY = 1024;
    // Origins of MovefilePointer.
    enum { FROM_BEGIN = 0, FROM_CURRENT = 1, FROM_END = 2 };

    CLGFCSVReader() = default;
    virtual ~CLGFCSVReader() = default;

    // Reads the regular file; non-zero when it could be read.
    int Open(const CString& path);
    // The next line without its line end: its length, 0 for an empty line, -1 at the end
    // of the file. A line is returned whole; nMax is the length the caller expects.
    int ReadLine(CString& line, int nMax);
    // The number (from 1) of the line ReadLine returned last.
    int GetLineNumber() const { return m_nLineNumber; }
    // Moves the read position by distance characters from origin, kept within the file.
    void MovefilePointer(long distance, unsigned long origin);
    void Close();
    bool IsOpen() const { return m_bOpen; }
    // What reading the text of the file opened last changed; empty when nothing.
    const CStringArray& GetWarnings() const { return m_warnings; }

private:
    void Decode(const std::string& bytes);

    CString m_strText;
    CStringArray m_warnings;
    int m_nPos = 0;
    int m_nLinesBefore = 0;   // line feeds before m_nPos
    int m_nLineNumber = 0;
    bool m_bOpen = false;
};
