// CCSVWriter: writes the CSV logs of the diagnostic pages.
//
// File layout: UTF-16LE text opened by the byte-order mark FF FE. Every field is written
// as a double quote, the text, a double quote and a comma, so each row ends with a comma
// before its line feed (LF alone, no CR). A double quote inside a text is written twice,
// as spreadsheets expect, so the text cannot end its field early; CCSVData::GetCSVField
// and CCSVReader::TrimCSVValue undo the doubling.
//
// A row is handed to the file as one write when it ends, so someone reading the log while
// it is still being written sees whole rows. A write that fails (a full disk) loses the
// rest of its row and the writer goes on; GetWriteError tells a caller that needs the
// whole file that it is not.
#pragma once

#include <string>

#include "platform/Export.h"
#include "platform/String.h"

class KVTLL_EXPORT CCSVWriter {
public:
    CCSVWriter() = default;
    virtual ~CCSVWriter();   // closes an open file
    CCSVWriter(const CCSVWriter&) = delete;
    CCSVWriter& operator=(const CCSVWriter&) = delete;

    // Creates (or replaces) the file, readable by others, and writes the byte-order mark.
    // An open file is closed first. Non-zero when the file was created.
    int CreateCSV(CString path);
    // Creates the file only when no file has its name, as CreateCSV otherwise, so a log can
    // never replace another, also one another process makes at the same moment: 1 created,
    // -1 the name is taken, 0 another failure.
    int CreateNewCSV(CString path);
    void AddColumn(CString text);
    // One field whose text keeps its quotes as they are: for fixed layouts that readers
    // take apart themselves (the log header's "::" field), never for outside texts.
    void AddLaidOutColumn(CString text);
    void AddColumn(int value);      // "%d"
    void AddColumn(double value);   // "%g"
    // Ends the row with a line feed.
    void NextRow();
    // The text unquoted and unescaped, followed by a line feed.
    void AddRow(CString text);
    void CloseCSV();
    // The path given to CreateCSV.
    void GetFilename(CString& name) const { name = m_strFileName; }
    // The text in the system's narrow encoding (UTF-8 here) in a new zero-terminated buffer
    // that the caller frees with delete[]; nothing is allocated for an empty text.
    void UnicodeToAnsi(CString text, char*& out);

    bool IsOpen() const { return m_hFile >= 0; }
    // 0 when the file was created and every write and its closing succeeded so far; else
    // the errno of the first failure. Kept after CloseCSV, cleared by the next create.
    int GetWriteError() const { return m_nWriteError; }

private:
    // Opens the file with the open flag nMode (O_TRUNC or O_EXCL): as CreateNewCSV.
    int Create(const CString& path, int nMode);
    void Append(const CString& text);
    void AppendChar(char16_t ch);
    // Hands the pending bytes to the file.
    void Flush();
    void RecordError(int error);

    int m_hFile = -1;
    CString m_strFileName;
    std::string m_pending;   // UTF-16LE bytes not yet written
    int m_nWriteError = 0;
};
