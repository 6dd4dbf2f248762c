// The user history: its file layout, the adding rules, reading and writing.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "core/LogicalManager.h"
#include "files/UserHistoryManager.h"
#include "files/UserHistoryNodes.h"
#include "support/StoreFolders.h"
#include "support/TempInstallation.h"
#include "utillib/ClassRef.h"

namespace {

// The file exactly as the writer lays it out.
const std::string kLayout =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Xml>\n"
    "\t<Model Name=\"LF400\">\n"
    "\t\t<SerialNumber SerialNum1=\"SN-1\">\n"
    "\t\t\t<CustomerInfo Name=\"Bauer &amp; Sohn\" SerialNum2=\"&lt;2>\">Hauptstra\xC3\x9F" "e 1\r\n"
    "D-12345 \"Ort\"</CustomerInfo>\n"
    "\t\t</SerialNumber>\n"
    "\t</Model>\n"
    "\t<Model Name=\"QR310\" />\n"
    "</Xml>\n";

// Fixture for the history tests: every manager made by NewManager is expected to read and write
// the file at File(), so the tests can write raw XML there before a read and compare the saved
// bytes after a write.
class UserHistoryTest : public ::testing::Test {
protected:
    // Each call builds a separate manager with an empty tree, so a second manager sees only what
    // is in the file and never the first manager's tree; the round-trip checks depend on this.
    CClassRef<CUserHistoryManager> NewManager() const {
        return CClassRef<CUserHistoryManager>(new CUserHistoryManager(CUserHistoryManager::FILE_NAME));
    }
    std::string File() const { return m_folders.InInstallation("UserHistory.xml"); }

    StoreFolders m_folders;
};

// Every model, serial number and customer as one text, to compare whole trees.
std::string Dump(const CUserHistoryManager* history) {
    // Flattens the tree depth first into one string, with customer fields in the order
    // Name|SerialNum2|Info. Reading kLayout gives "M[LF400] S[SN-1] C[Bauer & Sohn|<2>|Hauptstraße
    // 1\r\nD-12345 "Ort"];M[QR310];". An empty history gives "", which the adding test uses to
    // show that nothing was created.
    std::string text;
    for (int m = 0; m < history->GetChildCount(); ++m) {
        const CUserHistoryModel* model = history->GetModelAt(m);
        text += "M[" + model->GetName().ToUtf8() + "]";
        for (int s = 0; s < model->GetChildCount(); ++s) {
            const CUserHistorySerialNumber* serial = model->GetSerialNumberAt(s);
            text += " S[" + serial->GetSerialNum1().ToUtf8() + "]";
            for (int c = 0; c < serial->GetChildCount(); ++c) {
                const CUserHistoryCustomer* customer = serial->GetCustomerAt(c);
                text += " C[" + customer->GetName().ToUtf8() + "|" + customer->GetSerialNum2().ToUtf8() + "|" +
                        customer->GetInfo().ToUtf8() + "]";
            }
        }
        // The ";" closes each model, so a serial number cannot be mistaken for one that belongs to
        // the next model when two dumps are compared.
        text += ";";
    }
    return text;
}

// The argument order of AddCustomerInfo is model, serial, SerialNum2, Name, Info, as the match
// with kLayout shows. The writer must escape & and < (but not >) in attributes, keep quotes and CR
// LF literal in text, indent with one tab per level, and self-close an empty model as " />".
TEST_F(UserHistoryTest, WritesTheLayoutAndReadsItBackExactly) {
    auto history = NewManager();
    history->AddType(u"LF400");
    history->AddSerialNumber(u"LF400", u"SN-1");
    history->AddCustomerInfo(u"LF400", u"SN-1", u"<2>", u"Bauer & Sohn", u"Hauptstra\u00dfe 1\r\nD-12345 \"Ort\"");
    history->AddType(u"QR310");
    // WriteToXML and ReadHistory report success as 1 and failure as 0.
    ASSERT_EQ(history->WriteToXML(), 1);
    EXPECT_EQ(StoreFolders::Read(File()), kLayout);

    // A fresh manager must rebuild the same tree, and writing it again must reproduce kLayout byte
    // for byte, so nothing is lost or re-escaped on the way through.
    auto again = NewManager();
    ASSERT_EQ(again->ReadHistory(), 1);
    EXPECT_EQ(Dump(again.Get()), Dump(history.Get()));
    ASSERT_EQ(again->WriteToXML(), 1);
    EXPECT_EQ(StoreFolders::Read(File()), kLayout) << "a read and write changes nothing";
}

// Reading the same file into a manager that already holds it must leave the tree unchanged, so the
// saved file still has one copy of each node.
TEST_F(UserHistoryTest, ReadingTwiceDoesNotDuplicate) {
    StoreFolders::Write(File(), kLayout);
    auto history = NewManager();
    ASSERT_EQ(history->ReadHistory(), 1);
    const std::string once = Dump(history.Get());
    ASSERT_EQ(history->ReadHistory(), 1);
    EXPECT_EQ(Dump(history.Get()), once);
    ASSERT_EQ(history->WriteToXML(), 1);
    EXPECT_EQ(StoreFolders::Read(File()), kLayout) << "no duplicates saved";
}

// A lone LF in customer text must be read as CR LF while an existing CR LF stays one pair. For
// example, "one\ntwo\r\nthree\n" becomes "one\r\ntwo\r\nthree\r\n". Three write and read rounds
// catch any growth such as CR CR LF.
TEST_F(UserHistoryTest, LineFeedsReadAsCRLFAndStayStableAcrossRoundTrips) {
    // Written by another tool with bare line feeds, and one CR LF already.
    StoreFolders::Write(File(),
                        "<Xml><Model Name=\"M\"><SerialNumber SerialNum1=\"S\">"
                        "<CustomerInfo Name=\"N\" SerialNum2=\"T\">one\ntwo\r\nthree\n</CustomerInfo>"
                        "</SerialNumber></Model></Xml>");
    auto history = NewManager();
    ASSERT_EQ(history->ReadHistory(), 1);
    const CUserHistoryCustomer* customer = history->GetModelAt(0)->GetSerialNumberAt(0)->GetCustomerAt(0);
    EXPECT_EQ(customer->GetInfo(), CString(u"one\r\ntwo\r\nthree\r\n"));
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(history->WriteToXML(), 1);
        auto next = NewManager();
        ASSERT_EQ(next->ReadHistory(), 1);
        EXPECT_EQ(next->GetModelAt(0)->GetSerialNumberAt(0)->GetCustomerAt(0)->GetInfo(),
                  CString(u"one\r\ntwo\r\nthree\r\n"))
            << "round " << round;
        // The next round writes what was just read, so any change made per round would build up
        // and show.
        history = next;
    }
}

// A serial number or customer whose parent is missing is dropped. A repeated model or serial
// number is ignored, while a model name that differs only in case is added. A customer counts as a
// duplicate only when SerialNum2, Name and Info all match, and new nodes keep the order in which
// they were added.
TEST_F(UserHistoryTest, AddingRules) {
    auto history = NewManager();
    history->AddSerialNumber(u"LF400", u"SN-1");   // no such model yet
    history->AddCustomerInfo(u"LF400", u"SN-1", u"2", u"N", u"I");
    // The empty dump shows that neither call created the missing model on the way.
    EXPECT_EQ(Dump(history.Get()), "");

    history->AddType(u"LF400");
    history->AddType(u"LF400");
    history->AddType(u"lf400");   // names are compared exactly
    history->AddSerialNumber(u"LF400", u"SN-1");
    history->AddSerialNumber(u"LF400", u"SN-1");
    history->AddCustomerInfo(u"LF400", u"SN-2", u"2", u"N", u"I");   // no such serial number
    history->AddCustomerInfo(u"LF400", u"SN-1", u"2", u"N", u"I");
    history->AddCustomerInfo(u"LF400", u"SN-1", u"2", u"N", u"I");
    history->AddCustomerInfo(u"LF400", u"SN-1", u"2", u"N", u"other text");
    history->AddCustomerInfo(u"LF400", u"SN-1", u"3", u"N", u"I");
    // One customer differs only in Info and another only in SerialNum2, so both are kept. "lf400"
    // comes last because models are listed in the order they were added.
    EXPECT_EQ(Dump(history.Get()), "M[LF400] S[SN-1] C[N|2|I] C[N|2|other text] C[N|3|I];M[lf400];");
}

// What is removed goes with everything under it; what is not there (exactly) leaves all as
// it was, and the rest is written and read back unchanged.
TEST_F(UserHistoryTest, RemovingRules) {
    StoreFolders::Write(File(), kLayout);
    auto history = NewManager();
    ASSERT_EQ(history->ReadHistory(), 1);
    // The extra serial number makes sure something is left under LF400 once SN-1 is removed, which
    // shows that a removal takes only its own node.
    history->AddSerialNumber(u"LF400", u"SN-2");
    const std::string before = Dump(history.Get());
    // A removal that matches nothing returns 0 and changes nothing; this holds for a wrong case,
    // an unknown serial number or an unknown model.
    EXPECT_EQ(history->RemoveType(u"lf400"), 0) << "names are compared exactly";
    EXPECT_EQ(history->RemoveSerialNumber(u"LF400", u"SN-3"), 0);
    EXPECT_EQ(history->RemoveSerialNumber(u"QR999", u"SN-1"), 0);
    // A customer is removed only when all five values match, so a different Info alone is enough
    // to leave it in place.
    EXPECT_EQ(history->RemoveCustomerInfo(u"LF400", u"SN-1", u"<2>", u"Bauer & Sohn", u"other text"), 0);
    EXPECT_EQ(Dump(history.Get()), before);

    // The full match removes the customer and returns 1; SN-1 stays, now with no customers.
    EXPECT_EQ(history->RemoveCustomerInfo(u"LF400", u"SN-1", u"<2>", u"Bauer & Sohn",
                                          u"Hauptstra\u00DFe 1\r\nD-12345 \"Ort\""),
              1);
    EXPECT_EQ(Dump(history.Get()), "M[LF400] S[SN-1] S[SN-2];M[QR310];");
    EXPECT_EQ(history->RemoveSerialNumber(u"LF400", u"SN-1"), 1);
    EXPECT_EQ(history->RemoveType(u"QR310"), 1);
    EXPECT_EQ(Dump(history.Get()), "M[LF400] S[SN-2];");
    // The pruned tree must survive a write and a read into a fresh manager.
    ASSERT_EQ(history->WriteToXML(), 1);
    auto reread = NewManager();
    ASSERT_EQ(reread->ReadHistory(), 1);
    EXPECT_EQ(Dump(reread.Get()), "M[LF400] S[SN-2];");
    // Removing the last model leaves an empty tree.
    EXPECT_EQ(reread->RemoveType(u"LF400"), 1);
    EXPECT_EQ(Dump(reread.Get()), "");
}

// A failed read, whether the file is missing or the XML is cut off, returns 0 and keeps the tree
// that was already in memory instead of clearing it.
TEST_F(UserHistoryTest, FileThatDoesNotOpenLeavesTheHistoryAsItWas) {
    auto history = NewManager();
    history->AddType(u"Kept");
    EXPECT_EQ(history->ReadHistory(), 0) << "missing";
    StoreFolders::Write(File(), "<Xml><Model Name=\"X\">");
    EXPECT_EQ(history->ReadHistory(), 0) << "not well-formed";
    EXPECT_EQ(Dump(history.Get()), "M[Kept];");
}

// Unknown elements are skipped at the model level and inside a model, and known siblings after
// them are still read. A self-closed SerialNumber becomes a serial number with no customers.
TEST_F(UserHistoryTest, UnknownElementsAreSkipped) {
    StoreFolders::Write(File(),
                        "<Xml><Other Name=\"O\"/><Model Name=\"M\"><Note/><SerialNumber SerialNum1=\"S\"/></Model></Xml>");
    auto history = NewManager();
    ASSERT_EQ(history->ReadHistory(), 1);
    EXPECT_EQ(Dump(history.Get()), "M[M] S[S];");
}

// Uses the history held by the CLogicalManager singleton rather than the fixture. Its write path
// must be UserHistory.xml under the temporary installation base, and a model with no serial
// numbers is written self-closed.
TEST(UserHistoryOfTheManager, ManagerKeepsTheInstallationsUserHistory) {
    TempInstallation install;
    CUserHistoryManager* history = CLogicalManager::GetInstance()->GetUserHistoryManager();
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->GetWritePath(), CString((install.Base() / "UserHistory.xml").string()));
    history->AddType(u"LF400");
    EXPECT_EQ(history->WriteToXML(), 1);
    EXPECT_NE(TempFolder::Read((install.Base() / "UserHistory.xml").string()).find("<Model Name=\"LF400\" />"),
              std::string::npos);
}

// With the installation folder removed, the write must still succeed and the file must appear
// under the user folder.
TEST(UserHistoryOfTheManager, MissingInstallationFolderWritesIntoTheUserFolder) {
    StoreFolders folders;
    std::filesystem::remove(folders.Installation());
    CClassRef<CUserHistoryManager> history(new CUserHistoryManager(CUserHistoryManager::FILE_NAME));
    history->AddType(u"LF400");
    ASSERT_EQ(history->WriteToXML(), 1) << "the user folder is made";
    EXPECT_TRUE(std::filesystem::exists(folders.UserFolder() / "UserHistory.xml"));
}

}  // namespace
