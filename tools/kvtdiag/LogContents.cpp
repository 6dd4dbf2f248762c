/*
 * Reads a diagnostic log in three steps over the library's CSV reader. First it checks the file's
 * first four bytes directly, then it reads and checks the eight header rows, then it takes the
 * next row as the titles and every non-empty later row as data. ReadStart opens the file a second
 * time with a plain stream, because the reader skips the mark and the character after it; ReadLog
 * puts that character back at the front of the first row.
 */
#include "LogContents.h"

#include <fstream>

#include "files/CSVReader.h"
#include "files/LogDataNode.h"
#include "utillib/CSVData.h"

namespace {

constexpr int kHeaderRows = 8;

std::vector<std::string> Fields(const CString& line) {
    std::vector<std::string> fields;
    CString field;
    // Fields are taken by index until GetCSVField reports none at index i.
    for (int i = 0; CCSVData::GetCSVField(line, field, i); ++i) fields.push_back(field.ToUtf8());
    return fields;
}

// The first four bytes: the mark and the character the reader skips after it.
std::string ReadStart(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string start(4, '\0');
    in.read(start.data(), 4);
    // A file shorter than four bytes yields fewer bytes here; gcount trims the string to what was
    // read, and ReadLog rejects the short result.
    start.resize(static_cast<size_t>(in.gcount()));
    return start;
}

}  // namespace

bool ReadLog(const std::string& path, LogContents& log, std::string& error) {
    CCSVReader reader;
    if (!reader.Open(CString::FromUtf8(path))) {
        error = "cannot open " + path + " (missing, unreadable or not a regular file)";
        return false;
    }
    // The reader is opened first, so a missing file reports "cannot open" and not "too short".
    const std::string start = ReadStart(path);
    if (start.size() < 4) {
        error = path + " is not a diagnostic log: it is too short";
        return false;
    }
    if (start.compare(0, 2, "\xFF\xFE") != 0) {
        error = path + " is not a diagnostic log: it does not start with the UTF-16 mark FF FE";
        return false;
    }
    // The skipped character is the little-endian code unit made from bytes 2 and 3: bytes 4D 00
    // give U+004D.
    const char16_t skipped = static_cast<char16_t>(static_cast<unsigned char>(start[2]) |
                                                   (static_cast<unsigned char>(start[3]) << 8));
    CString line;
    for (int row = 0; row < kHeaderRows; ++row) {
        // atEnd is taken before the read. A header whose eighth row is the file's last line still
        // passes; only a row asked for after the end fails.
        const bool atEnd = reader.IsAtEnd();
        reader.ReadLine(line, 1024);
        if (row == 0) {
            line.Insert(0, CString(skipped));   // what the reader skipped belongs to row 1
            std::vector<std::string> fields;
            for (const CString& field : CLogDataNode::SplitFirstRow(line)) fields.push_back(field.ToUtf8());
            log.header.push_back(fields);
        } else {
            log.header.push_back(Fields(line));
        }
        if (atEnd) {
            error = path + " is not a diagnostic log: it ends inside the eight-row header block";
            return false;
        }
    }
    // An empty row gives an empty label, so the check never indexes into an empty vector.
    const auto label = [&](int row) { return log.header[row].empty() ? std::string() : log.header[row][0]; };
    // The last header row (index 7) must have no fields at all.
    if (label(0) != "Model Name" || label(1) != "Serial Number" || !log.header[kHeaderRows - 1].empty()) {
        error = path + " is not a diagnostic log: its header block does not start with the rows "
                       "\"Model Name\" and \"Serial Number\" and end with an empty row";
        return false;
    }
    // A log may end right after its header; titles and rows then stay empty and the read still
    // succeeds.
    if (!reader.IsAtEnd()) {
        reader.ReadLine(line, 4096);
        log.titles = Fields(line);
    }
    while (!reader.IsAtEnd()) {
        reader.ReadLine(line, 4096);
        // Empty lines between data rows are dropped.
        if (!line.IsEmpty()) log.rows.push_back(Fields(line));
    }
    return true;
}
