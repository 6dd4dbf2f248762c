/*
 * Builds each row as UTF-16LE bytes in m_pending, one character at a time through AppendChar.
 * Flush hands them to the file when NextRow, AddRow or CloseCSV ends the row. Create opens the
 * file and writes the byte-order mark at once, and the field adders do nothing until then. Only
 * the first failing errno is kept in m_nWriteError.
 */
#include "files/CSVWriter.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "env/Utility.h"

namespace {

constexpr char16_t kQuote = u'"';
constexpr char16_t kLineFeed = u'\n';

}  // namespace

CCSVWriter::~CCSVWriter() { CloseCSV(); }

int CCSVWriter::CreateCSV(CString path) {
    // Folds Create's results into 1 or 0.
    return Create(path, O_TRUNC) > 0 ? 1 : 0;
}

int CCSVWriter::CreateNewCSV(CString path) {
    return Create(path, O_EXCL);
}

int CCSVWriter::Create(const CString& path, int nMode) {
    CloseCSV();
    m_strFileName = path;
    m_nWriteError = 0;
    const std::string native = path.ToUtf8();
    m_hFile = ::open(native.c_str(), O_WRONLY | O_CREAT | nMode | O_CLOEXEC, 0644);
    if (m_hFile < 0) {
        const int nError = errno;
        RecordError(nError);
        // With O_EXCL an existing name fails with EEXIST, which is told apart as -1.
        return nError == EEXIST ? -1 : 0;
    }
    m_pending.assign("\xFF\xFE", 2);
    // The mark is flushed at once, so even a log with no rows starts with it.
    Flush();
    return 1;
}

void CCSVWriter::AddColumn(CString text) {
    // For example the text a"b is written as a""b.
    if (text.Find(kQuote) >= 0) text.Replace(u"\"", u"\"\"");
    AddLaidOutColumn(text);
}

void CCSVWriter::AddLaidOutColumn(CString text) {
    if (!IsOpen()) return;
    AppendChar(kQuote);
    Append(text);
    AppendChar(kQuote);
    AppendChar(u',');
}

void CCSVWriter::AddColumn(int value) {
    CString text;
    text.Format(u"%d", value);
    AddColumn(text);
}

void CCSVWriter::AddColumn(double value) {
    CString text;
    text.Format(u"%g", value);
    AddColumn(text);
}

void CCSVWriter::NextRow() {
    if (!IsOpen()) return;
    AppendChar(kLineFeed);
    Flush();
}

void CCSVWriter::AddRow(CString text) {
    if (!IsOpen()) return;
    Append(text);
    AppendChar(kLineFeed);
    Flush();
}

void CCSVWriter::CloseCSV() {
    if (!IsOpen()) return;
    Flush();   // a row left unfinished is kept as written so far
    // A close interrupted by a signal is not recorded as a failure.
    if (::close(m_hFile) != 0 && errno != EINTR) RecordError(errno);   // a delayed write error
    m_hFile = -1;
    m_pending.clear();
}

void CCSVWriter::UnicodeToAnsi(CString text, char*& out) { CUtility::UnicodeToAnsi(text, out); }

void CCSVWriter::Append(const CString& text) {
    for (const char16_t ch : text.view()) AppendChar(ch);
}

void CCSVWriter::AppendChar(char16_t ch) {
    m_pending.push_back(static_cast<char>(ch & 0xFF));
    m_pending.push_back(static_cast<char>(ch >> 8));
}

void CCSVWriter::Flush() {
    size_t done = 0;
    while (done < m_pending.size()) {
        const ssize_t n = ::write(m_hFile, m_pending.data() + done, m_pending.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write that returns 0 has no errno, so it is recorded as EIO.
        if (n <= 0) {   // a full disk loses the rest of this row; the log stays readable
            RecordError(n < 0 ? errno : EIO);
            break;
        }
        done += static_cast<size_t>(n);
    }
    // Cleared on failure too, so the next row starts with no leftover bytes of this one.
    m_pending.clear();
}

void CCSVWriter::RecordError(int error) {
    if (m_nWriteError == 0) m_nWriteError = error;
}
