/*
 * Exercises the CLogicalManager singleton through gtest fixtures: its starting state, deletion and
 * the device manager it owns, one-shot and bounded host values, connection callbacks, report file
 * names, product discovery under CONF, and the internal mode decided from a scrambled registry
 * code. The fixtures build on a TempInstallation whose base folder is the root of every expected
 * path, so each test writes only the files it needs there. Tests that depend on settings read at
 * construction delete the manager first so GetInstance builds a new one. ReportFilenameTest pins
 * the clock and host profile in SetUp and clears both in TearDown.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/Registry.h"
#include "support/TempInstallation.h"
#include "comm/DeviceManager.h"
#include "core/LogicalManager.h"
#include "platform/HostProfile.h"
#include "platform/Time.h"

namespace {

class LogicalManagerTest : public ::testing::Test {
protected:
    // Returns the process-wide instance, creating it on first use; tests that need a fresh manager
    // delete GetExistingInstance before calling this.
    static CLogicalManager& Manager() { return *CLogicalManager::GetInstance(); }
    // Builds the absolute path the code under test is expected to produce, e.g. "CONF/QR310"
    // becomes "<base>/CONF/QR310" with a single slash between.
    CString Under(const std::string& relative) const { return CString(m_install.BaseText() + "/" + relative); }

    // Temporary installation folder; its base is the folder every expected path in these tests is
    // built under.
    TempInstallation m_install;
};

TEST_F(LogicalManagerTest, StartsWithTheDocumentedState) {
    CLogicalManager& m = Manager();
    // Mode 1 is the standard level that InternalModeTest expects whenever no valid code is found;
    // 0 and 2 are the two levels a code can select.
    EXPECT_EQ(m.GetInternalMode(), 1);
    EXPECT_EQ(m.GetTargetProtocol(), 0);
    EXPECT_EQ(m.GetErrorCode(), 0);
    EXPECT_EQ(m.GetCommunicationBusy(), 0);
    EXPECT_EQ(m.GetDTCCount(), 0);
    EXPECT_EQ(m.GetHasEQVFolder(), 0);
    EXPECT_EQ(m.GetCategoryCode(), 0u);
    EXPECT_EQ(m.IsConnectedToDevice(), 0);
    EXPECT_EQ(m.GetDeviceChanged(), 0);
    // CAN timing values until a product list says otherwise.
    EXPECT_EQ(m.GetResponseTimeout(), 1000);
    EXPECT_EQ(m.GetRequestTimeout(), 95);
    EXPECT_EQ(m.GetReadTimeout(), 100);
    EXPECT_EQ(m.GetDeviceIdentificationTimeout(), 400);
    EXPECT_EQ(m.GetRetryCount(), 3);
}

TEST_F(LogicalManagerTest, DeletingTheInstanceLeavesNoDanglingPointer) {
    CLogicalManager* first = CLogicalManager::GetInstance();
    EXPECT_EQ(CLogicalManager::GetInstance(), first);
    // Error code 9 marks this instance, so reading 0 afterwards proves the next GetInstance built
    // a new manager rather than reusing the old one.
    first->SetErrorCode(9);
    // Deleting through the public pointer must also clear the stored instance pointer, otherwise
    // GetExistingInstance below would hand back freed memory.
    delete first;
    EXPECT_EQ(CLogicalManager::GetExistingInstance(), nullptr);
    // The path singleton went with it; a new manager starts afresh.
    EXPECT_EQ(CLogicalManager::GetInstance()->GetErrorCode(), 0);
}

TEST_F(LogicalManagerTest, ShutdownDeletesTheDeviceManagerButNeverCreatesOne) {
    // A device manager made at shutdown would have started a fresh debug log.
    const auto debugLog = m_install.Base() / "DeviceDebug.log";
    // First pass: the manager is deleted without a device manager ever having been requested, so
    // none may exist afterwards and no debug log may appear.
    Manager();
    delete CLogicalManager::GetExistingInstance();
    EXPECT_EQ(CDeviceManager::GetExistingInstance(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(debugLog));

    // Second pass: a device manager exists, and has written its debug log, and deleting the
    // logical manager must delete it too.
    Manager();
    CDeviceManager::GetInstance();
    delete CLogicalManager::GetExistingInstance();
    EXPECT_EQ(CDeviceManager::GetExistingInstance(), nullptr);
    EXPECT_TRUE(std::filesystem::exists(debugLog));
}

TEST_F(LogicalManagerTest, DeviceChangedIsReportedOnce) {
    Manager().SetDeviceChanged(1);
    EXPECT_EQ(Manager().GetDeviceChanged(), 1);
    // The getter clears the flag as it reports it, so a second read without a new SetDeviceChanged
    // returns 0.
    EXPECT_EQ(Manager().GetDeviceChanged(), 0);
}

TEST_F(LogicalManagerTest, HostTextsOneToSevenAreKeptOthersIgnored) {
    // Runs from 0 to one past HOST_TEXT_COUNT so both out-of-range neighbours, index 0 and
    // HOST_TEXT_COUNT + 1, are written as well.
    for (int i = 0; i <= CLogicalManager::HOST_TEXT_COUNT + 1; ++i) {
        CString text;
        text.Format(u"text %d", i);
        Manager().SetHostText(i, text);
    }
    for (int i = 0; i <= CLogicalManager::HOST_TEXT_COUNT + 1; ++i) {
        CString expected;
        // Indexes outside 1..HOST_TEXT_COUNT expect an empty CString: the setter dropped them and
        // the getter returns empty for them.
        if (i >= 1 && i <= CLogicalManager::HOST_TEXT_COUNT) expected.Format(u"text %d", i);
        EXPECT_EQ(Manager().GetHostText(i), expected) << i;
    }
}

// Collects the states delivered to the callback; Record has the plain function signature the
// manager accepts and recovers the collector from the context pointer.
struct ConnectionEvents {
    std::vector<int> states;
    static void Record(int nState, void* pContext) { static_cast<ConnectionEvents*>(pContext)->states.push_back(nState); }
};

TEST_F(LogicalManagerTest, ConnectionEventsReachTheHostsCallbackWithItsContext) {
    Manager().OnConnectEvent(1);  // no callback yet: nothing happens
    ConnectionEvents events;
    Manager().SetConnectionEventCallBack(&ConnectionEvents::Record, &events);
    Manager().OnConnectEvent(1);
    Manager().OnConnectEvent(0);
    // Clearing with a null callback stops delivery, so the last event is not recorded and the list
    // stays {1, 0}.
    Manager().SetConnectionEventCallBack(nullptr, nullptr);
    Manager().OnConnectEvent(1);
    EXPECT_EQ(events.states, (std::vector<int>{1, 0}));
}

class ReportFilenameTest : public LogicalManagerTest {
protected:
    // The fixed clock fields become the name's leading 090203_040506 (two-digit year, month, day,
    // then hour, minute, second), and the device info supplies category 3 and the name QR310 that
    // follow the kind and name.
    void SetUp() override {
        SYSTEMTIME t{};
        t.wYear = 2009;
        t.wMonth = 2;
        t.wDay = 3;
        t.wHour = 4;
        t.wMinute = 5;
        t.wSecond = 6;
        SetLocalTimeOverride(&t);
        SetHostProfile(&m_profile);
        CDeviceInfo info;
        info.SetCategoryCode(3);
        info.SetName(u"QR310");
        Manager().SetDeviceInfo(info);
        // Report folders come from CPathInfo, so it must be initialised for QR310 before any name
        // can be built.
        CPathInfo::GetInstance()->Initialize(u"QR310", u"Model.xml", u"3");
    }
    // Clears both overrides so later tests see the real clock and no host profile.
    void TearDown() override {
        SetLocalTimeOverride(nullptr);
        SetHostProfile(nullptr);
    }
    // Wraps the static out-parameter API so cases can compare return values directly.
    static CString Report(CPathInfo::PATH_TYPE type, const char16_t* kind, const char16_t* name) {
        CString file;
        CLogicalManager::GetReportFilename(type, kind, name, file);
        return file;
    }

    // In-memory host profile from which the manager reads the two frame numbers under InputInfo.
    CMemoryHostProfile m_profile;
};

TEST_F(ReportFilenameTest, CarriesTimeKindNameCategoryDeviceAndFrame) {
    struct Case {
        const char16_t* frame1;  // null: not stored
        const char16_t* frame2;
        CPathInfo::PATH_TYPE type;
        const char* expected;
    };
    // First case traced: DTC and Engine follow the time stamp, category 3 is written as two digits
    // "03", then the device name, then Frame Number1 and Frame Number2 back to back, each "NULL"
    // when not stored.
    const Case cases[] = {
        {nullptr, nullptr, CPathInfo::PATH_DTC, "CONF/QR310/Log/DTC/090203_040506_DTC_Engine_03_QR310_NULLNULL.jpg"},
        {u"AB12", nullptr, CPathInfo::PATH_DATA_LIST,
         "CONF/QR310/Log/Data List/090203_040506_DTC_Engine_03_QR310_AB12NULL.jpg"},
        {u"AB12", u"0034", CPathInfo::PATH_DTC, "CONF/QR310/Log/DTC/090203_040506_DTC_Engine_03_QR310_AB120034.jpg"},
    };
    for (const auto& c : cases) {
        // Values persist in the profile across iterations, so the cases are ordered to only add
        // frames: the second stores frame 1, the third stores both.
        if (c.frame1) m_profile.WriteProfileString(u"InputInfo", u"Frame Number1", c.frame1);
        if (c.frame2) m_profile.WriteProfileString(u"InputInfo", u"Frame Number2", c.frame2);
        EXPECT_EQ(Report(c.type, u"DTC", u"Engine"), Under(c.expected));
    }
}

// Without a folder a host would write the image into its current directory: no name.
TEST_F(ReportFilenameTest, NoFolderGivesNoName) {
    // Types 0 and 9 name no report folder, the same types GetPath ignores in PathInfoTest.
    EXPECT_EQ(Report(static_cast<CPathInfo::PATH_TYPE>(0), u"DTC", u"Engine"), CString());
    EXPECT_EQ(Report(static_cast<CPathInfo::PATH_TYPE>(9), u"DTC", u"Engine"), CString());
    CPathInfo::DestroyInstance();   // a fresh one, not yet initialised
    EXPECT_EQ(Report(CPathInfo::PATH_DTC, u"DTC", u"Engine"), CString());
}

TEST_F(ReportFilenameTest, FrameNumbersAndNamesCannotLeaveTheReportFolder) {
    // Every piece of the name here holds "..", "/" or "\\", and the device name becomes
    // "../QR310"; the folder must still be the one CPathInfo built for QR310 in SetUp.
    m_profile.WriteProfileString(u"InputInfo", u"Frame Number1", u"../../../../tmp/evil");
    m_profile.WriteProfileString(u"InputInfo", u"Frame Number2", u"..\\..\\x");
    CDeviceInfo info;
    info.SetName(u"../QR310");
    Manager().SetDeviceInfo(info);
    // The category reads "00" because this fresh CDeviceInfo has none set; "../QR310" becomes
    // ".._QR310", and the two frames ".._.._.._.._tmp_evil" and ".._.._x" are joined with no
    // separator.
    const CString file = Report(CPathInfo::PATH_DTC, u"../kind", u"a/b");
    const std::filesystem::path path(file.ToUtf8());
    EXPECT_EQ(path.parent_path(), std::filesystem::path(Under("CONF/QR310/Log/DTC").ToUtf8()));
    // Separators became '_'; the dots left inside a name cannot make it a path step.
    EXPECT_EQ(path.filename(), "090203_040506_.._kind_a_b_00_.._QR310_.._.._.._.._tmp_evil.._.._x.jpg");
}

TEST_F(LogicalManagerTest, InstalledProductsAreTheFoldersOtherThanOthers) {
    CStringArray none;
    Manager().ReadInstalledProducts(none);  // no CONF folder at all
    EXPECT_TRUE(none.IsEmpty());

    // Others is left out while OTHERS2, which merely starts with it in another case, is listed;
    // readme.txt is skipped because it is a file, not a folder.
    m_install.MakeFolder("CONF/Others");
    m_install.MakeFolder("CONF/OTHERS2");
    m_install.MakeFolder("CONF/QR310");
    m_install.WriteFile("CONF/readme.txt", "not a product");
    CStringArray products;
    Manager().ReadInstalledProducts(products);
    // Directory order is not defined, so the names are sorted before comparing.
    std::vector<CString> names(products.begin(), products.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<CString>{u"OTHERS2", u"QR310"}));
}

TEST_F(LogicalManagerTest, InitialUpdateNeedsBothAProductFolderAndACatalogue) {
    const std::string productList =
        "<ProductList><ProductInfo Name=\"QR310\" ModelXmlName=\"QR310.xml\" Protocol=\"3\"/>"
        "<CANTimeout RequestTimeout=\"50\" ResponseTimeout=\"900\" ReadTimeout=\"80\""
        " DeviceIdentificationTimeout=\"300\" RetryCount=\"2\"/></ProductList>";
    struct Case {
        bool folder;
        bool catalogue;
        int result;
    };
    // Only the last case has both a product folder besides Others and ProductList.xml;
    // InitialUpdate returns 1 there and 0 for every other combination.
    const Case cases[] = {{false, false, 0}, {false, true, 0}, {true, false, 0}, {true, true, 1}};
    for (const auto& c : cases) {
        // Each case rebuilds CONF and the catalogue from nothing and deletes the manager, so no
        // file or state left by the previous case affects the next InitialUpdate.
        std::filesystem::remove_all(m_install.Base() / "CONF");
        std::filesystem::remove(m_install.Base() / "ProductList.xml");
        m_install.MakeFolder("CONF/Others");
        if (c.folder) m_install.MakeFolder("CONF/QR310");
        if (c.catalogue) m_install.WriteFile("ProductList.xml", productList);
        delete CLogicalManager::GetExistingInstance();
        EXPECT_EQ(Manager().InitialUpdate(), c.result) << c.folder << c.catalogue;
    }
    // The catalogue's CAN timing values reached the manager.
    EXPECT_EQ(Manager().GetRequestTimeout(), 50);
    EXPECT_EQ(Manager().GetResponseTimeout(), 900);
    EXPECT_EQ(Manager().GetReadTimeout(), 80);
    EXPECT_EQ(Manager().GetDeviceIdentificationTimeout(), 300);
    EXPECT_EQ(Manager().GetRetryCount(), 2);
}

TEST_F(LogicalManagerTest, ProductCodesComeFromTheProductsOwnFile) {
    // The catalogue names QR310's file Engine.xml rather than QR310.xml, so the lookup must follow
    // ModelXmlName; the second entry carries two names separated by a comma.
    m_install.WriteFile("ProductList.xml",
                        "<ProductList><ProductInfo Name=\"QR310\" ModelXmlName=\"Engine.xml\"/>"
                        "<ProductInfo Name=\"PZ500,KT700\" ModelXmlName=\"Twin.xml\"/></ProductList>");
    m_install.WriteFile("CONF/QR310/Operation/Engine.xml",
                        "<Model><ProductInfo CategoryCode=\"3\" ModelCodeUpper=\"60\" ModelCodeLower=\"**\""
                        " TypeCodeUpper=\"1\" TypeCodeLower=\"0A\" Name=\"QR310\"/><General/></Model>");
    m_install.WriteFile("CONF/LF400/Operation/LF400.xml",
                        "<Model><ProductInfo CategoryCode=\"2\" ModelCodeUpper=\"40\"/></Model>");
    // Sold under two names, installed under the second.
    m_install.WriteFile("CONF/KT700/Operation/Twin.xml",
                        "<Model><ProductInfo CategoryCode=\"5\" ModelCodeUpper=\"70\" ModelCodeLower=\"7\""
                        " TypeCodeLower=\"B\"/></Model>");
    m_install.MakeFolder("CONF/Others");
    m_install.MakeFolder("CONF/Empty");
    Manager().InitialUpdate();

    struct Case {
        const char16_t* product;
        DWORD category, modelUpper, modelLower, typeLower;
    };
    // Codes are read as hex: "60" gives 0x60, "0A" 0x0A, "7" 0x07 and "B" 0x0B, while "**" gives
    // CDeviceInfo::ANY_CODE. LF400's file omits the lower codes and they come back 0, not 0x77.
    const Case cases[] = {
        {u"QR310", 3, 0x60, CDeviceInfo::ANY_CODE, 0x0A},   // file named by the catalogue
        {u"KT700", 5, 0x70, 0x07, 0x0B},                    // one of the catalogue's names
        {u"LF400", 2, 0x40, 0, 0},                          // not catalogued: <folder>.xml
        {u"Empty", 0x77, 0x77, 0x77, 0x77},                 // no file: the record stays as it was
        {u"../LF400", 0x77, 0x77, 0x77, 0x77},              // stays inside CONF
    };
    for (const auto& c : cases) {
        CDeviceInfo info;
        // Every field starts at 0x77 so a case that reads no file can be told apart from one whose
        // file wrote 0.
        for (auto set : {&CDeviceInfo::SetCategoryCode, &CDeviceInfo::SetModelCodeUpper,
                         &CDeviceInfo::SetModelCodeLower, &CDeviceInfo::SetTypeCodeLower})
            (info.*set)(0x77);
        CString product(c.product);
        Manager().ReadProductCodeInfo(product, info);
        EXPECT_EQ(info.GetCategoryCode(), c.category) << product.ToUtf8();
        EXPECT_EQ(info.GetModelCodeUpper(), c.modelUpper) << product.ToUtf8();
        EXPECT_EQ(info.GetModelCodeLower(), c.modelLower) << product.ToUtf8();
        EXPECT_EQ(info.GetTypeCodeLower(), c.typeLower) << product.ToUtf8();
    }

    Manager().UpdateProductList();
    const auto& installed = Manager().GetInstalledProductInfo();
    // Others is excluded, leaving four folders; Empty has no model file and so is the one record
    // whose ModelCodeUpper stays 0.
    ASSERT_EQ(installed.GetSize(), 4);  // QR310, KT700, LF400, Empty
    int withCodes = 0;
    for (const CDeviceInfo* info : installed) withCodes += info->GetModelCodeUpper() != 0 ? 1 : 0;
    EXPECT_EQ(withCodes, 3);
    // A second update replaces the list rather than adding to it.
    Manager().UpdateProductList();
    EXPECT_EQ(Manager().GetInstalledProductInfo().GetSize(), 4);
}

// Internal mode: the rule comes from the installation's settings, the scrambled code from
// the machine settings store only.
class InternalModeTest : public LogicalManagerTest {
protected:
    // The rule: scramble key 0x5A, code positions 1 and 4, and the two codes that select levels 0
    // and 2.
    void SetUp() override {
        m_install.WriteFile("EnvironmentalSettings.ini",
                            "[InternalMode]\nScrambleKey=5A\nCodePositions=1,4\nLevel0Code=K7\nLevel2Code=Q3\n");
    }
    // Scrambling is an XOR with the rule's key, so the same call both scrambles the code written
    // here and unscrambles it when the manager reads it.
    static CString Scramble(const CString& code) { return CLogicalManager::DecryptText(code, 0x5A); }
    // The mode is decided when the manager is built, so the current one is deleted first to make a
    // new registry value or rule file count.
    static int ModeOfNewManager() {
        delete CLogicalManager::GetExistingInstance();
        return Manager().GetInternalMode();
    }
    // Stores the scrambled code under the product key of the given root, as the value "Internal
    // Mode".
    void StoreCode(HKEY root, const char16_t* code) {
        TempInstallation::SetRegText(root, CLogicalManager::PRODUCT_REG_KEY, u"Internal Mode", Scramble(code));
    }
};

TEST_F(InternalModeTest, TheMachineStoreSelectsTheLevel) {
    struct Case {
        const char16_t* code;
        int mode;
    };
    // Read at 0-based positions 1 and 4, AK9X7 yields K7 (Level0Code, mode 0) and AQ9X3 yields Q3
    // (Level2Code, mode 2); AK9X3 yields K3, which matches neither, and the two codes shorter than
    // five characters have no position 4, so all three give mode 1.
    const Case cases[] = {{u"AK9X7", 0}, {u"AQ9X3", 2}, {u"AK9X3", 1}, {u"AK", 1}, {u"", 1}};
    for (const auto& c : cases) {
        StoreCode(HKEY_LOCAL_MACHINE, c.code);
        EXPECT_EQ(ModeOfNewManager(), c.mode) << CString(c.code).ToUtf8();
    }
}

TEST_F(InternalModeTest, AUserCannotGrantALevel) {
    // A code that selects level 0 from the machine store is ignored when it sits in the user's
    // store.
    StoreCode(HKEY_CURRENT_USER, u"AK9X7");
    EXPECT_EQ(ModeOfNewManager(), 1);

    // Nor through a machine store that others could have written.
    StoreCode(HKEY_LOCAL_MACHINE, u"AQ9X3");
    EXPECT_EQ(ModeOfNewManager(), 2);
    const std::string machine = GetRegistryFile(HKEY_LOCAL_MACHINE).ToUtf8();
    // Making the machine store's file writable by everyone (0666) turns the same level 2 code into
    // mode 1.
    ASSERT_EQ(::chmod(machine.c_str(), 0666), 0);
    EXPECT_EQ(ModeOfNewManager(), 1);
}

// The rule decides what a machine code means, so a rule someone other than the machine
// store's owner could have written (an installation folder of their own, chosen through
// KVTLL_HOME) is not believed: the code gives the standard mode.
TEST_F(InternalModeTest, ARuleOthersCouldWriteGrantsNothing) {
    StoreCode(HKEY_LOCAL_MACHINE, u"AK9X7");   // level 0 by the installed rule
    // The replacement rule swaps the two codes, so K7 now selects level 2; the assert below shows
    // this rule is believed while its permissions are as written.
    m_install.WriteFile("EnvironmentalSettings.ini",
                        "[InternalMode]\nScrambleKey=5A\nCodePositions=1,4\nLevel0Code=Q3\nLevel2Code=K7\n");
    const std::string ini = (m_install.Base() / "EnvironmentalSettings.ini").string();
    const std::string folder = m_install.BaseText();
    ASSERT_EQ(ModeOfNewManager(), 2) << "a rule the store's owner wrote is believed";

    struct Case {
        const char* what;
        const std::string* path;
        mode_t mode;
        bool otherOwner;   // owned by a user other than root and the store's owner
    };
    const Case cases[] = {
        {"rule writable by others", &ini, 0666, false},
        {"folder writable by others", &folder, 0777, false},
        {"rule owned by another user", &ini, 0644, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only root can hand a file to another user.
        if (c.otherOwner && ::geteuid() != 0) continue;
        // Each case records the original mode and owner and restores them afterwards, so the next
        // case starts again from a rule that is believed.
        struct stat before {};
        ASSERT_EQ(::stat(c.path->c_str(), &before), 0);
        ASSERT_EQ(::chmod(c.path->c_str(), c.mode), 0);
        if (c.otherOwner) {
            ASSERT_EQ(::chown(c.path->c_str(), 65534, 65534), 0);
        }
        EXPECT_EQ(ModeOfNewManager(), 1);
        // Only the permission and special bits go back to chmod; st_mode also carries the file
        // type.
        ASSERT_EQ(::chmod(c.path->c_str(), before.st_mode & 07777), 0);
        if (c.otherOwner) {
            ASSERT_EQ(::chown(c.path->c_str(), before.st_uid, before.st_gid), 0);
        }
    }
}

TEST_F(InternalModeTest, WithoutTheInstallationsRuleEveryCodeIsStandard) {
    StoreCode(HKEY_LOCAL_MACHINE, u"AK9X7");
    // The stored code selects level 0 under SetUp's rule; with the rule file gone the same code
    // must give mode 1.
    std::filesystem::remove(m_install.Base() / "EnvironmentalSettings.ini");
    EXPECT_EQ(ModeOfNewManager(), 1);
}

TEST(InternalModeScrambling, XorsEveryCharacterAndIsItsOwnInverse) {
    // A character outside ASCII is included so the check covers more than plain ASCII text.
    const CString code(u"AK9X7\u00e9");
    const CString scrambled = CLogicalManager::DecryptText(code, 0x5A);
    ASSERT_EQ(scrambled.GetLength(), code.GetLength());
    for (int i = 0; i < code.GetLength(); ++i) EXPECT_EQ(scrambled[i], code[i] ^ 0x5A);
    // Scrambling twice with the same key returns the original, which is why DecryptText also
    // serves to scramble in InternalModeTest.
    EXPECT_EQ(CLogicalManager::DecryptText(scrambled, 0x5A), code);
}

}  // namespace
