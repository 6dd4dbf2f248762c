// The CSV log format: exact bytes written, lines read back, field escaping.
#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/CSVReader.h"
#include "files/CSVWriter.h"
#include "support/FileSizeLimit.h"
#include "support/OneCharReader.h"
#include "support/Utf16LeBytes.h"
#include "utillib/CSVData.h"
#include "support/TempFile.h"

namespace {

// The UTF-16 little-endian byte order mark that starts every file the writer creates.
const std::string kMark("\xFF\xFE", 2);

// The results of count ReadLine calls.
std::vector<std::u16string> ReadLines(const CString& path, size_t count) {
    // Exactly count calls are made, including calls past the end of the file, which must give
    // empty lines. Each return must equal the resulting line length, and the "stale" start exposes
    // a call that leaves its argument unchanged.
    CCSVReader reader;
    EXPECT_TRUE(reader.Open(path));
    std::vector<std::u16string> lines;
    CString line(u"stale");
    while (lines.size() < count) {
        const int length = reader.ReadLine(line, 1024);
        EXPECT_EQ(length, line.GetLength());
        lines.push_back(line.str());
    }
    return lines;
}

// AddColumn writes each field in quotes followed by a comma, the last one included. NextRow writes
// a bare line feed, and AddRow writes its text unquoted as a whole line. The character beyond the
// BMP is stored as a UTF-16 surrogate pair.
TEST(CSVWriter, WritesMarkQuotedFieldsAndBareLineFeeds) {
    TempFile file("log.csv");
    CCSVWriter writer;
    ASSERT_NE(writer.CreateCSV(file.Path()), 0);
    writer.AddColumn(CString(u"Model Name"));
    writer.AddColumn(42);
    writer.AddColumn(-7);
    writer.AddColumn(2.5);
    writer.AddColumn(CString());
    writer.NextRow();
    writer.NextRow();   // a row without fields is an empty line
    writer.AddRow(CString(u"raw,\"text\""));
    writer.AddColumn(CString(u"\u00d6ltemperatur \u00b0C \u6c34 \U0001F527"));
    writer.NextRow();
    writer.CloseCSV();

    EXPECT_EQ(file.Read(), kMark + Le(u"\"Model Name\",\"42\",\"-7\",\"2.5\",\"\",\n"
                                      u"\n"
                                      u"raw,\"text\"\n"
                                      u"\"\u00d6ltemperatur \u00b0C \u6c34 \U0001F527\",\n"));
}

// Formatting follows printf %g: six significant digits, switching to exponent form when the
// exponent is below -4 or at least 6, so 1234567 gives "1.23457e+06" and 0.00001 gives "1e-05".
// Without NextRow the file ends after the field's comma.
TEST(CSVWriter, FormatsDoublesWithG) {
    struct Case {
        double value;
        const char16_t* text;
    };
    const Case cases[] = {
        {0.0, u"0"},         {3.0, u"3"},         {5.5, u"5.5"},         {-0.25, u"-0.25"},
        {123456.0, u"123456"}, {1234567.0, u"1.23457e+06"}, {0.0001, u"0.0001"}, {0.00001, u"1e-05"},
        {1.0 / 3.0, u"0.333333"},
    };
    for (const Case& c : cases) {
        TempFile file("g.csv");
        CCSVWriter writer;
        ASSERT_NE(writer.CreateCSV(file.Path()), 0);
        writer.AddColumn(c.value);
        writer.CloseCSV();
        EXPECT_EQ(file.Read(), kMark + Le(u"\"") + Le(c.text) + Le(u"\",")) << c.value;
    }
}

// Quotes inside a field are doubled, so a lone quote field is written as four quote characters.
TEST(CSVWriter, DoublesQuotesInsideAField) {
    TempFile file("quotes.csv");
    CCSVWriter writer;
    ASSERT_NE(writer.CreateCSV(file.Path()), 0);
    writer.AddColumn(CString(u"say \"hi\""));
    writer.AddColumn(CString(u"\""));
    writer.AddColumn(CString(u"next"));
    writer.NextRow();
    writer.CloseCSV();
    EXPECT_EQ(file.Read(), kMark + Le(u"\"say \"\"hi\"\"\",\"\"\"\",\"next\",\n"));
}

// CreateCSV truncates: 100 bytes of old content are replaced by the mark alone, and GetFilename
// returns the path passed in.
TEST(CSVWriter, ReplacesAnExistingFileAndKeepsItsName) {
    TempFile file("old.csv");
    file.Write(std::string(100, 'x'));
    CCSVWriter writer;
    ASSERT_NE(writer.CreateCSV(file.Path()), 0);
    CString name;
    writer.GetFilename(name);
    EXPECT_EQ(name, file.Path());
    writer.CloseCSV();
    EXPECT_EQ(file.Read(), kMark);
}

// A new log never replaces a file of its name, whoever made that file a moment before.
TEST(CSVWriter, CreateNewCSVNeverReplacesAFile) {
    // CreateNewCSV returns -1 when the file exists (and leaves it as is), 0 when it cannot be
    // created, for example in a missing folder, and 1 when it made a new file.
    TempFile file("taken.csv");
    file.Write("kept");
    CCSVWriter writer;
    EXPECT_EQ(writer.CreateNewCSV(file.Path()), -1);
    writer.CloseCSV();
    EXPECT_EQ(file.Read(), "kept");
    EXPECT_EQ(writer.CreateNewCSV(CString(file.Folder().string() + "/missing/folder/x.csv")), 0);
    const CString fresh(file.Folder().string() + "/fresh.csv");
    ASSERT_EQ(writer.CreateNewCSV(fresh), 1);
    writer.CloseCSV();
    EXPECT_EQ(TempFolder::Read(fresh.ToUtf8()), kMark);
}

// Writes before any successful CreateCSV, after a failed one, and after CloseCSV are dropped; only
// "kept" reaches the file.
TEST(CSVWriter, ClosedOrUncreatedWriterWritesNothing) {
    TempFile file("closed.csv");
    CCSVWriter writer;
    writer.AddColumn(CString(u"lost"));   // nothing is open yet
    writer.NextRow();
    EXPECT_EQ(writer.CreateCSV(CString(file.Folder().string() + "/missing/folder/x.csv")), 0);
    writer.AddColumn(1);
    writer.AddRow(CString(u"lost"));
    ASSERT_NE(writer.CreateCSV(file.Path()), 0);
    writer.AddColumn(CString(u"kept"));
    writer.CloseCSV();
    writer.AddColumn(CString(u"after close"));
    writer.NextRow();
    EXPECT_EQ(file.Read(), kMark + Le(u"\"kept\","));
}

// A full disk: the rows that fit are written as before, and the writer tells that the file
// is not whole until the next file is created.
TEST(CSVWriter, FailedWriteIsReported) {
    TempFile file("full.csv");
    CCSVWriter writer;
    ASSERT_NE(writer.CreateCSV(file.Path()), 0);
    {
        // Caps the file at the mark plus one row, and only within this block. The second row
        // overflows and is lost, and EFBIG (the errno for exceeding a file size limit) is still
        // reported after CloseCSV.
        const FileSizeLimit full(kMark.size() + Le(u"\"a\",\n").size());
        writer.AddColumn(CString(u"a"));
        writer.NextRow();
        EXPECT_EQ(writer.GetWriteError(), 0);
        writer.AddColumn(CString(u"lost"));
        writer.NextRow();
        writer.CloseCSV();
    }
    EXPECT_EQ(writer.GetWriteError(), EFBIG);
    EXPECT_EQ(file.Read(), kMark + Le(u"\"a\",\n"));

    // A failed create replaces the stored error with its own (ENOENT), and a successful create
    // resets it to 0.
    EXPECT_EQ(writer.CreateCSV(CString(file.Folder().string() + "/missing/x.csv")), 0);
    EXPECT_EQ(writer.GetWriteError(), ENOENT);
    ASSERT_NE(writer.CreateCSV(file.Path()), 0);
    writer.AddRow(CString(u"whole"));
    writer.CloseCSV();
    EXPECT_EQ(writer.GetWriteError(), 0);
}

// Empty text leaves the pointer null; other text is allocated with new[] as UTF-8, so ° becomes C2
// B0.
TEST(CSVWriter, UnicodeToAnsiAllocatesOnlyForText) {
    CCSVWriter writer;
    char* out = nullptr;
    writer.UnicodeToAnsi(CString(), out);
    EXPECT_EQ(out, nullptr);
    writer.UnicodeToAnsi(CString(u"Temp \u00b0C"), out);
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out, "Temp \xC2\xB0" "C");
    delete[] out;
}

// One file's bytes and the lines that as many ReadLine calls must return.
struct ReadCase {
    const char* name;
    std::string bytes;                    // the whole file
    std::vector<std::u16string> lines;    // the results of as many ReadLine calls
};

// The reader skips four bytes: the mark plus one UTF-16 unit, which in the writer's files is the
// first field's opening quote. Lines split on line feed only, so \r stays. Empty lines and the end
// of the file both give "". A trailing odd byte is ignored. Line feeds count only as whole aligned
// units: bytes 0A 0A at an odd offset form U+0A0A. Zero units are kept as text.
TEST(CSVReader, ReadsLinesAsStored) {
    const ReadCase cases[] = {
        {"log rows: the first quote is skipped",
         kMark + Le(u"\"Model Name\",\"X\",\n\"a\",\n"),
         {u"Model Name\",\"X\",", u"\"a\",", u"", u""}},
        {"carriage return is kept, last line without line feed",
         kMark + Le(u"\"one\r\ntwo\r\nthree"),
         {u"one\r", u"two\r", u"three", u"", u""}},
        {"empty lines read as 0 like the end of the file",
         kMark + Le(u"\"a\n\n\nb\n"),
         {u"a", u"", u"", u"b", u"", u""}},
        {"a final half character is ignored",
         kMark + Le(u"\"ab\ncd") + "x",
         {u"ab", u"cd", u"", u""}},
        {"only the mark", kMark, {u"", u""}},
        {"empty file", "", {u"", u""}},
        {"shorter than the skipped bytes", "\xFF\xFE\x22", {u"", u""}},
        {"line feed must be a whole character: 0A 0A is not one",
         kMark + std::string("\"\0\x0A\x0A", 4) + Le(u"\n"),
         {u"\u0A0A", u"", u""}},
        {"non-ASCII text", kMark + Le(u"\"\u00e4\u00f6\u00fc \u6c34 \U0001F527\n"), {u"\u00e4\u00f6\u00fc \u6c34 \U0001F527", u"", u""}},
        {"zero characters are text", kMark + Le(std::u16string(u"\"a\0b\n", 5)), {std::u16string(u"a\0b", 3), u"", u""}},
    };
    for (const ReadCase& c : cases) {
        TempFile file("read.csv");
        file.Write(c.bytes);
        EXPECT_EQ(ReadLines(file.Path(), c.lines.size()), c.lines) << c.name;
    }
}

TEST(CSVReader, LineLongerThanTheCapacityIsReturnedWhole) {
    // Longer than the capacity and than the reader's own block, so the line spans blocks.
    for (const size_t length : {size_t{1025}, size_t{4097}, size_t{40000}, size_t{100003}}) {
        // Every 97th character is set to a non-ASCII code point, so a misjoined block boundary
        // shows in the comparison.
        std::u16string longLine(length, u'x');
        for (size_t i = 0; i < length; i += 97) longLine[i] = static_cast<char16_t>(u'\u0100' + i % 500);
        TempFile file("long.csv");
        file.Write(kMark + Le(u"\"") + Le(longLine) + Le(u"\nnext\n"));
        CCSVReader reader;
        ASSERT_TRUE(reader.Open(file.Path()));
        CString line;
        // The 1024 passed as capacity does not cut the line; the full length is returned.
        EXPECT_EQ(reader.ReadLine(line, 1024), static_cast<int>(length));
        EXPECT_EQ(line.str(), longLine);
        EXPECT_EQ(reader.ReadLine(line, 1024), 4);
        EXPECT_EQ(line, CString(u"next"));
        EXPECT_EQ(reader.ReadLine(line, 1024), 0);
    }
}

// After the last line, IsAtEnd turns true, and repeated calls to either ReadLine overload return 0
// and clear the line.
TEST(CSVReader, ReadLineAtTheEndOfTheFileReturnsZero) {
    TempFile file("end.csv");
    file.Write(kMark + Le(u"\"last\",\n"));
    CCSVReader reader;
    ASSERT_TRUE(reader.Open(file.Path()));
    CString line;
    EXPECT_FALSE(reader.IsAtEnd());
    EXPECT_EQ(reader.ReadLine(line, 1024), 6);
    EXPECT_TRUE(reader.IsAtEnd());
    for (int i = 0; i < 3; ++i) {
        line = u"stale";
        EXPECT_EQ(reader.ReadLine(line, 1024), 0);
        EXPECT_TRUE(line.IsEmpty());
        EXPECT_EQ(reader.ReadLine(line, CString(u"\","), 1), 0);
        EXPECT_TRUE(line.IsEmpty());
    }
}

// IsAtEnd is what tells an empty line (0 returned, not at end) from the end of the file. Here
// "a\n\n\nb\n\n" gives five lines before it turns true. The cap of 10 stops the loop if it never
// does.
TEST(CSVReader, IsAtEndTellsEmptyLinesFromTheEnd) {
    TempFile file("gaps.csv");
    file.Write(kMark + Le(u"\"a\n\n\nb\n\n"));
    CCSVReader reader;
    ASSERT_TRUE(reader.Open(file.Path()));
    std::vector<std::u16string> lines;
    CString line;
    while (!reader.IsAtEnd() && lines.size() < 10) {
        reader.ReadLine(line, 1024);
        lines.push_back(line.str());
    }
    EXPECT_EQ(lines, (std::vector<std::u16string>{u"a", u"", u"", u"b", u""}));
    // A reader that was never opened reports itself at the end.
    CCSVReader closed;
    EXPECT_TRUE(closed.IsAtEnd());
}

// Each part runs up to and including the terminator. With acrossLines 0 a line feed also ends a
// part and is kept in it; with 1 only the terminator does, so "c\nd\",\"" is one part. An empty or
// absent terminator reads a line at a time, or to the end of the file when crossing lines. The
// loop stops at the first empty part or after 20.
TEST(CSVReader, ReadLineToATerminator) {
    struct Case {
        const char16_t* terminator;
        int acrossLines;
        std::vector<std::u16string> parts;
    };
    // The file after the four skipped bytes: ab","c\nd","e\n
    const std::u16string body = u"ab\",\"c\nd\",\"e\n";
    const Case cases[] = {
        {u"\",\"", 0, {u"ab\",\"", u"c\n", u"d\",\"", u"e\n", u""}},
        {u"\",\"", 1, {u"ab\",\"", u"c\nd\",\"", u"e\n", u""}},
        {u"c", 1, {u"ab\",\"c", u"\nd\",\"e\n", u""}},
        {u"", 0, {u"ab\",\"c\n", u"d\",\"e\n", u""}},
        {u"", 1, {u"ab\",\"c\nd\",\"e\n", u""}},
        {u"no such text", 1, {u"ab\",\"c\nd\",\"e\n", u""}},
        {u"\n", 1, {u"ab\",\"c\n", u"d\",\"e\n", u""}},
    };
    for (const Case& c : cases) {
        TempFile file("term.csv");
        file.Write(kMark + Le(u"\"") + Le(body));
        CCSVReader reader;
        ASSERT_TRUE(reader.Open(file.Path()));
        std::vector<std::u16string> parts;
        CString part;
        do {
            const int length = reader.ReadLine(part, CString(c.terminator), c.acrossLines);
            EXPECT_EQ(length, part.GetLength());
            parts.push_back(part.str());
        } while (!part.IsEmpty() && parts.size() < 20);
        EXPECT_EQ(parts, c.parts) << CString(c.terminator).ToUtf8() << " across " << c.acrossLines;
    }
}

// Open returns 0 for a missing file and for a folder. A reader that failed to open, or was closed,
// returns 0 and clears the line.
TEST(CSVReader, OpenFailsForMissingFilesAndFolders) {
    TempFile file("exists.csv");
    file.Write(kMark);
    CCSVReader reader;
    EXPECT_EQ(reader.Open(CString(file.Folder().string() + "/nothing.csv")), 0);
    EXPECT_EQ(reader.Open(CString(file.Folder().string())), 0);
    CString line(u"stale");
    EXPECT_EQ(reader.ReadLine(line, 1024), 0);
    EXPECT_TRUE(line.IsEmpty());
    EXPECT_NE(reader.Open(file.Path()), 0);
    reader.Close();
    EXPECT_EQ(reader.ReadLine(line, 1024), 0);
}

// Texts shorter than three characters are returned unchanged. Longer ones lose their first and
// last character whatever they are, and doubled quotes inside collapse: "\"\"\"\"" loses its ends
// to leave two quotes, which become one.
TEST(CSVReader, TrimCSVValue) {
    struct Case {
        const char16_t* in;
        const char16_t* out;
    };
    const Case cases[] = {
        {u"", u""},
        {u"\"", u"\""},
        {u"\"\"", u"\"\""},            // two characters: unchanged
        {u"ab", u"ab"},
        {u"\"a\"", u"a"},
        {u"abc", u"b"},                // the first and last character go, whatever they are
        {u"\"Engine Speed (rpm)\"", u"Engine Speed (rpm)"},
        {u"\"say \"\"hi\"\"\"", u"say \"hi\""},
        {u"\"\"\"\"", u"\""},
    };
    for (const Case& c : cases) EXPECT_EQ(CCSVReader::TrimCSVValue(CString(c.in)), CString(c.out)) << CString(c.in).ToUtf8();
}

// A text with quotes and commas survives writing, reading and field access.
TEST(CSVFile, QuotedTextRoundTrips) {
    // The texts include a lone quote, quote-comma-quote runs that look like field borders, a bare
    // comma and an empty text.
    const std::vector<std::u16string> texts = {
        u"say \"hi\"", u"\"", u"\"\"", u"a\",\"b", u",", u"\"quoted\", then more", u"plain", u"",
        u"\u00d6l \"\u6c34\"",
    };
    TempFile file("round.csv");
    CCSVWriter writer;
    ASSERT_NE(writer.CreateCSV(file.Path()), 0);
    writer.AddColumn(CString(u"first"));   // the reader skips this field's opening quote
    writer.NextRow();
    for (const std::u16string& text : texts) writer.AddColumn(CString(text));
    writer.AddColumn(CString(u"end"));
    writer.NextRow();
    writer.CloseCSV();

    CCSVReader reader;
    ASSERT_TRUE(reader.Open(file.Path()));
    CString line;
    // Consumes the "first" row so the next call returns the row under test.
    reader.ReadLine(line, 1024);
    ASSERT_GT(reader.ReadLine(line, 1024), 0);
    for (size_t i = 0; i < texts.size(); ++i) {
        CString field;
        EXPECT_TRUE(CCSVData::GetCSVField(line, field, static_cast<int>(i)));
        EXPECT_EQ(field.str(), texts[i]) << i;
    }
    CString field;
    EXPECT_TRUE(CCSVData::GetCSVField(line, field, static_cast<int>(texts.size())));
    EXPECT_EQ(field, CString(u"end"));
    // The trailing comma after "end" does not create one more field.
    EXPECT_FALSE(CCSVData::GetCSVField(line, field, static_cast<int>(texts.size()) + 1));
}

// All fields of a line at once are those GetCSVField gives one by one.
TEST(CSVData, GetCSVFieldsSplitsAsGetCSVField) {
    // A trailing comma adds no field, but an empty one between commas does. A final \r\n is
    // dropped. Text outside the quotes around a field is kept ("\"a\" " gives " a "), and an
    // unclosed quote runs to the end of the line. An empty line has no fields.
    const struct {
        const char16_t* line;
        std::vector<std::u16string> fields;
    } cases[] = {
        {u"", {}},
        {u"a", {u"a"}},
        {u"a,b,", {u"a", u"b"}},
        {u"a,,b\r\n", {u"a", u"", u"b"}},
        {u",", {u""}},
        {u"x,\"sensor, circuit high\",820", {u"x", u"sensor, circuit high", u"820"}},
        {u"\"say \"\"hi\"\"\", \"a\" ", {u"say \"hi\"", u" a "}},
        {u"\"open, to the end", {u"open, to the end"}},
    };
    for (const auto& c : cases) {
        const CStringArray fields = CCSVData::GetCSVFields(CString(c.line));
        std::vector<std::u16string> got;
        for (const CString& field : fields) got.push_back(field.str());
        EXPECT_EQ(got, c.fields) << CString(c.line).ToUtf8();
        CString one;
        for (size_t i = 0; i < c.fields.size(); ++i) {
            EXPECT_TRUE(CCSVData::GetCSVField(CString(c.line), one, static_cast<int>(i)));
            EXPECT_EQ(one.str(), c.fields[i]);
        }
        EXPECT_FALSE(CCSVData::GetCSVField(CString(c.line), one, static_cast<int>(c.fields.size())));
    }
}

// Block reading gives exactly the lines of reading one character per call.
TEST(CSVReader, MatchesOneCharacterReading) {
    // The fixed seed makes every run build the same files. U+0A0A and U+0A00 carry a 0A byte
    // without being line feeds, so a reader that scans bytes instead of aligned units splits them
    // wrongly.
    std::mt19937 random(20240611);
    const char16_t alphabet[] = {u'a', u'"', u',', u'\n', u'\r', u'\u00e4', u'\u0a0a', u'\u0a00', u'\u000a', 0};
    for (int round = 0; round < 40; ++round) {
        std::string bytes = kMark;
        // The first 30 rounds stay short, and the last 10 reach up to 70000 characters so lines
        // cross the reader's blocks.
        const size_t length = std::uniform_int_distribution<size_t>(0, round < 30 ? 300 : 70000)(random);
        for (size_t i = 0; i < length; ++i) {
            const char16_t ch = alphabet[std::uniform_int_distribution<size_t>(0, std::size(alphabet) - 1)(random)];
            bytes += Le(std::u16string_view(&ch, 1));
        }
        // Every third round ends on an odd byte, a half character the reader must ignore.
        if (round % 3 == 0) bytes.push_back('\x0A');   // a half character at the end
        TempFile file("diff.csv");
        file.Write(bytes);
        const std::string native = file.Path().ToUtf8();

        for (const int mode : {0, 1, 2}) {   // line form; terminator within lines; across lines
            const std::u16string terminator = u"\",";
            CCSVReader reader;
            OneCharReader reference(native);
            ASSERT_TRUE(reader.Open(file.Path()));
            CString line;
            std::u16string expected;
            // The iteration cap ends the loop even if neither reader ever reaches its end.
            for (int n = 0; n < 100000; ++n) {
                const int got = mode == 0 ? reader.ReadLine(line, 1024)
                                          : reader.ReadLine(line, CString(terminator), mode == 2);
                const int want = mode == 0 ? reference.ReadLine(expected)
                                           : reference.ReadLine(expected, terminator, mode == 2);
                ASSERT_EQ(got, want) << "round " << round << " mode " << mode << " line " << n;
                ASSERT_EQ(line.str(), expected) << "round " << round << " mode " << mode << " line " << n;
                // Two zeros in a row: both are at the end of the file.
                if (got == 0 && reader.ReadLine(line, 1024) == 0) {
                    EXPECT_EQ(reference.ReadLine(expected), 0);
                    break;
                }
                // The end check above consumed one more line-form read from the reader, so the
                // reference takes the same read to stay in step.
                if (got == 0) reference.ReadLine(expected);
            }
        }
    }
}

}  // namespace
