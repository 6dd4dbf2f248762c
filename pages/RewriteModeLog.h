// The log of a write of the rewrite-mode or maintenance-schedule page: what each entry was,
// what was asked for, what the ECU (or the settings store) held afterwards, and the result,
// so that a write can be traced offline, above all one that failed or was cancelled.
//
// CRewriteReadTexts keeps the text of each entry as the page last read it (the "Before"
// of the next write). CRewriteModeLog writes one log per write, named by the page
// (CRewritePageBase::GetLogFileName, never replacing an earlier log), in UTF-16 CSV
// (CCSVWriter):
//   rows 1-8  the common header block (CLogDataNode::WriteLogHeader)
//   row 9     "TimeStamp","Name","Key","Lid","Before","Requested","Read Back","Code","Result"
//   then one row per entry of the table written, in table order:
//     TimeStamp  hh:mm:ss when the entry was done (or the write ended, for an entry not
//                written)
//     Name       the entry's name
//     Key        the entry's parameter key; a dealer entry's settings-store value name
//     Lid        the entry's language id (empty for a dealer entry)
//     Before     its text as last read ("" when it was never read)
//     Requested  the text to be written
//     Read Back  what the ECU holds after the write, as last read back ("" when nothing
//                could be read back); for a dealer entry what the settings store holds
//     Code       the entry's result code (CRewriteModeDataHandler), 0 when not written
//     Result     "written and confirmed", "not confirmed (refused, or read back different)",
//                "no confirmation in time", "settings store not writable",
//                "not written (cancelled)", "not written (no answer from the ECU)", or
//                "not written: " and why nothing was sent; a value of several bytes that a
//                failed write left half written adds "; old value restored" or "; old
//                value NOT restored"
// A value text that no choice names is written as "raw " and the device value.
//
// Rows are written as the entries are done, so a log of a write that was cut short still
// holds every entry written before. Host thread only.
#pragma once

#include <map>
#include <memory>
#include <utility>

#include "platform/String.h"
#include "protocols/RewriteModeDataHandler.h"
#include "utillib/ClassRef.h"
#include "values/RewriteParameterItemValue.h"

class CCSVWriter;

class CRewriteReadTexts {
public:
    // Forgets what was noted and notes the text of every entry of the table.
    void NoteTable(CRewriteTable& table);
    void Note(CRewriteParameter* pParameter, const CString& strText);
    // The entry's text as last noted; empty when it was never read.
    CString Find(const CRewriteParameter* pParameter) const;

    // The text a log shows for a value (the raw device value when no text names it).
    static CString TextOf(CRewriteParameterItemValue& value);

private:
    // Each entry is held so that its address is never reused while it is known.
    std::map<const CRewriteParameter*, std::pair<CClassRef<CRewriteParameter>, CString>> m_texts;
};

class CRewriteModeLog {
public:
    // Notes what every entry of table is before the write and what it should become.
    CRewriteModeLog(CRewriteTable& table, const CRewriteReadTexts& read);
    ~CRewriteModeLog();
    CRewriteModeLog(const CRewriteModeLog&) = delete;
    CRewriteModeLog& operator=(const CRewriteModeLog&) = delete;

    // Creates the log with its header and title rows, only under a name no file has: as
    // CCSVWriter::CreateNewCSV (1 created, -1 the name is taken, 0 another failure).
    int Create(const CString& strFileName);
    // The row of the next entry, just written with this outcome (entries are written in
    // table order); its read-back text is noted in read.
    void WriteEntry(const SRewriteOutcome& outcome, CRewriteReadTexts& read);
    // Rows of the entries not written (strWhy: the Result text) and the end of the log.
    void Finish(const CString& strWhy);

private:
    void WriteRow(int nCode, const CString& strReadBack, const CString& strResult);

    CRewriteTable& m_table;
    CStringArray m_arrBefore;
    CStringArray m_arrRequested;
    std::unique_ptr<CCSVWriter> m_pWriter;
    int m_nWritten = 0;   // rows of entries written so far
};
