/*
 * Writes documents with CXmlWriter into temporary files and reads them back with CXmlReader. The
 * writer is driven in order: Open, then either Tag for a complete start tag or StartTag with
 * Attribute calls closed by CloseStartTag, then Text or PutString, one EndTag per open element,
 * and finally Close. Most tests rely on the end of the writer's scope to finish the file instead
 * of calling Close. The tests cover round trips of values that need escaping, length arguments,
 * misuse that returns false, and a target file that is replaced only once the new one is
 * completely written.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/FileSizeLimit.h"
#include "support/TempFile.h"
#include "utillib/XmlReader.h"
#include "utillib/XmlWriter.h"

namespace {

// Both helpers ignore the reader's return value, so a failed read shows up as an empty string.
CString NameAt(const CXmlReader& reader) {
    CString name;
    reader.GetNodeName(name);
    return name;
}

CString TextAt(const CXmlReader& reader) {
    CString text;
    reader.GetText(text);
    return text;
}

// Values that need escaping or careful encoding somewhere in a document.
const char16_t* const kAwkwardValues[] = {
    u"plain",
    u"<tag> & \"quoted\" 'single' ]]> &amp;",
    u"caf\u00E9 \u65E5\u672C\u8A9E \u00DF \u20AC \U0001F600",
    u"line one\r\nline two\nline three\rend",
    u"\ttabbed\t",
    u"  leading and trailing  ",
    u"   ",
    u"",
};

TEST(XmlWriter, RoundTripKeepsElementsAttributesAndText) {
    // Each value must come back unchanged with options 0 and with options 63. The same checks run
    // for both.
    for (int options : {0, 63}) {
        TempFile file("out.xml");
        {
            CXmlWriter writer(options);
            ASSERT_TRUE(writer.Open(file.Path()));
            EXPECT_TRUE(writer.Tag(u"Xml"));
            for (const char16_t* value : kAwkwardValues) {
                EXPECT_TRUE(writer.StartTag(u"Item"));
                EXPECT_TRUE(writer.Attribute(u"Value", value));
                EXPECT_TRUE(writer.Attribute(u"Other", u"x"));
                EXPECT_TRUE(writer.CloseStartTag(0));
                EXPECT_TRUE(writer.StartTag(u"Inner"));
                EXPECT_TRUE(writer.CloseStartTag(0));
                // A length of -1 writes the whole string up to its terminator.
                EXPECT_TRUE(writer.Text(value, -1));
                EXPECT_TRUE(writer.EndTag());
                EXPECT_TRUE(writer.EndTag());
            }
            EXPECT_TRUE(writer.EndTag());
        }
        const std::string bytes = file.Read();
        // The output must start with the UTF-8 declaration and hold the non-ASCII text as raw
        // UTF-8 bytes.
        EXPECT_EQ(bytes.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << bytes;
        EXPECT_NE(bytes.find("caf\xC3\xA9"), std::string::npos) << "UTF-8 output";

        CXmlReader reader;
        ASSERT_TRUE(reader.Open(file.Path())) << bytes;
        ASSERT_TRUE(reader.SetFirstChild());
        EXPECT_EQ(NameAt(reader), CString(u"Xml"));
        ASSERT_TRUE(reader.SetFirstChild());
        for (const char16_t* value : kAwkwardValues) {
            EXPECT_EQ(NameAt(reader), CString(u"Item"));
            EXPECT_EQ(reader.GetAttribute(u"Value"), CString(value)) << "options " << options;
            EXPECT_EQ(reader.GetAttribute(u"Other"), CString(u"x"));
            EXPECT_EQ(TextAt(reader), CString()) << "indentation is not text";
            ASSERT_TRUE(reader.SetFirstChild());
            EXPECT_EQ(NameAt(reader), CString(u"Inner"));
            EXPECT_EQ(TextAt(reader), CString(value)) << "options " << options;
            // Next fails past Inner and climbs back to Item. The second Next then moves to the
            // next Item, or after the last one climbs to Xml, which is checked after the loop.
            EXPECT_FALSE(reader.Next());
            reader.Next();
        }
        EXPECT_EQ(NameAt(reader), CString(u"Xml"));
    }
}

TEST(XmlWriter, TextAndPutStringTakeALengthAndJoin) {
    TempFile file("out.xml");
    {
        CXmlWriter writer(63);
        ASSERT_TRUE(writer.Open(file.Path()));
        writer.Tag(u"R");
        writer.StartTag(u"A");
        writer.CloseStartTag(0);
        // Only the first 3 units are written. A length of 99 for "<x>" stops at the string's end,
        // and a length of 0 writes nothing yet succeeds. All the pieces join into one text,
        // "abc<x>".
        EXPECT_TRUE(writer.PutString(u"abcdef", 3));
        EXPECT_TRUE(writer.Text(u"<x>", 99));
        EXPECT_TRUE(writer.Text(u"ignored", 0));
        writer.EndTag();
        writer.EndTag();
    }
    CXmlReader reader;
    ASSERT_TRUE(reader.Open(file.Path()));
    ASSERT_TRUE(reader.SetCurrentNode(u"/R/A"));
    EXPECT_EQ(TextAt(reader), CString(u"abc<x>"));
}

TEST(XmlWriter, RepeatedAttributeKeepsLastValueAndDocumentStaysWellFormed) {
    TempFile file("out.xml");
    {
        CXmlWriter writer(63);
        ASSERT_TRUE(writer.Open(file.Path()));
        writer.StartTag(u"R");
        writer.Attribute(u"a", u"1");
        // Writing the same name twice must not produce a duplicate attribute, which the reader
        // would reject. The later value replaces the earlier one.
        writer.Attribute(u"a", u"2");
        writer.CloseStartTag(0);
        EXPECT_FALSE(writer.Attribute(u"late", u"x")) << "after the start tag is closed";
        writer.EndTag();
        EXPECT_FALSE(writer.Tag(u"Second")) << "a second top element";
        EXPECT_FALSE(writer.EndTag()) << "nothing left to close";
    }
    CXmlReader reader;
    ASSERT_TRUE(reader.Open(file.Path()));
    ASSERT_TRUE(reader.SetFirstChild());
    EXPECT_EQ(reader.GetAttribute(u"a"), CString(u"2"));
    EXPECT_EQ(reader.GetAttribute(u"late"), CString());
}

TEST(XmlWriter, OpenFailsForAFileThatCannotBeCreated) {
    TempFile file("out.xml");
    CXmlWriter writer(63);
    // Open fails when the target's folders do not exist, and every later call on that writer also
    // returns false.
    EXPECT_FALSE(writer.Open(CString((file.Folder() / "no" / "such" / "folder.xml").string())));
    EXPECT_FALSE(writer.Tag(u"R"));
    EXPECT_FALSE(writer.Close());
}

// Counts every entry in the folder, so a leftover temporary file beside the target is noticed.
size_t FilesIn(const std::filesystem::path& folder) {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
    return count;
}

// The document is written beside the file and replaces it whole: until Close the old file
// is there unchanged (a crash meanwhile keeps it), and a write that fails keeps it too.
TEST(XmlWriter, OldFileStaysUntilTheNewOneIsCompletelyWritten) {
    TempFile file("out.xml");
    const std::string old = "<?xml version=\"1.0\"?><Old/>";
    file.Write(old);
    {
        CXmlWriter writer(63);
        ASSERT_TRUE(writer.Open(file.Path()));
        writer.Tag(u"New");
        writer.EndTag();
        // Before Close, the target still holds exactly the old bytes.
        EXPECT_EQ(file.Read(), old) << "while the writer is open";
        EXPECT_TRUE(writer.Close());
    }
    // The empty element is written as "<New />".
    EXPECT_NE(file.Read().find("<New />"), std::string::npos) << file.Read();
    EXPECT_EQ(FilesIn(file.Folder()), 1u) << "no temporary file left";

    {
        CXmlWriter writer(63);
        ASSERT_TRUE(writer.Open(file.Path()));
        writer.StartTag(u"Big");
        writer.Attribute(u"Value", CString(std::u16string(4096, u'x')));
        writer.CloseStartTag(0);
        writer.EndTag();
        // The attribute alone is 4096 characters, eight times the 512-byte limit that is set just
        // before Close, so Close cannot finish the new file.
        const FileSizeLimit full(512);   // the disk fills up in the middle of the write
        EXPECT_FALSE(writer.Close());
    }
    EXPECT_NE(file.Read().find("<New />"), std::string::npos) << "the previous file is intact";
    EXPECT_EQ(FilesIn(file.Folder()), 1u) << "the half-written temporary file is removed";
}

// With options 0, contents that are not XML are replaced entirely rather than kept in any part,
// and the result opens as a valid document.
TEST(XmlWriter, CloseReplacesAnExistingFile) {
    TempFile file("out.xml");
    file.Write("old contents that are not XML");
    {
        CXmlWriter writer(0);
        ASSERT_TRUE(writer.Open(file.Path()));
        writer.Tag(u"R");
        writer.EndTag();
        EXPECT_TRUE(writer.Close());
    }
    EXPECT_EQ(file.Read().find("old"), std::string::npos);
    CXmlReader reader;
    EXPECT_TRUE(reader.Open(file.Path()));
}

}  // namespace
