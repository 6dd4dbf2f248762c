// The report profile: its file layout, the adding rules, reading, writing and the XML text.
#include <string>

#include <gtest/gtest.h>

#include "files/ServiceReportProfileManager.h"
#include "support/FileSizeLimit.h"
#include "support/StoreFolders.h"
#include "utillib/ClassRef.h"
#include "utillib/XmlReader.h"

namespace {

// Wraps a newly created manager in a CClassRef, so each test starts from an empty manager that it
// holds by reference.
CClassRef<CServiceReportProfileManager> NewManager() {
    return CClassRef<CServiceReportProfileManager>(new CServiceReportProfileManager);
}

// Fills every field with a distinct non-empty text. A round trip then shows each attribute, while
// only the text and the flag vary between calls.
SServiceReportItemValues Values(const char16_t* text, bool saveInExcel) {
    SServiceReportItemValues v;
    v.strText = text;
    v.strFontName = u"Arial";
    v.strFontSize = u"12";
    v.strFontColor = u"#FF0000";
    v.strFontBold = u"1";
    v.strFontItalic = u"0";
    v.strFontUnderline = u"1";
    v.strLargeImage = u"big.png";
    v.strLargeImgPath = u"C:\\img";
    v.strPath = u"logo.png";
    v.bSaveInExcel = saveInExcel;
    return v;
}

// Flattens each profile into "P[name]", followed by the ten strings and "+xls" or "-xls" of each
// of its items, with ";" closing each profile. Two managers can then be compared in one EXPECT_EQ,
// and the failure message shows the full contents.
std::string Dump(const CServiceReportProfileManager* profiles) {
    std::string text;
    for (int p = 0; p < profiles->GetChildCount(); ++p) {
        const CServiceReportProfile* profile = profiles->GetProfileAt(p);
        text += "P[" + profile->GetName().ToUtf8() + "]";
        for (int i = 0; i < profile->GetChildCount(); ++i) {
            const SServiceReportItemValues& v = profile->GetItemAt(i)->GetValues();
            for (const CString* field : {&v.strText, &v.strFontName, &v.strFontSize, &v.strFontColor, &v.strFontBold,
                                         &v.strFontItalic, &v.strFontUnderline, &v.strLargeImage, &v.strLargeImgPath,
                                         &v.strPath})
                text += " " + field->ToUtf8();
            text += v.bSaveInExcel ? " +xls" : " -xls";
        }
        text += ";";
    }
    return text;
}

// The exact bytes WriteToXML stores. The UTF-8 declaration comes first, then tab indentation and a
// fixed attribute order that is not the order of the struct fields. The flag is written as "True"
// or "False", and the item text is escaped as &amp;, &lt; and &gt;.
const std::string kLayout =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<xml>\n"
    "\t<Profile Name=\"Workshop\">\n"
    "\t\t<Item LargeImgPath=\"C:\\img\" Path=\"logo.png\" FontName=\"Arial\" FontSize=\"12\" FontColor=\"#FF0000\" "
    "FontBold=\"1\" FontUnderline=\"1\" FontItalic=\"0\" LargeImage=\"big.png\" SaveInExcel=\"True\">Checked &amp; "
    "&lt;ok&gt;</Item>\n"
    "\t</Profile>\n"
    "\t<Profile Name=\"Plain\">\n"
    "\t\t<Item LargeImgPath=\"C:\\img\" Path=\"logo.png\" FontName=\"Arial\" FontSize=\"12\" FontColor=\"#FF0000\" "
    "FontBold=\"1\" FontUnderline=\"1\" FontItalic=\"0\" LargeImage=\"big.png\" SaveInExcel=\"False\">plain</Item>\n"
    "\t</Profile>\n"
    "</xml>\n";

// File() is the AdviceProfile.xml in the test's installation folder. The manager reads and writes
// that file, and the tests read or replace it directly.
class ReportProfileTest : public ::testing::Test {
protected:
    std::string File() const { return m_folders.InInstallation("AdviceProfile.xml"); }
    StoreFolders m_folders;
};

TEST_F(ReportProfileTest, WritesTheLayoutAndReadsItBackExactly) {
    auto profiles = NewManager();
    EXPECT_EQ(profiles->AddProfile(u"Workshop", Values(u"Checked & <ok>", true)), 1);
    // The positional overload takes LargeImgPath, Path, Text, FontName, FontColor, FontSize,
    // FontBold, FontItalic, FontUnderline, LargeImage and the flag. Color comes before size here,
    // unlike in the file. With these arguments it builds the same values as Values(u"plain",
    // false), which the Dump comparison proves.
    EXPECT_EQ(profiles->AddProfile(u"Plain", u"C:\\img", u"logo.png", u"plain", u"Arial", u"#FF0000", u"12", u"1", u"0",
                                   u"1", u"big.png", false),
              1);
    ASSERT_EQ(profiles->WriteToXML(), 1);
    EXPECT_EQ(StoreFolders::Read(File()), kLayout);

    auto again = NewManager();
    ASSERT_EQ(again->ReadProfile(), 1);
    EXPECT_EQ(Dump(again.Get()), Dump(profiles.Get()));
    // A second ReadProfile on the same manager replaces what it holds rather than appending to it.
    // Otherwise each profile would appear twice in Dump.
    ASSERT_EQ(again->ReadProfile(), 1);
    EXPECT_EQ(Dump(again.Get()), Dump(profiles.Get())) << "reading twice holds each profile once";
    // Writing back what was read reproduces kLayout byte for byte, so reading loses no attribute,
    // no escape and no order.
    ASSERT_EQ(again->WriteToXML(), 1);
    EXPECT_EQ(StoreFolders::Read(File()), kLayout);
}

TEST_F(ReportProfileTest, SaveInExcelIsSetOnlyByTrueInAnyCase) {
    const struct {
        const char* attribute;
        bool set;
    } cases[] = {{" SaveInExcel=\"True\"", true}, {" SaveInExcel=\"TRUE\"", true}, {" SaveInExcel=\"true\"", true},
                 {" SaveInExcel=\"False\"", false}, {" SaveInExcel=\"yes\"", false}, {"", false}};
    for (const auto& c : cases) {
        // Each case writes a minimal file with one profile "P" holding one item whose only
        // possible attribute is the one under test.
        StoreFolders::Write(File(), std::string("<xml><Profile Name=\"P\"><Item") + c.attribute + ">t</Item></Profile></xml>");
        auto profiles = NewManager();
        ASSERT_EQ(profiles->ReadProfile(), 1);
        const CServiceReportProfileItem* item = profiles->GetProfileItem(u"P");
        ASSERT_NE(item, nullptr);
        // "True" in any letter case sets the flag. "False", "yes" and a missing attribute all
        // leave it clear.
        EXPECT_EQ(item->GetValues().bSaveInExcel, c.set) << c.attribute;
        EXPECT_EQ(item->GetValues().strFontName, CString()) << "absent attributes are empty";
    }
}

TEST_F(ReportProfileTest, AddProfileUpdatesEveryItemOfEveryProfileOfThatName) {
    // Three profiles share the name "P", and the first of them has no items. Q lies between the
    // second and the third.
    StoreFolders::Write(File(), "<xml><Profile Name=\"P\"/><Profile Name=\"P\"><Item>a</Item><Item>b</Item></Profile>"
                                "<Profile Name=\"Q\"><Item>q</Item></Profile><Profile Name=\"P\"><Item>c</Item></Profile></xml>");
    auto profiles = NewManager();
    ASSERT_EQ(profiles->ReadProfile(), 1);
    // GetProfileItem skips the empty first "P" and returns the first item of the first "P" that
    // has one.
    EXPECT_EQ(profiles->GetProfileItem(u"P")->GetValues().strText, CString(u"a")) << "first profile with an item";
    // Adding under an existing name adds no profile. It writes the new values into every item of
    // every "P", which are the profiles at indexes 1 and 3, while the empty "P" at index 0 stays
    // empty.
    profiles->AddProfile(u"P", Values(u"new", true));
    EXPECT_EQ(profiles->GetChildCount(), 4) << "no new profile";
    for (int p : {1, 3})
        for (int i = 0; i < profiles->GetProfileAt(p)->GetChildCount(); ++i)
            EXPECT_EQ(profiles->GetProfileAt(p)->GetItemAt(i)->GetValues().strText, CString(u"new"));
    EXPECT_EQ(profiles->GetProfileItem(u"Q")->GetValues().strText, CString(u"q"));
    EXPECT_EQ(profiles->GetProfileItem(u"p"), nullptr) << "names are compared exactly";
}

TEST_F(ReportProfileTest, RemoveProfileRemovesEveryProfileOfThatName) {
    StoreFolders::Write(File(), "<xml><Profile Name=\"P\"/><Profile Name=\"Q\"><Item>q</Item></Profile>"
                                "<Profile Name=\"P\"><Item>c</Item></Profile></xml>");
    auto profiles = NewManager();
    ASSERT_EQ(profiles->ReadProfile(), 1);
    // RemoveProfile returns how many profiles it removed. The lowercase name matches none, "P"
    // removes both, including the empty one, and a repeated call finds nothing.
    EXPECT_EQ(profiles->RemoveProfile(u"p"), 0) << "names are compared exactly";
    EXPECT_EQ(profiles->RemoveProfile(u"P"), 2);
    EXPECT_EQ(profiles->RemoveProfile(u"P"), 0);
    ASSERT_EQ(profiles->GetChildCount(), 1);
    EXPECT_EQ(profiles->GetProfileItem(u"Q")->GetValues().strText, CString(u"q"));
    // The reduced set written and read again equals what is in memory, so removal reaches the
    // file.
    ASSERT_EQ(profiles->WriteToXML(), 1);
    auto reread = NewManager();
    ASSERT_EQ(reread->ReadProfile(), 1);
    EXPECT_EQ(Dump(reread.Get()), Dump(profiles.Get()));
}

TEST_F(ReportProfileTest, MissingFileLeavesTheManagerEmpty) {
    auto profiles = NewManager();
    // Without a file ReadProfile returns 0 and leaves the manager empty, and lookups then give
    // null.
    EXPECT_EQ(profiles->ReadProfile(), 0);
    EXPECT_EQ(profiles->GetChildCount(), 0);
    EXPECT_EQ(profiles->GetProfileItem(u"Workshop"), nullptr);
}

TEST_F(ReportProfileTest, FailedWriteReturnsZeroAndKeepsTheOldFile) {
    auto profiles = NewManager();
    profiles->AddProfile(u"Old", Values(u"old", false));
    ASSERT_EQ(profiles->WriteToXML(), 1);
    const std::string old = StoreFolders::Read(File());

    // 8192 'x' characters make the next document far larger than the old one.
    profiles->AddProfile(u"Long", Values(std::u16string(8192, u'x').c_str(), false));
    {
        // While full exists the test expects the write to fail. The limit is the old size plus 16
        // bytes, so the new document cannot fit. Leaving the block ends the limit.
        const FileSizeLimit full(old.size() + 16);
        EXPECT_EQ(profiles->WriteToXML(), 0);
    }
    // A failed write leaves the previous file in place unchanged, and it still reads back as the
    // single "Old" profile.
    EXPECT_EQ(StoreFolders::Read(File()), old);
    auto reread = NewManager();
    ASSERT_EQ(reread->ReadProfile(), 1);
    EXPECT_EQ(reread->GetChildCount(), 1);
}

TEST_F(ReportProfileTest, XmlContentEscapesEveryValueAndText) {
    auto profiles = NewManager();
    SServiceReportItemValues v;
    v.strPath = u"a'b";
    v.strFontName = u"<Font>";
    v.strFontSize = u"&";
    v.strFontColor = u"\"red\"";
    v.strFontBold = u"1";
    v.strFontUnderline = u"0";
    v.strFontItalic = u"x' onload='y";
    v.strText = u"Text </Item><Evil/> & more";
    profiles->AddProfile(u"It's <mine> & \"yours\"", v);
    const CString content = profiles->GetXMLContent();
    // This text differs from the stored file. The root is <XML>, attributes use single quotes,
    // indentation is two tabs, and the attribute list ends with a space. Each of ' " < > & is
    // escaped in the name, the attributes and the text. LargeImgPath and LargeImage, left empty
    // here, are absent from the text, and no SaveInExcel attribute appears at all.
    EXPECT_EQ(content,
              CString(u"<XML>\n"
                      u"\t\t<Profile Name='It&apos;s &lt;mine&gt; &amp; &quot;yours&quot;' >\n"
                      u"\t\t\t<Item Path='a&apos;b' FontName='&lt;Font&gt;' FontSize='&amp;' "
                      u"FontColor='&quot;red&quot;' FontBold='1' FontUnderline='0' FontItalic='x&apos; onload=&apos;y' "
                      u">Text &lt;/Item&gt;&lt;Evil/&gt; &amp; more</Item>\n"
                      u"\t\t</Profile>\n"
                      u"</XML>\n"));

    // The text is a document a reader takes back to the very same values.
    CXmlReader reader;
    // Parsing the text back yields the original strings. This shows that the quote inside
    // FontItalic and the markup inside the text stay within their attribute and element.
    const std::string utf8 = content.ToUtf8();
    ASSERT_TRUE(reader.OpenMemory(utf8.data(), utf8.size()));
    ASSERT_TRUE(reader.SetCurrentNode(u"/XML/Profile/Item"));
    EXPECT_EQ(reader.GetAttribute(u"FontItalic"), v.strFontItalic);
    EXPECT_EQ(reader.GetAttribute(u"FontColor"), v.strFontColor);
    CString text;
    reader.GetText(text);
    EXPECT_EQ(text, v.strText);
}

TEST_F(ReportProfileTest, EmptyManagerGivesAnEmptyDocument) {
    // A manager with no profiles still produces the root element, on two lines.
    EXPECT_EQ(NewManager()->GetXMLContent(), CString(u"<XML>\n</XML>\n"));
}

}  // namespace
