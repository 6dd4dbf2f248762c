#include "files/LGFCSVReader.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {

CString Decode(const std::string& bytes) {
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
        std::u16string text;
        text.reserve((bytes.size() - 2) / 2);
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                 (static_cast<unsigned char>(bytes[i + 1]) << 8)));
        return CString(std::move(text));
    }
    const bool bom = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0;
    return CString::FromUtf8(std::string_view(bytes).substr(bom ? 3 : 0));
}

}  // namespace

int CLGFCSVReader::Open(const CString& path) {
    Close();
    const std::string native = path.ToUtf8();
    struct stat st {};
    if (stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<size_t>(st.st_size) > MAX_FILE_SIZE)
        return 0;
    std::ifstream in(native, std::ios::binary);
    if (!in) return 0;
    std::string bytes(MAX_FILE_SIZE + 1, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    if (bytes.size() > MAX_FILE_SIZE) return 0;   // grew since stat
    m_strText = Decode(bytes);
    m_bOpen = true;
    return 1;
}

int CLGFCSVReader::ReadLine(CString& line, int) {
    line.Empty();
    const int length = m_strText.GetLength();
    if (!m_bOpen || m_nPos >= length) return -1;
    int end = m_strText.Find(u'\n', m_nPos);
    const int next = end < 0 ? length : end + 1;
    if (end < 0) end = length;
    if (end > m_nPos && m_strText[end - 1] == u'\r') --end;
    line = m_strText.Mid(m_nPos, end - m_nPos);
    m_nPos = next;
    return line.GetLength();
}

void CLGFCSVReader::MovefilePointer(long distance, unsigned long origin) {
    const long length = m_strText.GetLength();
    const long base = origin == FROM_BEGIN ? 0 : origin == FROM_END ? length : m_nPos;
    m_nPos = static_cast<int>(std::clamp(base + distance, 0L, length));
}

void CLGFCSVReader::Close() {
    m_strText.Empty();
    m_nPos = 0;
    m_bOpen = false;
}
