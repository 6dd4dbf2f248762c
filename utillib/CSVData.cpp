#include "utillib/CSVData.h"

namespace {

int ContentEnd(const CString& line) {
    int end = line.GetLength();
    while (end > 0 && (line[end - 1] == u'\n' || line[end - 1] == u'\r')) --end;
    return end;
}

// Reads the field that starts at pos into field (when given) and returns the position
// just past it: at the separating comma or at end.
int ReadField(const CString& line, int pos, int end, std::u16string* field) {
    bool quoted = false;
    for (; pos < end; ++pos) {
        const char16_t ch = line[pos];
        if (ch == u'"') {
            if (quoted && pos + 1 < end && line[pos + 1] == u'"') {
                if (field) field->push_back(u'"');
                ++pos;
            } else {
                quoted = !quoted;
            }
        } else if (ch == u',' && !quoted) {
            break;
        } else if (field) {
            field->push_back(ch);
        }
    }
    return pos;
}

}  // namespace

bool CCSVData::GetCSVField(const CString& line, CString& out, int index) {
    out.Empty();
    if (index < 0) return false;
    const int end = ContentEnd(line);
    int pos = 0;
    for (int i = 0; pos < end; ++i) {
        if (i == index) {
            std::u16string field;
            ReadField(line, pos, end, &field);
            out = CString(std::move(field));
            return true;
        }
        pos = ReadField(line, pos, end, nullptr) + 1;   // past the comma
    }
    return false;
}

CStringArray CCSVData::GetCSVFields(const CString& line) {
    CStringArray fields;
    const int end = ContentEnd(line);
    for (int pos = 0; pos < end;) {
        std::u16string field;
        pos = ReadField(line, pos, end, &field) + 1;   // past the comma
        fields.Add(CString(std::move(field)));
    }
    return fields;
}
