/*
 * Reads a UTF-16LE file through one 64 KiB buffer, and both ReadLine forms consume it from m_nPos.
 * Fill tops the buffer up so that at least one whole two-byte character is ready, carrying over a
 * lone byte that a block ended with. The counted form scans the buffer in byte pairs for a line
 * feed, while the terminator form takes one character at a time through NextChar. Open must come
 * first, and it discards the leading bytes with SkipBytes.
 */
#include "files/CSVReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The byte-order mark and the opening quote of the first field.
constexpr size_t kSkippedBytes = 4;

inline char16_t CharAt(const unsigned char* bytes) {
    // Low byte first: the bytes 41 00 give u'A'.
    return static_cast<char16_t>(bytes[0] | (bytes[1] << 8));
}

}  // namespace

CCSVReader::~CCSVReader() { Close(); }

int CCSVReader::Open(CString path) {
    Close();
    const std::string native = path.ToUtf8();
    // Non-blocking so that a named pipe cannot hang the open; only regular files are read.
    const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return 0;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return 0;
    }
    m_hFile = fd;
    SkipBytes(kSkippedBytes);
    return 1;
}

int CCSVReader::ReadLine(CString& line, int /*capacity*/) {
    std::u16string& out = line.str();
    out.clear();
    while (Fill()) {
        const unsigned char* bytes = m_buffer.data() + m_nPos;
        // Only whole pairs are scanned: with 5 bytes left, 4 are scanned and the fifth waits for
        // Fill to carry it over.
        const size_t whole = (m_nEnd - m_nPos) & ~size_t{1};
        size_t i = 0;
        while (i < whole && !(bytes[i] == '\n' && bytes[i + 1] == 0)) i += 2;
        const size_t first = out.size();
        out.resize(first + i / 2);
        for (size_t k = 0; k < i; k += 2) out[first + k / 2] = CharAt(bytes + k);
        m_nPos += i;
        // Otherwise no line feed was in the buffer: its characters are already appended, and the
        // loop refills and goes on.
        if (i < whole) {
            m_nPos += 2;   // the line feed
            break;
        }
    }
    return line.GetLength();
}

int CCSVReader::ReadLine(CString& line, const CString& terminator, int acrossLines) {
    std::u16string& out = line.str();
    out.clear();
    const std::u16string_view term = terminator.view();
    char16_t ch = 0;
    while (NextChar(ch)) {
        out.push_back(ch);
        if (ch == u'\n' && !acrossLines) break;
        if (!term.empty() && ch == term.back() && std::u16string_view(out).ends_with(term)) break;
    }
    return line.GetLength();
}

CString CCSVReader::TrimCSVValue(CString value) {
    const int length = value.GetLength();
    // A two-character value such as "" therefore comes back with its quotes.
    if (length < 3) return value;
    CString inner = value.Mid(1, length - 2);
    inner.Replace(CString(u"\"\""), CString(u"\""));
    return inner;
}

void CCSVReader::Close() {
    if (m_hFile >= 0) ::close(m_hFile);
    m_hFile = -1;
    m_nPos = m_nEnd = 0;
}

bool CCSVReader::Fill() {
    if (m_nEnd - m_nPos >= 2) return true;
    if (m_hFile < 0) return false;
    // Keep a half character that the last block ended with.
    const size_t kept = m_nEnd - m_nPos;
    // Only 0 or 1 byte can be left here, since 2 or more returned above.
    if (kept > 0) m_buffer[0] = m_buffer[m_nPos];
    m_nPos = 0;
    m_nEnd = kept;
    // A read may return a single byte, so reading goes on until a whole character is there.
    while (m_nEnd < 2) {
        const ssize_t n = ::read(m_hFile, m_buffer.data() + m_nEnd, m_buffer.size() - m_nEnd);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;   // end of the file, or a read error ending it early
        m_nEnd += static_cast<size_t>(n);
    }
    return true;
}

bool CCSVReader::NextChar(char16_t& ch) {
    if (!Fill()) return false;
    ch = CharAt(m_buffer.data() + m_nPos);
    m_nPos += 2;
    return true;
}

void CCSVReader::SkipBytes(size_t count) {
    while (count > 0) {
        if (m_nPos == m_nEnd) {
            m_nPos = m_nEnd = 0;
            const ssize_t n = ::read(m_hFile, m_buffer.data(), m_buffer.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            m_nEnd = static_cast<size_t>(n);
        }
        const size_t step = std::min(count, m_nEnd - m_nPos);
        m_nPos += step;
        count -= step;
    }
}
