/*
 * Checks CCSVData::GetCSVField against a table of lines, each paired with a field index, whether
 * the field exists and its expected text. Every case starts the output as "stale", so the second
 * check also proves that a field not found clears the output instead of leaving it as it was.
 */
#include <gtest/gtest.h>

#include "utillib/CSVData.h"

namespace {

struct FieldCase {
    const char16_t* line;
    int index;
    bool found;
    const char16_t* field;
};

TEST(CSVData, GetCSVField) {
    // Quoted fields keep the commas inside them and turn a doubled quote into one. For example,
    // field 0 of "a,b","c", is a,b. A trailing comma followed by a line break does not count as
    // one more field, while a lone trailing \r after an unquoted last field is dropped.
    const FieldCase cases[] = {
        // Rows as our logs write them: every field quoted and followed by a comma.
        {u"\"TimeStamp\",\"Code\",\"Text\",\"Lid\",", 0, true, u"TimeStamp"},
        {u"\"TimeStamp\",\"Code\",\"Text\",\"Lid\",", 3, true, u"Lid"},
        {u"\"TimeStamp\",\"Code\",\"Text\",\"Lid\",", 4, false, u""},
        {u"\"Code\",\"Text\",\"Lid\",\n", 2, true, u"Lid"},
        {u"\"Code\",\"Text\",\"Lid\",\r\n", 3, false, u""},
        {u"\"a,b\",\"c\",", 0, true, u"a,b"},
        {u"\"a,b\",\"c\",", 1, true, u"c"},
        {u"\"say \"\"hi\"\"\",\"x\",", 0, true, u"say \"hi\""},
        {u"\"\",\"x\",", 0, true, u""},
        // Without quotes.
        {u"one,two,three", 1, true, u"two"},
        {u"one,two,three", 2, true, u"three"},
        {u"one,two,three\r", 2, true, u"three"},
        {u"one,,three", 1, true, u""},
        {u"one,two,three", 3, false, u""},
        // A missing field.
        {u"", 0, false, u""},
        {u"\"only\",", 1, false, u""},
        {u"one,two", -1, false, u""},
        // An unterminated quote takes the rest of the line.
        {u"\"open,rest", 0, true, u"open,rest"},
    };
    for (const FieldCase& c : cases) {
        // Filled with a non-empty value so that a miss which never touches the output shows up as
        // a failure.
        CString out(u"stale");
        EXPECT_EQ(CCSVData::GetCSVField(c.line, out, c.index), c.found)
            << CString(c.line).ToUtf8() << " #" << c.index;
        EXPECT_EQ(out, CString(c.field)) << CString(c.line).ToUtf8() << " #" << c.index;
    }
}

}  // namespace
