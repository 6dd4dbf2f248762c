/*
 * Tests CXmlReader as a cursor over a parsed document. After Open or OpenMemory it stands on the
 * document node, SetFirstChild descends to the first element child, and Next moves to the next
 * element sibling or, after the last one, climbs back to the parent and returns false. Name, text
 * and attributes are always read from where the cursor stands. Further tests cover placing the
 * cursor by XPath, documents that fail to open and their error text, UTF-16 and non-ASCII input,
 * and the one-pass read of a listed set of attributes.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/TempFile.h"
#include "utillib/XmlAttributeNames.h"
#include "utillib/XmlReader.h"

namespace {

// The return value of GetNodeName is ignored, so on the document node, or with nothing open, the
// result is an empty string.
CString NameAt(const CXmlReader& reader) {
    CString name;
    reader.GetNodeName(name);
    return name;
}

class XmlReaderTest : public ::testing::Test {
protected:
    // An ASSERT inside a helper only returns from Load. The test is marked failed but keeps
    // running after a document that did not parse.
    void Load(const std::string& xml) { ASSERT_TRUE(reader.OpenMemory(xml.data(), xml.size())); }
    CXmlReader reader;
};

// The XML declaration and the comment before Root are not element children, so the first
// SetFirstChild lands on Root.
TEST_F(XmlReaderTest, FirstChildAfterOpenReachesTheRoot) {
    TempFile file("doc.xml");
    file.Write("<?xml version=\"1.0\"?><!-- c --><Root><A/></Root>");
    ASSERT_TRUE(reader.Open(file.Path()));
    EXPECT_EQ(NameAt(reader), CString());   // the document itself has no name
    ASSERT_TRUE(reader.SetFirstChild());
    EXPECT_EQ(NameAt(reader), CString(u"Root"));
    ASSERT_TRUE(reader.SetFirstChild());
    EXPECT_EQ(NameAt(reader), CString(u"A"));
    EXPECT_FALSE(reader.SetFirstChild());   // no child: stays put
    EXPECT_EQ(NameAt(reader), CString(u"A"));
}

TEST_F(XmlReaderTest, NextAfterLastSiblingReturnsToParent) {
    Load("<R><P>text<!-- x --><A/><?pi?>more<B/></P><Q/></R>");
    ASSERT_TRUE(reader.SetFirstChild());
    ASSERT_TRUE(reader.SetFirstChild());
    EXPECT_EQ(NameAt(reader), CString(u"P"));
    ASSERT_TRUE(reader.SetFirstChild());   // text and comments are not stood on
    EXPECT_EQ(NameAt(reader), CString(u"A"));
    ASSERT_TRUE(reader.Next());
    EXPECT_EQ(NameAt(reader), CString(u"B"));
    // Next returns false here but has already moved the cursor up to P, so Next called at P's
    // level continues with Q.
    EXPECT_FALSE(reader.Next());
    EXPECT_EQ(NameAt(reader), CString(u"P"));
    ASSERT_TRUE(reader.Next());            // the parent's own loop goes on
    EXPECT_EQ(NameAt(reader), CString(u"Q"));
    EXPECT_FALSE(reader.Next());
    EXPECT_EQ(NameAt(reader), CString(u"R"));
    EXPECT_FALSE(reader.Next());           // the root has no sibling: back on the document
    EXPECT_EQ(NameAt(reader), CString());
    // Once the cursor is back on the document, Next keeps returning false and stays put.
    EXPECT_FALSE(reader.Next());
}

// The walk the node tree does: a recursive SetFirstChild/Next loop that skips some
// elements without entering them and still reads every sibling after them.
void Walk(CXmlReader& reader, CString& visited) {
    // The recursion depends on both failure cases leaving the cursor on the element that was
    // entered. SetFirstChild without a child does not move, and the final false Next climbs back
    // up to it, so the caller's Next reaches that element's sibling. Trace: in A, the walk visits
    // A1, then Next goes to A2, which is entered to reach A21. Next then fails back to A2, and
    // again back to A, and the outer Next goes on to Skip.
    if (!reader.SetFirstChild()) return;
    do {
        const CString name = NameAt(reader);
        visited += name + u" ";
        if (name != CString(u"Skip")) Walk(reader, visited);
    } while (reader.Next());
}

// The reader starts on R, and the last failing Next of the top-level loop returns it to R.
TEST_F(XmlReaderTest, RecursiveWalkSkipsSubtreeAndReadsNextSibling) {
    Load("<R><A><A1/><A2><A21/></A2></A><Skip><S1><S11/></S1><S2/></Skip><B><B1/></B></R>");
    ASSERT_TRUE(reader.SetFirstChild());
    CString visited;
    Walk(reader, visited);
    EXPECT_EQ(visited, CString(u"A A1 A2 A21 Skip B B1 "));
    EXPECT_EQ(NameAt(reader), CString(u"R"));   // the walk ends where it started
}

TEST_F(XmlReaderTest, AttributesAndText) {
    // The test covers an entity in a value, an empty value, and text split around a CDATA section.
    // GetText joins the text and CDATA parts and keeps their outer spaces.
    Load("<R a=\"1\" b=\"x &amp; y\" c=\"\">  hello <![CDATA[<raw>]]> world </R>");
    ASSERT_TRUE(reader.SetFirstChild());
    EXPECT_EQ(reader.GetAttribute(u"b"), CString(u"x & y"));
    EXPECT_EQ(reader.GetAttribute(u"B"), CString());   // names are case-sensitive
    EXPECT_EQ(reader.GetAttribute(u"missing"), CString());
    CMapStringToString all;
    // All three attributes land in the map, including c, whose value is empty. Lookup therefore
    // tells it apart from an absent name.
    EXPECT_TRUE(reader.GetAttributes(all));
    ASSERT_EQ(all.GetCount(), 3);
    CString value;
    EXPECT_TRUE(all.Lookup(u"a", value));
    EXPECT_EQ(value, CString(u"1"));
    EXPECT_TRUE(all.Lookup(u"c", value));
    EXPECT_EQ(value, CString());
    CString text;
    EXPECT_TRUE(reader.GetText(text));
    EXPECT_EQ(text, CString(u"  hello <raw> world "));
}

// The test covers an absolute XPath with an attribute predicate and a descendant search. From an
// XPath position, SetFirstChild walks on as it does after a walk.
TEST_F(XmlReaderTest, SetCurrentNodeByXPath) {
    Load("<R><L><I k=\"1\"/><I k=\"2\"><J/></I></L><M/></R>");
    EXPECT_TRUE(reader.SetCurrentNode(u"/R/L/I[@k='2']"));
    EXPECT_EQ(reader.GetAttribute(u"k"), CString(u"2"));
    EXPECT_TRUE(reader.SetFirstChild());
    EXPECT_EQ(NameAt(reader), CString(u"J"));
    EXPECT_TRUE(reader.SetCurrentNode(u"//M"));
    EXPECT_EQ(NameAt(reader), CString(u"M"));

    struct Case { const char16_t* xpath; const char* why; };
    const Case misses[] = {
        {u"/R/Nothing", "selects nothing"},
        {u"/R/L/I/@k", "selects an attribute, not an element"},
        {u"/R/[", "is not valid XPath"},
        {u"count(//I)", "is not a node set"},
    };
    // The four misses cover an empty node set, an attribute node, a syntax error and a
    // non-node-set result. Each one returns false and leaves the cursor on M from the last
    // successful call.
    for (const Case& c : misses) {
        EXPECT_FALSE(reader.SetCurrentNode(c.xpath)) << c.why;
        EXPECT_EQ(NameAt(reader), CString(u"M")) << c.why << ": the cursor must not move";
    }
}

TEST_F(XmlReaderTest, MalformedOrMissingDocumentsDoNotOpen) {
    // The documents cover empty and blank input, a mismatched tag, an unterminated value, an
    // unterminated end tag, a comment with no element, and byte sequences that are not a complete
    // document.
    const char* const documents[] = {
        "",
        "   ",
        "<R><A></R>",
        "<R a=\"1></R>",
        "<R><A/></R",
        "\x01\x02\x03",
        "<!-- only a comment -->",
        "\xEF\xBB\xBF<R",
    };
    for (const char* doc : documents) {
        CXmlReader r;
        // Only the bytes before the terminating NUL are passed, so the empty document has size 0.
        // After a failed open there is no document, so neither move succeeds.
        EXPECT_FALSE(r.OpenMemory(doc, std::char_traits<char>::length(doc))) << doc;
        EXPECT_FALSE(r.SetFirstChild()) << doc;
        EXPECT_FALSE(r.Next()) << doc;
    }
    // The file is never written, so its path does not exist. The second Open checks that a
    // directory is refused as well.
    TempFile file("missing.xml");
    EXPECT_FALSE(reader.Open(file.Path()));
    EXPECT_FALSE(reader.Open(CString(file.Folder().string())));   // a folder, not a file
}

// The reason a technician reads: where the document breaks, or what the file is.
TEST_F(XmlReaderTest, FailedOpenTellsWhereAndWhy) {
    const struct {
        const char* doc;
        const char* error;
    } cases[] = {
        {"<R>\n  <A>\n</R>", "line 3, column 3: "},
        {"<R>\n<A/>\n", "line 2, column 5: "},
        {"<!-- c -->\n<!-- only comments -->", "line 2, column 23: No document element found"},
    };
    for (const auto& c : cases) {
        CXmlReader r;
        EXPECT_FALSE(r.OpenMemory(c.doc, std::char_traits<char>::length(c.doc)));
        // rfind(prefix, 0) == 0 is a starts-with check. The first two cases pin only the "line L,
        // column C: " position and leave the parser's wording free, while the third also pins the
        // message.
        EXPECT_EQ(r.GetError().ToUtf8().rfind(c.error, 0), 0u) << c.doc << " -> " << r.GetError().ToUtf8();
    }
    TempFile file("cut.xml");
    file.Write("<?xml version=\"1.0\"?>\n<Model>\n  <General a=\"1");
    EXPECT_FALSE(reader.Open(file.Path()));
    EXPECT_EQ(reader.GetError().ToUtf8().rfind("line 3, column ", 0), 0u) << reader.GetError().ToUtf8();
    EXPECT_FALSE(reader.Open(CString(file.Folder().string())));
    // A directory gets a fixed message instead of a position. Close clears any error.
    EXPECT_EQ(reader.GetError(), CString(u"not a regular file"));
    reader.Close();
    EXPECT_TRUE(reader.GetError().IsEmpty());
}

// A failed OpenMemory does not keep the earlier document: afterwards the cursor cannot descend and
// the name is empty.
TEST_F(XmlReaderTest, FailedOpenDropsThePreviousDocument) {
    Load("<R><A/></R>");
    ASSERT_TRUE(reader.SetFirstChild());
    EXPECT_FALSE(reader.OpenMemory("<broken", 7));
    EXPECT_FALSE(reader.SetFirstChild());
    EXPECT_EQ(NameAt(reader), CString());
}

TEST_F(XmlReaderTest, Utf16DocumentIsDecoded) {
    const std::u16string text = u"\uFEFF<R n=\"\u00E9\u65E5\"/>";
    // OpenMemory takes a byte count, so the number of UTF-16 units is doubled. The leading byte
    // order mark in the text comes first in the buffer.
    ASSERT_TRUE(reader.OpenMemory(text.data(), text.size() * sizeof(char16_t)));
    ASSERT_TRUE(reader.SetFirstChild());
    EXPECT_EQ(reader.GetAttribute(u"n"), CString(u"\u00E9\u65E5"));
}

// Every cursor move changes the element attributes are read from, whether by the walk, by
// XPath or by opening another document.
TEST_F(XmlReaderTest, AttributesFollowTheCursor) {
    // The cursor goes from the document to R, then A, then Next over B to C. The failing Next
    // returns it to R, then XPath places it on C, and a new Load puts it back on the document
    // node.
    Load("<R k=\"root\"><A k=\"a\" Key=\"1\" Key_2=\"2\"/><B/><C k=\"c\"/></R>");
    EXPECT_EQ(reader.GetAttribute(u"k"), CString());   // the document has none
    ASSERT_TRUE(reader.SetFirstChild());
    EXPECT_EQ(reader.GetAttribute(u"k"), CString(u"root"));
    ASSERT_TRUE(reader.SetFirstChild());
    EXPECT_EQ(reader.GetAttribute(u"k"), CString(u"a"));
    struct Case { const char16_t* name; const char16_t* value; };
    const Case names[] = {
        {u"Key", u"1"}, {u"Key_2", u"2"}, {u"Ke", u""}, {u"Key_", u""}, {u"Key_23", u""}, {u"", u""},
    };
    for (const Case& c : names) EXPECT_EQ(reader.GetAttribute(c.name), CString(c.value)) << CString(c.name).ToUtf8();
    ASSERT_TRUE(reader.Next());
    EXPECT_EQ(reader.GetAttribute(u"k"), CString());
    ASSERT_TRUE(reader.Next());
    EXPECT_EQ(reader.GetAttribute(u"k"), CString(u"c"));
    EXPECT_FALSE(reader.Next());
    EXPECT_EQ(reader.GetAttribute(u"k"), CString(u"root"));
    ASSERT_TRUE(reader.SetCurrentNode(u"/R/C"));
    EXPECT_EQ(reader.GetAttribute(u"k"), CString(u"c"));
    Load("<S k=\"other\"/>");
    EXPECT_EQ(reader.GetAttribute(u"k"), CString());
    ASSERT_TRUE(reader.SetFirstChild());
    EXPECT_EQ(reader.GetAttribute(u"k"), CString(u"other"));
}

TEST_F(XmlReaderTest, NonAsciiAttributeNamesAndValues) {
    // The element's name, attribute names and values hold UTF-8 multibyte sequences, which are
    // decoded to UTF-16 on reading. The same lookup is checked through a char16_t literal and
    // through a CString.
    Load("<R \xC3\xA9t\xC3\xA9=\"\xE6\x97\xA5\" e=\"plain\" x=\"caf\xC3\xA9\"><\xC3\xA9l/></R>");
    ASSERT_TRUE(reader.SetFirstChild());
    EXPECT_EQ(reader.GetAttribute(u"\u00E9t\u00E9"), CString(u"\u65E5"));
    EXPECT_EQ(reader.GetAttribute(CString(u"\u00E9t\u00E9")), CString(u"\u65E5"));
    EXPECT_EQ(reader.GetAttribute(u"\u00E9"), CString());
    EXPECT_EQ(reader.GetAttribute(u"e"), CString(u"plain"));
    EXPECT_EQ(reader.GetAttribute(u"x"), CString(u"caf\u00E9"));
    CString name;
    ASSERT_TRUE(reader.GetNodeName(name));
    EXPECT_EQ(name, CString(u"R"));
    ASSERT_TRUE(reader.SetFirstChild());
    // The string already holds "R". Writing a longer, non-ASCII name into it checks that
    // GetNodeName replaces the old content completely.
    ASSERT_TRUE(reader.GetNodeName(name));   // into the same string, which held an ASCII name
    EXPECT_EQ(name, CString(u"\u00E9l"));
}

// Names agreeing in their first eight bytes, or differing only in length, are still told
// apart; a name listed but absent is null, an empty value is not.
TEST_F(XmlReaderTest, ListedAttributesAreTakenInOnePass) {
    Load("<R DecimalPlaces=\"2\" DecimalPlacez=\"z\" Key=\"k\" Key_1=\"1\" Empty=\"\" \xC3\xA9t\xC3\xA9=\"\xE6\x97\xA5\"/>");
    ASSERT_TRUE(reader.SetFirstChild());
    // The enum values are positions in the name list below. The values object is indexed by them,
    // so the two lists must stay in the same order.
    enum { PLACES, PLACES_LONGER, PLACES_SHORTER, KEY, KEY_1, KEY_, EMPTY, ACCENTED, MISSING };
    const CXmlAttributeNames names{u"DecimalPlaces", u"DecimalPlacesX", u"DecimalPlace", u"Key", u"Key_1",
                                   u"Key_", u"Empty", u"\u00E9t\u00E9", u"Missing"};
    CXmlAttributeValues values;
    // Every listed name is looked up in a single read of the element. Has tells a present empty
    // value (Empty) from an absent one, while GetText returns an empty string for both.
    reader.GetAttributes(names, values);
    EXPECT_EQ(values.GetText(PLACES), CString(u"2"));
    EXPECT_FALSE(values.Has(PLACES_LONGER));
    EXPECT_FALSE(values.Has(PLACES_SHORTER));
    EXPECT_EQ(values.GetText(KEY), CString(u"k"));
    EXPECT_EQ(values.GetText(KEY_1), CString(u"1"));
    EXPECT_FALSE(values.Has(KEY_));
    ASSERT_TRUE(values.Has(EMPTY));
    EXPECT_EQ(values.GetText(EMPTY), CString());
    EXPECT_EQ(values.GetText(ACCENTED), CString(u"\u65E5"));
    EXPECT_FALSE(values.Has(MISSING));
    EXPECT_EQ(values.GetText(MISSING), CString());
    // The same names one by one give the same answers.
    EXPECT_EQ(reader.GetAttribute(u"DecimalPlacez"), CString(u"z"));
    EXPECT_EQ(reader.GetAttribute(u"DecimalPlacesX"), CString());
    // IndexOf finds a name only as it stands in the list. DecimalPlacez exists on the element but
    // is not listed, so the result is -1.
    EXPECT_EQ(names.IndexOf("DecimalPlacez"), -1);
    EXPECT_EQ(names.IndexOf("Key_1"), KEY_1);
}

}  // namespace
