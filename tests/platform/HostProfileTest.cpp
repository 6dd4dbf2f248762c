/*
 * Checks the host profile, a section/entry store with string and integer access. One parameterised
 * contract test runs the same calls against the in-memory and the INI-file implementations.
 * Further tests fix the INI file's exact text, how it keeps hand-written lines, which names and
 * values it refuses, and batch changes that apply fully or not at all. The last tests show the
 * integer calls built on a host that only does strings, and the replaceable global profile that
 * GetHostProfile returns.
 */
#include "platform/Bool.h"
#include "platform/HostProfile.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

namespace {

// Behaviour every profile shares, run against each implementation.
class ProfileContractTest : public ::testing::TestWithParam<const char*> {
protected:
    // For "ini" the file sits in a "sub" folder that does not exist yet, so the first write must
    // create it.
    void SetUp() override {
        if (std::string(GetParam()) == "ini")
            m_profile = std::make_unique<CIniHostProfile>(CString(m_dir.File("sub/host.ini")));
        else
            m_profile = std::make_unique<CMemoryHostProfile>();
    }
    TempFolder m_dir;
    // The test bodies see only the interface, so each runs unchanged against either
    // implementation.
    std::unique_ptr<IHostProfile> m_profile;
};

TEST_P(ProfileContractTest, RoundTripDefaultsAndCase) {
    IHostProfile& p = *m_profile;
    EXPECT_EQ(p.GetProfileInt(u"DeviceInfo", u"ProtocolCode", 0), 0) << "missing: the default";
    EXPECT_EQ(p.GetProfileInt(u"DeviceInfo", u"ProtocolCode", 7), 7);
    EXPECT_EQ(p.GetProfileString(u"InputInfo", u"Frame Number1", u"NULL"), CString(u"NULL"));

    EXPECT_TRUE(p.WriteProfileInt(u"DeviceInfo", u"ProtocolCode", 3));
    EXPECT_TRUE(p.WriteProfileString(u"InputInfo", u"Frame Number1", u"FN-12 \u00e9"));
    EXPECT_TRUE(p.WriteProfileString(u"InputInfo", u"Model Name", u""));
    // Section and entry names match regardless of case.
    EXPECT_EQ(p.GetProfileInt(u"deviceinfo", u"PROTOCOLCODE", 0), 3);
    EXPECT_EQ(p.GetProfileString(u"INPUTINFO", u"frame number1", u"NULL"), CString(u"FN-12 \u00e9"));
    // A stored empty string is returned as empty, not replaced by the default.
    EXPECT_EQ(p.GetProfileString(u"InputInfo", u"Model Name", u"NULL"), CString()) << "empty is not missing";
    // The entry exists only in DeviceInfo, so InputInfo falls back to the default.
    EXPECT_EQ(p.GetProfileString(u"InputInfo", u"ProtocolCode", u"NULL"), CString(u"NULL")) << "sections are separate";

    // INT_MIN is written as an expression because the literal 2147483648 does not fit in int. The
    // differently cased names must overwrite the existing entry, not add a second one.
    EXPECT_TRUE(p.WriteProfileInt(u"DEVICEINFO", u"protocolcode", -2147483647 - 1));
    EXPECT_EQ(p.GetProfileInt(u"DeviceInfo", u"ProtocolCode", 0), -2147483647 - 1) << "overwritten, not added";

    struct Case { const char16_t* text; int value; };
    // Leading spaces are skipped and digits stop at the first non-digit. Text with no digits gives
    // 0, not the default -1, and "+" is accepted. A value past the int range, such as 99999999999,
    // saturates at 2147483647.
    for (const Case& c : {Case{u" 42abc", 42}, Case{u"abc", 0}, Case{u"+7", 7}, Case{u"99999999999", 2147483647}}) {
        EXPECT_TRUE(p.WriteProfileString(u"S", u"N", c.text));
        EXPECT_EQ(p.GetProfileInt(u"S", u"N", -1), c.value) << CString(c.text).ToUtf8();
    }
}

INSTANTIATE_TEST_SUITE_P(Profiles, ProfileContractTest, ::testing::Values("memory", "ini"));

TEST(IniHostProfileTest, PersistsInTheDocumentedLayout) {
    TempFolder dir;
    const std::string file = dir.File("host.ini");
    {
        // The profile goes out of scope before the file is read back.
        CIniHostProfile profile{CString(file)};
        profile.WriteProfileInt(u"DeviceInfo", u"ProtocolCode", 3);
        profile.WriteProfileString(u"InputInfo", u"Frame Number1", u"  padded  ");
        profile.WriteProfileString(u"InputInfo", u"Frame Number2", u"\"quoted\"");
    }
    // Sections are separated by a blank line. A value with leading or trailing spaces, or with
    // quotes, is wrapped in one pair of quotes; inner quotes stay as they are.
    EXPECT_EQ(TempFolder::Read(file),
              "[DeviceInfo]\nProtocolCode=3\n\n[InputInfo]\nFrame Number1=\"  padded  \"\nFrame Number2=\"\"quoted\"\"\n");
    CIniHostProfile again{CString(file)};
    EXPECT_EQ(again.GetProfileInt(u"DeviceInfo", u"ProtocolCode", 0), 3);
    // Reading drops the outer pair of quotes, giving back the exact value with its spaces.
    EXPECT_EQ(again.GetProfileString(u"InputInfo", u"Frame Number1"), CString(u"  padded  "));
    EXPECT_EQ(again.GetProfileString(u"InputInfo", u"Frame Number2"), CString(u"\"quoted\""));
}

TEST(IniHostProfileTest, HandWrittenFileKeepsItsLines) {
    TempFolder dir;
    const std::string file = dir.File("host.ini");
    // The file starts with a UTF-8 byte-order mark and uses CRLF line ends, a comment, and spaces
    // around the section and entry names.
    TempFolder::Write(file,
                      "\xEF\xBB\xBF; written by hand\r\n"
                      "[ InputInfo ]\r\n"
                      "  Model Name =  QR310  \r\n"
                      "; Frame Number1=commented out\r\n"
                      "\r\n"
                      "[DeviceInfo]\r\n"
                      "ProtocolCode=2\r\n");
    CIniHostProfile profile{CString(file)};
    // Spaces around the section name, the entry name and the value are trimmed when matching and
    // reading.
    EXPECT_EQ(profile.GetProfileString(u"InputInfo", u"Model Name"), CString(u"QR310"));
    // A line commented out with ';' is not an entry.
    EXPECT_EQ(profile.GetProfileString(u"InputInfo", u"Frame Number1", u"NULL"), CString(u"NULL"));
    EXPECT_TRUE(profile.WriteProfileString(u"InputInfo", u"Frame Number1", u"F1"));
    EXPECT_TRUE(profile.WriteProfileInt(u"DeviceInfo", u"ProtocolCode", 3));
    // The rewrite drops the byte-order mark and the CRs and keeps unchanged lines as written. A
    // new entry goes after the last line of its section, before the blank line; a changed entry
    // becomes a plain Name=value line.
    EXPECT_EQ(TempFolder::Read(file),
              "; written by hand\n[ InputInfo ]\n  Model Name =  QR310  \n; Frame Number1=commented out\n"
              "Frame Number1=F1\n\n[DeviceInfo]\nProtocolCode=3\n");
}

TEST(IniHostProfileTest, RefusesWhatWouldBreakTheLines) {
    TempFolder dir;
    const std::string file = dir.File("host.ini");
    CIniHostProfile profile{CString(file)};
    profile.WriteProfileString(u"InputInfo", u"Model Name", u"QR310");
    const std::string before = TempFolder::Read(file);
    struct Case { const char16_t *section, *entry, *value; };
    // Each case would change how the file reads back. A newline in a value injects a section, '='
    // in an entry name splits it, and a leading '[' or ';' would read as a section or a comment. A
    // ']' or a newline in a section name, or an empty entry name, breaks the header or the line.
    const Case cases[] = {
        {u"InputInfo", u"Model Name", u"x\n[DeviceInfo]\nProtocolCode=1"}, {u"InputInfo", u"a=b", u"x"},
        {u"InputInfo", u"[x", u"x"}, {u"InputInfo", u";x", u"x"}, {u"Input]Info", u"x", u"x"},
        {u"InputInfo", u"", u"x"}, {u"Input\nInfo", u"x", u"x"},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(profile.WriteProfileString(c.section, c.entry, c.value)) << CString(c.entry).ToUtf8();
    // Refused writes leave the file byte for byte as it was.
    EXPECT_EQ(TempFolder::Read(file), before);
    // A write that cannot reach the file reports failure.
    TempFolder::Write(dir.File("blocker"), "");
    // A regular file stands where the folder should be, so the file cannot be created and the
    // write returns false.
    EXPECT_FALSE(CIniHostProfile(CString(dir.File("blocker/host.ini"))).WriteProfileInt(u"S", u"N", 1));
}

TEST(IniHostProfileTest, ChangesSeveralEntriesInOneWrite) {
    TempFolder dir;
    const std::string file = dir.File("host.ini");
    TempFolder::Write(file,
                      "[InputInfo]\nFrame Number1=A\n; kept\nFrame Number2=B\nframe number2=twice\n\n"
                      "[DeviceInfo]\nPort=/dev/ttyS0\n");
    CIniHostProfile profile{CString(file)};
    // Set one, add one, remove one that is there twice and one that is not there at all.
    EXPECT_TRUE(profile.ChangeEntries(u"inputinfo", {{u"Frame Number1", CString(u"SN-7")},
                                                     {u"Customer Code", CString(u"Bauer")},
                                                     {u"Frame Number2", std::nullopt},
                                                     {u"Customer Address", std::nullopt}}));
    // Frame Number1 is replaced in place. Both spellings of Frame Number2 are removed. Customer
    // Code is added after the last line of the section, the comment. Removing the absent Customer
    // Address is not an error.
    EXPECT_EQ(TempFolder::Read(file), "[InputInfo]\nFrame Number1=SN-7\n; kept\nCustomer Code=Bauer\n\n"
                                      "[DeviceInfo]\nPort=/dev/ttyS0\n");
    // With both lines gone, the entry is missing and the default comes back.
    EXPECT_EQ(profile.GetProfileString(u"InputInfo", u"Frame Number2", u"NULL"), CString(u"NULL"));

    // One refused value leaves every entry as it was.
    const std::string before = TempFolder::Read(file);
    // The newline in Customer Code refuses the whole batch, so Frame Number1 does not become "X"
    // either.
    EXPECT_FALSE(profile.ChangeEntries(u"InputInfo", {{u"Frame Number1", CString(u"X")},
                                                      {u"Customer Code", CString(u"a\nb")}}));
    EXPECT_EQ(TempFolder::Read(file), before);

    // Removing what a missing file does not hold writes nothing, not even its folder.
    CIniHostProfile missing{CString(dir.File("none/host.ini"))};
    // A batch of removals only, against a file that does not exist, succeeds and creates neither
    // the file nor its folder.
    EXPECT_TRUE(missing.ChangeEntries(u"DeviceInfo", {{u"Port", std::nullopt}}));
    EXPECT_FALSE(std::filesystem::exists(dir.File("none")));
}

// A host that implements only the two string calls still gets working integer calls.
class StringOnlyProfile : public IHostProfile {
public:
    // Only the two string calls are overridden; GetProfileInt and WriteProfileInt come from
    // IHostProfile and must go through these.
    CString GetProfileString(const CString& section, const CString& entry, const CString& def) override {
        return m_inner.GetProfileString(section, entry, def);
    }
    BOOL WriteProfileString(const CString& section, const CString& entry, const CString& value) override {
        return m_inner.WriteProfileString(section, entry, value);
    }

private:
    CMemoryHostProfile m_inner;
};

TEST(HostProfileTest, IntegerCallsOverAStringOnlyHost) {
    StringOnlyProfile host;
    IHostProfile& p = host;
    EXPECT_EQ(p.GetProfileInt(u"DeviceInfo", u"ProtocolCode", 9), 9);
    // The integer is stored as decimal text, as the next line shows.
    EXPECT_TRUE(p.WriteProfileInt(u"DeviceInfo", u"ProtocolCode", 3));
    EXPECT_EQ(p.GetProfileString(u"DeviceInfo", u"ProtocolCode"), CString(u"3"));
    EXPECT_EQ(p.GetProfileInt(u"DeviceInfo", u"ProtocolCode", 9), 3);
    EXPECT_TRUE(p.WriteProfileString(u"DeviceInfo", u"Empty", u""));
    // An empty stored string parses to 0 instead of falling back to the default 9.
    EXPECT_EQ(p.GetProfileInt(u"DeviceInfo", u"Empty", 9), 0) << "stored but empty is not missing";
}

TEST(HostProfileTest, DefaultIsInMemoryAndNeverNull) {
    // Before any override a profile already exists; this pointer is kept to check the reset below.
    IHostProfile* standard = GetHostProfile();
    ASSERT_NE(standard, nullptr);
    CMemoryHostProfile mine;
    SetHostProfile(&mine);
    EXPECT_EQ(GetHostProfile(), &mine);
    GetHostProfile()->WriteProfileInt(u"DeviceInfo", u"ProtocolCode", 2);
    EXPECT_EQ(mine.GetProfileInt(u"DeviceInfo", u"ProtocolCode", 0), 2);
    // Passing nullptr does not leave the global empty: it brings back the same default instance
    // seen first.
    SetHostProfile(nullptr);
    EXPECT_EQ(GetHostProfile(), standard);
}

}  // namespace
