// Engine data files as they may come: any bytes of any length. Only a file of exactly
// 128 bytes is taken; its type and number are the bytes 90-95 as they are laid out.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "protocols/eqv/eQVBinaryFileParser.h"

namespace {

// One scratch file for the whole run.
const std::string& ScratchFile() {
    static const std::string path = [] {
        char name[] = "/tmp/kvtll_fuzz_engine_XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0) std::abort();
        close(fd);
        return std::string(name);
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* file = std::fopen(ScratchFile().c_str(), "wb");
    if (!file) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);

    CeQVBinaryFileParser parser;
    CString path = CString::FromUtf8(ScratchFile());
    const bool read = parser.ReadBinaryData(path);
    if (read != (size == CeQVBinaryFileParser::FILE_SIZE)) std::abort();
    if (!read) {
        if (parser.GetFileError() != CeQVBinaryFileParser::FILE_ERROR_WRONG_SIZE) std::abort();
        return 0;
    }
    unsigned long type = 0;
    unsigned long number = 0;
    parser.ReadEngineTypeAndNumber(type, number);
    const unsigned long wantType = static_cast<unsigned long>(data[90]) << 8 | data[91];
    const unsigned long wantNumber = static_cast<unsigned long>(data[94]) << 24 |
                                     static_cast<unsigned long>(data[95]) << 16 |
                                     static_cast<unsigned long>(data[92]) << 8 | data[93];
    if (type != wantType || number != wantNumber) std::abort();
    CString text;
    parser.GetEngineCodeAndNumber(text);
    if (text != CeQVBinaryFileParser::GetEngineCode(type) + CString(u"-") + CString::FromUtf8(std::to_string(number)))
        std::abort();
    return 0;
}
