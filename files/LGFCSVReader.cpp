/*
 * Loads a whole file of at most MAX_FILE_SIZE bytes into m_strText and decodes it once. It reads
 * UTF-16LE after FF FE, UTF-8 with or without its mark, and otherwise Windows-1252, adding a
 * warning for each loss. ReadLine then walks the text from m_nPos. m_nLinesBefore counts the line
 * feeds before m_nPos, so m_nLineNumber gives the one-based number of the line just returned, and
 * MovefilePointer recounts it after a jump.
 */
#include "files/LGFCSVReader.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {

// Windows-1252's characters for the bytes 0x80-0x9F; U+FFFD for the five it leaves out.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

int Count(std::u16string_view text, char16_t ch) { return static_cast<int>(std::count(text.begin(), text.end(), ch)); }

CString Counted(const char16_t* what, int count) {
    CString text;
    text.Format(u"%s: %d", what, count);
    return text;
}

}  // namespace

void CLGFCSVReader::Decode(const std::string& bytes) {
    const std::string_view all(bytes);
    if (all.starts_with("\xFF\xFE")) {
        std::u16string text;
        text.reserve((bytes.size() - 2) / 2);
        // Stopping at i + 1 < size leaves out an odd last byte, which the warning below reports.
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                 (static_cast<unsigned char>(bytes[i + 1]) << 8)));
        if (bytes.size() % 2 != 0) m_warnings.Add(u"the file ends in half a character, which was left out");
        m_strText = CString(std::move(text));
        return;
    }
    const bool mark = all.starts_with("\xEF\xBB\xBF");
    const std::string_view utf8 = all.substr(mark ? 3 : 0);
    m_strText = CString::FromUtf8(utf8);
    if (m_strText.ToUtf8() == utf8) return;   // valid UTF-8 comes back byte for byte
    if (mark) {
        // Each byte that is not UTF-8 became U+FFFD, beside any the file holds itself.
        int held = 0;
        // Replacement characters the file already held as EF BF BD are subtracted: 5 in the text
        // with 2 held reports 3.
        for (size_t at = utf8.find("\xEF\xBF\xBD"); at != std::string_view::npos; at = utf8.find("\xEF\xBF\xBD", at + 3))
            ++held;
        m_warnings.Add(Counted(u"bytes that are not UTF-8 were replaced by U+FFFD",
                               Count(m_strText.view(), kReplacementChar) - held));
        return;
    }
    std::u16string text(utf8.size(), u'\0');
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        // One character per byte: 0x80 to 0x9F go through the table (0x80 gives U+20AC), and every
        // other byte gives the code point of its value, so 0xE9 gives U+00E9.
        text[i] = byte >= 0x80 && byte < 0xA0 ? kWindows1252High[byte - 0x80] : char16_t{byte};
    }
    m_warnings.Add(u"the file is not UTF-8 text: it was read in Windows-1252");
    // Only table entries can yield U+FFFD here, so this counts the undefined bytes.
    if (const int undefined = Count(text, kReplacementChar); undefined > 0)
        m_warnings.Add(Counted(u"bytes that Windows-1252 does not define were replaced by U+FFFD", undefined));
    m_strText = CString(std::move(text));
}

int CLGFCSVReader::Open(const CString& path) {
    Close();
    const std::string native = path.ToUtf8();
    struct stat st {};
    // The size is checked before anything is read, so an oversized file is refused without
    // allocating for it.
    if (stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<size_t>(st.st_size) > MAX_FILE_SIZE)
        return 0;
    std::ifstream in(native, std::ios::binary);
    if (!in) return 0;
    // One byte beyond the limit is asked for, so a file that grew past it since stat is noticed.
    std::string bytes(MAX_FILE_SIZE + 1, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    if (bytes.size() > MAX_FILE_SIZE) return 0;   // grew since stat
    Decode(bytes);
    m_bOpen = true;
    return 1;
}

int CLGFCSVReader::ReadLine(CString& line, int) {
    line.Empty();
    const int length = m_strText.GetLength();
    // -1 rather than 0 marks the end, so an empty line (0) is told apart from it.
    if (!m_bOpen || m_nPos >= length) return -1;
    int end = m_strText.Find(u'\n', m_nPos);
    const int next = end < 0 ? length : end + 1;
    if (end < 0) end = length;
    // A carriage return before the line feed, or at the end of an unterminated last line, is
    // dropped.
    if (end > m_nPos && m_strText[end - 1] == u'\r') --end;
    line = m_strText.Mid(m_nPos, end - m_nPos);
    m_nLineNumber = m_nLinesBefore + 1;
    // An unterminated last line adds no line feed to the count.
    if (m_strText[next - 1] == u'\n') ++m_nLinesBefore;
    m_nPos = next;
    return line.GetLength();
}

void CLGFCSVReader::MovefilePointer(long distance, unsigned long origin) {
    const long length = m_strText.GetLength();
    const long base = origin == FROM_BEGIN ? 0 : origin == FROM_END ? length : m_nPos;
    // The position is clamped to the text: 10 back from the beginning gives 0.
    m_nPos = static_cast<int>(std::clamp(base + distance, 0L, length));
    m_nLinesBefore = Count(m_strText.view().substr(0, static_cast<size_t>(m_nPos)), u'\n');
}

void CLGFCSVReader::Close() {
    m_strText.Empty();
    m_warnings.RemoveAll();
    m_nPos = m_nLinesBefore = m_nLineNumber = 0;
    m_bOpen = false;
}
