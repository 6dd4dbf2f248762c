// CCSVData: field access on one line of a comma-separated log.
#pragma once

#include "platform/Collections.h"
#include "platform/String.h"

class CCSVData {
public:
    // Stores field number index (from 0) of line in out, without its enclosing double
    // quotes and with doubled quotes inside it undone, and returns true when the line has
    // that field. Commas inside quotes belong to the field. The comma that ends every row
    // of our logs does not start another field, and the line end (LF, CR) is not part of
    // the last one. Without the field, out is emptied and false returned.
    static bool GetCSVField(const CString& line, CString& out, int index);
    // Every field of line, read as GetCSVField reads each (none for an empty line).
    static CStringArray GetCSVFields(const CString& line);
};
