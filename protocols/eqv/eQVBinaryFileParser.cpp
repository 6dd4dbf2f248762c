/*
 * Loads a 128-byte engine data file into the parser's buffer, records why a load failed, and
 * decodes the engine type and number from it. ReadEngineTypeAndNumber decodes whatever the buffer
 * holds, which is zeros before any successful read. GetEngineCodeAndNumber formats only the values
 * ReadEngineTypeAndNumber kept, so it has to run after that call.
 */
#include "protocols/eqv/eQVBinaryFileParser.h"

#include <cstdio>
#include <fstream>

#include "platform/FileSystem.h"

bool CeQVBinaryFileParser::ReadBinaryData(CString& path) {
    // A folder opens as a stream on Linux but is no data file.
    std::ifstream file;
    // The existence check comes first, so a missing path is never opened; the unopened stream then
    // yields FILE_ERROR_NOT_OPENED.
    if (FileExists(path)) file.open(path.ToUtf8(), std::ios::binary);
    if (!file.is_open()) {
        m_nFileError = FILE_ERROR_NOT_OPENED;
        return false;
    }
    // One byte more than a data file has tells a longer file apart.
    std::array<char, FILE_SIZE + 1> bytes{};
    // A 128-byte file stops at 128 with only eof set, which is not bad(); a longer file delivers
    // all 129 bytes.
    file.read(bytes.data(), bytes.size());
    if (file.bad()) {
        m_nFileError = FILE_ERROR_NOT_OPENED;
        return false;
    }
    // Example: a 100-byte file gives gcount 100 and a 200-byte one gives 129. Both are
    // FILE_ERROR_WRONG_SIZE, and the buffer keeps its old contents.
    if (file.gcount() != FILE_SIZE) {
        m_nFileError = FILE_ERROR_WRONG_SIZE;
        return false;
    }
    for (int i = 0; i < FILE_SIZE; ++i) m_buffer[static_cast<size_t>(i)] = static_cast<BYTE>(bytes[static_cast<size_t>(i)]);
    m_nFileError = FILE_ERROR_NONE;
    return true;
}

CString CeQVBinaryFileParser::GetFileErrorText() const {
    switch (m_nFileError) {
    case FILE_ERROR_NOT_OPENED: return u"File not opened";
    case FILE_ERROR_WRONG_SIZE: return u"Not an engine data file: not exactly 128 bytes";
    case FILE_ERROR_NONE: break;
    }
    // An error value outside the enumerators also yields empty text.
    return CString();
}

void CeQVBinaryFileParser::ReadEngineTypeAndNumber(unsigned long& type, unsigned long& number) {
    auto byte = [this](int offset) { return static_cast<unsigned long>(m_buffer[static_cast<size_t>(offset)]); };
    m_nEngineType = byte(ENGINE_TYPE_OFFSET) << 8 | byte(ENGINE_TYPE_OFFSET + 1);
    // Example: bytes 92 to 95 = 12 34 56 78 give 0x56781234.
    m_nEngineNumber = byte(ENGINE_NUMBER_OFFSET + 2) << 24 | byte(ENGINE_NUMBER_OFFSET + 3) << 16 |
                      byte(ENGINE_NUMBER_OFFSET) << 8 | byte(ENGINE_NUMBER_OFFSET + 1);
    type = m_nEngineType;
    number = m_nEngineNumber;
}

void CeQVBinaryFileParser::GetEngineCodeAndNumber(CString& text) const {
    char number[16];
    // The number is built from four bytes, so its at most 10 decimal digits fit the 16-character
    // buffer.
    std::snprintf(number, sizeof number, "%lu", m_nEngineNumber);
    text = GetEngineCode(m_nEngineType) + CString(u"-") + CString::FromUtf8(number);
}

CString CeQVBinaryFileParser::GetEngineCode(unsigned long type) {
    switch (type) {
    case 0: return u"RMQPV";
    case 1: return u"RMQLV";
    case 2: return u"RMNEV";
    case 3: return u"RMQZV";
    default: return u"None";
    }
}
