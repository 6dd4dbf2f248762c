// Arbitrary bytes as a log file: the reader must never crash, hang or read past its
// buffer, must return exactly the lines of one-character reading, and field access on
// every line must stay in bounds. The same bytes, taken as field texts, must come back
// unchanged through the writer, the reader and the field splitter.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "../tests/support/OneCharReader.h"
#include "files/CSVReader.h"
#include "files/CSVWriter.h"
#include "files/LogDataNode.h"
#include "utillib/CSVData.h"

namespace {

const std::string& ScratchFile() {
    static const std::string path = [] {
        char name[] = "/tmp/kvtll_fuzz_csv_XXXXXX";
        const int fd = ::mkstemp(name);
        if (fd < 0) std::abort();
        ::close(fd);
        return std::string(name);
    }();
    return path;
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);
}

void Check(bool condition) {
    if (!condition) std::abort();
}

// Reads the file with both readers in one of three ways and compares line by line.
void ReadAndCompare(const std::string& path, int mode) {
    CCSVReader reader;
    Check(reader.Open(CString::FromUtf8(path)) != 0);
    OneCharReader reference(path);
    const std::u16string terminator = u"\",\"";
    CString line;
    std::u16string expected;
    while (!reader.IsAtEnd()) {
        const int got = mode == 0 ? reader.ReadLine(line, 1024) : reader.ReadLine(line, CString(terminator), mode == 2);
        const int want = mode == 0 ? reference.ReadLine(expected) : reference.ReadLine(expected, terminator, mode == 2);
        Check(got == want && line.str() == expected);
        CString field;
        for (int i = 0; i < 64 && CCSVData::GetCSVField(line, field, i); ++i) CCSVReader::TrimCSVValue(field);
        CLogDataNode::SplitFirstRow(line);   // any line may be taken for a log's first row
    }
    Check(reference.ReadLine(expected) == 0);
}

// The input's UTF-16 units, split at line feeds (which a field cannot carry), as fields.
void RoundTripFields(const std::string& path, const uint8_t* data, size_t size) {
    std::vector<CString> fields(1);
    for (size_t i = 0; i + 1 < size; i += 2) {
        const char16_t ch = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (ch == u'\n') fields.emplace_back();
        else fields.back().AppendChar(ch);
    }
    {
        CCSVWriter writer;
        Check(writer.CreateCSV(CString::FromUtf8(path)) != 0);
        writer.AddColumn(CString(u"first"));   // the reader skips into this row
        writer.NextRow();
        for (const CString& field : fields) writer.AddColumn(field);
        writer.NextRow();
    }
    CCSVReader reader;
    Check(reader.Open(CString::FromUtf8(path)) != 0);
    CString line;
    reader.ReadLine(line, 1024);
    reader.ReadLine(line, 4096);
    for (size_t i = 0; i < fields.size(); ++i) {
        CString field;
        Check(CCSVData::GetCSVField(line, field, static_cast<int>(i)));
        Check(field == fields[i]);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = ScratchFile();
    WriteFile(path, data, size);
    for (int mode = 0; mode < 3; ++mode) ReadAndCompare(path, mode);
    RoundTripFields(path, data, size);
    return 0;
}
