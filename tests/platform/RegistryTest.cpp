/*
 * Tests a file-backed emulation of the Windows registry API, using separate machine and user files
 * that the fixture points at a temporary folder. Values round-trip with their types, names match
 * without regard to case, and enumeration keeps stored order. The tests also cover query sizes,
 * error codes for missing keys, values and handles, and access checks. Finally they cover the
 * permission checks that decide whether the machine file is read at all, how hand-written lines
 * are kept, and how file locations are chosen. Read and Names wrap the open/query/close and
 * enumeration sequences the tests repeat.
 */
#include "platform/Registry.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Key paths use backslashes between levels, as on Windows.
const char16_t* const kKey = u"SOFTWARE\\Varro\\Mk.T";

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_dir.path().empty());
        // Only the paths are set; no file exists until something is written, which the
        // missing-file case relies on.
        m_machine = m_dir.File("machine-settings");
        m_user = m_dir.File("user-settings");
        SetRegistryFiles(CString(m_machine), CString(m_user));
    }
    // Empty paths remove the override, so each test starts from its own files and the next one
    // falls back to the environment or default locations.
    void TearDown() override { SetRegistryFiles(CString(), CString()); }

    static void SetString(HKEY key, const char16_t* name, const CString& text) {
        // RegStringData gives the string's UTF-16 bytes with a two-byte terminator; the
        // 200002-byte size below shows this.
        const auto data = RegStringData(text);
        ASSERT_EQ(RegSetValueExW(key, name, REG_SZ, data.data(), static_cast<DWORD>(data.size())), ERROR_SUCCESS);
    }
    // The value as the library reads it: open, query, close. Empty on any failure.
    static CString Read(HKEY root, const char16_t* subKey, const char16_t* name, LONG* rc = nullptr) {
        // The handle is closed only when the open succeeded; the error code of whichever step
        // failed goes to rc.
        HKEY key = nullptr;
        LONG result = RegOpenKeyW(root, subKey, &key);
        std::vector<BYTE> data;
        if (result == ERROR_SUCCESS) {
            result = RegQueryValueExW(key, name, nullptr, data);
            RegCloseKey(key);
        }
        if (rc) *rc = result;
        // On failure data stays empty, so the result is an empty string.
        return RegDataToString(data);
    }
    static std::vector<CString> Names(HKEY key) {
        std::vector<CString> names;
        CString name;
        DWORD type = 0;
        std::vector<BYTE> data;
        DWORD i = 0;
        LONG rc;
        while ((rc = RegEnumValueW(key, i++, name, &type, data)) == ERROR_SUCCESS) names.push_back(name);
        // Enumeration must end with ERROR_NO_MORE_ITEMS; any other code means it stopped early.
        EXPECT_EQ(rc, ERROR_NO_MORE_ITEMS);
        return names;
    }

    TempFolder m_dir;
    std::string m_machine, m_user;
};

TEST_F(RegistryTest, ValuesRoundTripThroughTheFile) {
    // The text holds the characters the file format itself uses ('=', '[', ']', '#', ';', '%', a
    // newline), plus a non-ASCII letter and a character that needs a UTF-16 surrogate pair.
    const CString tricky(u"M\u00fcller & Co = 100%\n[x] #y;z \U0001F527");
    const DWORD number = 0xA1B2C3D4;
    const std::vector<BYTE> blob{0, 1, 0xFF, '=', '\n'};
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyW(root, kKey, &key), ERROR_SUCCESS);
        SetString(key, u"Dealer Name", tricky);
        SetString(key, u"=[odd;#name%", u"v");
        // The DWORD is passed as the four raw bytes of the variable.
        ASSERT_EQ(RegSetValueExW(key, u"Dealer No", REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4), ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(key, u"Blob", 0, REG_BINARY, blob.data(), static_cast<DWORD>(blob.size())), ERROR_SUCCESS);
        // The unnamed value is set with no bytes at all, not even a terminator.
        ASSERT_EQ(RegSetValueExW(key, u"", REG_SZ, nullptr, 0), ERROR_SUCCESS);
        EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    }
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        EXPECT_EQ(Read(root, kKey, u"Dealer Name"), tricky);
        // The value name is matched without regard to case.
        EXPECT_EQ(Read(root, kKey, u"=[ODD;#NAME%"), CString(u"v"));
        HKEY key = nullptr;
        // The lower-case path with a trailing backslash must open the same key.
        ASSERT_EQ(RegOpenKeyW(root, u"software\\VARRO\\mk.t\\", &key), ERROR_SUCCESS) << "key paths ignore case";
        DWORD type = 0;
        std::vector<BYTE> data;
        ASSERT_EQ(RegQueryValueExW(key, u"Dealer No", &type, data), ERROR_SUCCESS);
        EXPECT_EQ(type, REG_DWORD);
        // The query returns the four bytes as set, which on a little-endian host are D4 C3 B2 A1.
        // The file, checked below, stores the number as eight hex digits.
        EXPECT_EQ(data, (std::vector<BYTE>{0xD4, 0xC3, 0xB2, 0xA1}));
        ASSERT_EQ(RegQueryValueExW(key, u"Blob", &type, data), ERROR_SUCCESS);
        EXPECT_EQ(type, REG_BINARY);
        EXPECT_EQ(data, blob);
        // A null name reaches the value that was set under the empty name.
        ASSERT_EQ(RegQueryValueExW(key, nullptr, &type, data), ERROR_SUCCESS) << "the unnamed value";
        EXPECT_EQ(data, std::vector<BYTE>{}) << "the bytes as they were set, even unterminated";
        RegCloseKey(key);
    }
    const std::string text = TempFolder::Read(m_machine);
    EXPECT_NE(text.find("[SOFTWARE\\Varro\\Mk.T]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Dealer No=dword:a1b2c3d4\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Blob=hex(3):0001ff3d0a\n"), std::string::npos) << text;
    // Characters that would break a line are percent-escaped in names: '=' as %3D, '[' as %5B, ';'
    // as %3B, '#' as %23, and '%' itself as %25.
    EXPECT_NE(text.find("%3D%5Bodd%3B%23name%25=sz:v\n"), std::string::npos) << text;
    // A REG_SZ with zero bytes has no text to write after "sz:", so it is stored in the hex form
    // with no digits.
    EXPECT_NE(text.find("\n=hex(1):\n"), std::string::npos) << text;
}

TEST_F(RegistryTest, NamesIgnoreCaseAndEnumerationKeepsStoredOrder) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, kKey, &key), ERROR_SUCCESS);
    SetString(key, u"Zeta", u"1");
    SetString(key, u"alpha", u"2");
    SetString(key, u"Mid", u"3");
    SetString(key, u"ALPHA", u"4");  // overwrites "alpha" in place
    // Names come back in order of first creation. The name keeps the spelling it was first set
    // with, even though "ALPHA" set the value last.
    EXPECT_EQ(Names(key), (std::vector<CString>{u"Zeta", u"alpha", u"Mid"}));
    EXPECT_EQ(Read(HKEY_CURRENT_USER, kKey, u"Alpha"), CString(u"4"));
    RegCloseKey(key);
}

TEST_F(RegistryTest, ValuesOfAnyLength) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, kKey, &key), ERROR_SUCCESS);
    // 100000 characters, far larger than a small fixed buffer would hold.
    const CString longText(u'x', 100000);
    const CString longName(u'N', 1000);
    SetString(key, longName, longText);
    RegCloseKey(key);
    EXPECT_EQ(Read(HKEY_CURRENT_USER, kKey, longName), longText);

    // The buffer form reports the size needed instead of overrunning a short buffer.
    ASSERT_EQ(RegOpenKeyW(HKEY_CURRENT_USER, kKey, &key), ERROR_SUCCESS);
    DWORD size = 0, type = 0;
    // A null buffer asks only for the size.
    ASSERT_EQ(RegQueryValueExW(key, longName, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    // 100000 UTF-16 units × 2 bytes = 200000, plus the 2-byte terminator = 200002.
    EXPECT_EQ(size, 200002u);
    std::vector<BYTE> small(512, 0xEE);
    DWORD smallSize = static_cast<DWORD>(small.size());
    // A 512-byte buffer is too small: the call reports ERROR_MORE_DATA, sets the size needed, and
    // writes nothing into the buffer.
    EXPECT_EQ(RegQueryValueExW(key, longName, nullptr, &type, small.data(), &smallSize), ERROR_MORE_DATA);
    EXPECT_EQ(smallSize, 200002u);
    EXPECT_EQ(small, std::vector<BYTE>(512, 0xEE));
    RegCloseKey(key);
}

TEST_F(RegistryTest, MissingKeyValueAndHandle) {
    LONG rc = 0;
    // SetUp only named the files, so the machine file does not exist yet.
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, kKey, u"Internal Mode", &rc), CString());
    EXPECT_EQ(rc, ERROR_FILE_NOT_FOUND) << "no file at all";

    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyW(HKEY_LOCAL_MACHINE, kKey, &key), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, kKey, u"Internal Mode", &rc), CString());
    EXPECT_EQ(rc, ERROR_FILE_NOT_FOUND) << "missing value";
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Other", u"x", &rc), CString());
    EXPECT_EQ(rc, ERROR_FILE_NOT_FOUND) << "missing key";
    EXPECT_EQ(Read(HKEY_CURRENT_USER, kKey, u"x", &rc), CString());
    EXPECT_EQ(rc, ERROR_FILE_NOT_FOUND) << "the user part is separate";

    // A non-null starting value shows that a failed open resets the output handle to null.
    key = reinterpret_cast<HKEY>(0x1234);
    EXPECT_EQ(RegOpenKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Nope", &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
    // A path that is only an ancestor of a stored key opens too, and holds no values of its own.
    ASSERT_EQ(RegOpenKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE", &key), ERROR_SUCCESS) << "a parent of a stored key exists";
    EXPECT_EQ(Names(key), std::vector<CString>{});
    RegCloseKey(key);

    ASSERT_EQ(RegOpenKeyW(HKEY_LOCAL_MACHINE, kKey, &key), ERROR_SUCCESS);
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    CString name;
    std::vector<BYTE> data;
    // Once closed, the handle is rejected by every call, including a second close.
    EXPECT_EQ(RegEnumValueW(key, 0, name, nullptr, data), ERROR_INVALID_HANDLE) << "closed handle";
    EXPECT_EQ(RegQueryValueExW(key, u"x", nullptr, data), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    // A null root handle is rejected.
    EXPECT_EQ(RegOpenKeyW(nullptr, kKey, &key), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, ReadOnlyHandleCannotWrite) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, kKey, &key), ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key), ERROR_SUCCESS);
    const auto data = RegStringData(u"x");
    // A handle opened with KEY_READ cannot set values.
    EXPECT_EQ(RegSetValueExW(key, u"v", REG_SZ, data.data(), static_cast<DWORD>(data.size())), ERROR_ACCESS_DENIED);
    RegCloseKey(key);
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_WRITE, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(key, u"v", REG_SZ, data.data(), static_cast<DWORD>(data.size())), ERROR_SUCCESS);
    RegCloseKey(key);
}

// A machine file that someone else could have written must not be believed, nor written.
TEST_F(RegistryTest, UntrustedMachineFileIsIgnored) {
    const std::string content = "[SOFTWARE\\Varro\\Mk.T]\nInternal Mode=sz:granted\n";
    struct Case { const char* what; mode_t fileMode; mode_t folderMode; bool trusted; };
    // Writable by group or others, on the file or its folder, means the file is not believed. A
    // world-writable folder with the sticky bit set still counts as owner-controlled.
    const Case cases[] = {
        {"owner-only file", 0644, 0700, true},      {"group-writable file", 0664, 0700, false},
        {"world-writable file", 0646, 0700, false}, {"group-writable folder", 0644, 0770, false},
        {"sticky world-writable folder", 0644, 01777, true},
    };
    for (const Case& c : cases) {
        TempFolder::Write(m_machine, content);
        ASSERT_EQ(chmod(m_machine.c_str(), c.fileMode), 0);
        // The folder's mode is changed too, since another user could replace the file through a
        // writable folder.
        ASSERT_EQ(chmod(m_dir.path().c_str(), c.folderMode), 0);
        EXPECT_EQ(IsMachineRegistryTrusted(), c.trusted) << c.what;
        EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, kKey, u"Internal Mode"), c.trusted ? CString(u"granted") : CString())
            << c.what;
        HKEY key = nullptr;
        // When the file is not believed, creating a key there is refused and the file keeps its
        // exact text.
        EXPECT_EQ(RegCreateKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\New", &key), c.trusted ? ERROR_SUCCESS : ERROR_ACCESS_DENIED)
            << c.what;
        RegCloseKey(key);
        if (!c.trusted) {
            EXPECT_EQ(TempFolder::Read(m_machine), content) << c.what;
        }
        // The machine value must never be taken from the user file, whatever the machine file's
        // state.
        EXPECT_EQ(Read(HKEY_CURRENT_USER, kKey, u"Internal Mode"), CString()) << "never taken from the user part";
    }
    // The folder is made owner-only again, so that in the root case only the file's owner is in
    // question.
    ASSERT_EQ(chmod(m_dir.path().c_str(), 0700), 0);
    if (geteuid() == 0) {  // only root can hand the file to another user
        TempFolder::Write(m_machine, content);
        ASSERT_EQ(chmod(m_machine.c_str(), 0644), 0);
        // The file is handed to another user and group ID while its mode stays owner-only
        // writable.
        ASSERT_EQ(chown(m_machine.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(IsMachineRegistryTrusted()) << "file of another user";
        EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, kKey, u"Internal Mode"), CString());
    }
}

TEST_F(RegistryTest, HandWrittenFileKeepsCommentsAndUnknownLines) {
    TempFolder::Write(m_user,
                      "# set up by the installer\r\n"
                      "[Software\\Varro\\Mk.T]\r\n"
                      "Dealer%20Name=sz:Caf%C3%A9 %3D%25\r\n"
                      "Broken line without a type\r\n"
                      "dealer name=sz:duplicate, ignored\r\n"
                      "[software\\varro\\mk.t]\r\n"
                      "Count=dword:2A\r\n");
    // Names and values are percent-decoded: %20 is a space, %C3%A9 is the UTF-8 form of é, %3D is
    // '=' and %25 is '%'.
    EXPECT_EQ(Read(HKEY_CURRENT_USER, kKey, u"DEALER NAME"), CString(u"Caf\u00e9 =%"));
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyW(HKEY_CURRENT_USER, kKey, &key), ERROR_SUCCESS);
    // The header repeated in a different case continues the first key. The second "dealer name"
    // line is ignored on reading, and a line without a type is no value.
    EXPECT_EQ(Names(key), (std::vector<CString>{u"Dealer Name", u"Count"})) << "a repeated key continues the first";
    SetString(key, u"Added", u"1");
    RegCloseKey(key);
    const std::string text = TempFolder::Read(m_user);
    // After the write, unknown and duplicate lines survive as written and CRLF becomes LF. The
    // DWORD is rewritten as eight lower-case hex digits, and the new value follows the last value
    // of its key.
    for (const char* kept : {"# set up by the installer\n", "Broken line without a type\n", "dealer name=sz:duplicate, ignored\n",
                             "Count=dword:0000002a\nAdded=sz:1\n"})
        EXPECT_NE(text.find(kept), std::string::npos) << kept << " in\n" << text;
    struct stat st {};
    ASSERT_EQ(stat(m_user.c_str(), &st), 0);
    // The mask 022 selects the group and world write bits, which must stay clear after a write.
    EXPECT_EQ(st.st_mode & 022, 0u) << "never group/world-writable";
}

TEST_F(RegistryTest, FileLocations) {
    // Paths set through SetRegistryFiles take precedence.
    EXPECT_EQ(GetRegistryFile(HKEY_LOCAL_MACHINE), CString(m_machine));
    SetRegistryFiles(CString(), CString());
    // With the override cleared, the environment variables decide each location.
    setenv("KVTLL_MACHINE_REGISTRY", "/somewhere/machine", 1);
    setenv("KVTLL_USER_REGISTRY", "/somewhere/user", 1);
    EXPECT_EQ(GetRegistryFile(HKEY_LOCAL_MACHINE), CString(u"/somewhere/machine"));
    EXPECT_EQ(GetRegistryFile(HKEY_CURRENT_USER), CString(u"/somewhere/user"));
    unsetenv("KVTLL_MACHINE_REGISTRY");
    unsetenv("KVTLL_USER_REGISTRY");
    // With neither an override nor a variable, the fixed default location is used.
    EXPECT_EQ(GetRegistryFile(HKEY_LOCAL_MACHINE), CString(u"/etc/kvtll/machine-settings"));
}

}  // namespace
