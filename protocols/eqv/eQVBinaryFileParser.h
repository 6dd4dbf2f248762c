// CeQVBinaryFileParser: the engine data file of an eQV engine, 128 raw bytes, and the
// engine type and number it holds:
//   bytes 90-91  engine type, big-endian
//   bytes 92-95  engine number as two 16-bit big-endian halves, low half first:
//                number = b94 << 24 | b95 << 16 | b92 << 8 | b93
// Every other byte is not read. The host creates the object, reads a file into it and
// compares the type and number with those the engine reports (CeQVSerialDataManager).
//
// Threads: one object belongs to one thread at a time.
#pragma once

#include <array>

#include "platform/Export.h"
#include "platform/String.h"
#include "platform/Types.h"

class KVTLL_EXPORT CeQVBinaryFileParser {
public:
    static constexpr int FILE_SIZE = 128;
    static constexpr int ENGINE_TYPE_OFFSET = 90;
    static constexpr int ENGINE_NUMBER_OFFSET = 92;

    // Why the last ReadBinaryData failed.
    enum FILE_ERROR {
        FILE_ERROR_NONE = 0,
        FILE_ERROR_NOT_OPENED,   // missing, unreadable or not a file: "File not opened"
        FILE_ERROR_WRONG_SIZE,   // not exactly FILE_SIZE bytes
    };

    CeQVBinaryFileParser() = default;
    CeQVBinaryFileParser(const CeQVBinaryFileParser&) = default;
    CeQVBinaryFileParser& operator=(const CeQVBinaryFileParser&) = default;

    // Reads the file into the buffer: true only for a file of exactly FILE_SIZE bytes.
    // A file that cannot be opened or has another size leaves the buffer as it was and
    // tells why through GetFileError.
    bool ReadBinaryData(CString& path);
    FILE_ERROR GetFileError() const { return m_nFileError; }
    // The failure as the technician reads it ("File not opened", ...); empty after success.
    CString GetFileErrorText() const;

    // Decodes the engine type and number from the buffer and keeps them.
    void ReadEngineTypeAndNumber(unsigned long& type, unsigned long& number);
    // The engine code of the kept type, "-" and the kept number in decimal ("RMNEV-70196").
    void GetEngineCodeAndNumber(CString& text) const;
    // The engine code of an engine type: "RMQPV", "RMQLV", "RMNEV", "RMQZV", else "None".
    static CString GetEngineCode(unsigned long type);

private:
    std::array<BYTE, FILE_SIZE> m_buffer{};
    unsigned long m_nEngineType = 0;
    unsigned long m_nEngineNumber = 0;
    FILE_ERROR m_nFileError = FILE_ERROR_NONE;
};
