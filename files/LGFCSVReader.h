// CLGFCSVReader: reads a legacy result file line by line (see LGFFile.h for its layout).
//
// The file is UTF-8 (a byte-order mark is skipped) or UTF-16LE with its mark FF FE, and
// is read whole when it is opened; files larger than MAX_FILE_SIZE are refused, a result
// file is a few kilobytes. Lines end at a line feed; a carriage return before it is
// dropped, so a file written with CR LF reads exactly as one written with LF alone.
#pragma once

#include <cstddef>

#include "platform/Export.h"
#include "platform/String.h"

class KVTLL_EXPORT CLGFCSVReader {
public:
    static constexpr size_t MAX_FILE_SIZE = 4 * 1024 * 1024;
    // Origins of MovefilePointer.
    enum { FROM_BEGIN = 0, FROM_CURRENT = 1, FROM_END = 2 };

    CLGFCSVReader() = default;
    virtual ~CLGFCSVReader() = default;

    // Reads the regular file; non-zero when it could be read.
    int Open(const CString& path);
    // The next line without its line end: its length, 0 for an empty line, -1 at the end
    // of the file. A line is returned whole; nMax is the length the caller expects.
    int ReadLine(CString& line, int nMax);
    // Moves the read position by distance characters from origin, kept within the file.
    void MovefilePointer(long distance, unsigned long origin);
    void Close();
    bool IsOpen() const { return m_bOpen; }

private:
    CString m_strText;
    int m_nPos = 0;
    bool m_bOpen = false;
};
