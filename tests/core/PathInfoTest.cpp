/*
 * Checks CPathInfo, the singleton that turns the installation's base folder, a device name, a
 * model file name and a category into every configuration, log, image and model path. Fixed paths
 * exist from construction; model paths stay empty until Initialize, which may be called again to
 * switch device. Names passed to Initialize and GetOperationFilePath must leave the resulting
 * paths inside their folders. GetPath, CheckFoldersAndFiles and the static existence tests run
 * against files each test creates, and CheckFoldersAndFiles reports failure through the
 * CLogicalManager error code.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "support/TempInstallation.h"
#include "core/LogicalManager.h"
#include "core/PathInfo.h"

namespace {

class PathInfoTest : public ::testing::Test {
protected:
    // Expected absolute path under the temporary installation's base, joined with one slash.
    CString Under(const std::string& relative) const { return CString(m_install.BaseText() + "/" + relative); }
    static CPathInfo& Paths() { return *CPathInfo::GetInstance(); }

    // True when the lexically normalised path stays inside folder.
    static bool StaysUnder(const CString& path, const CString& folder) {
        // Both sides are normalised so ".." steps in either are resolved first, e.g.
        // "<conf>/a/../../b" becomes "<base>/b", whose path relative to "<conf>" starts with "..".
        const auto normal = std::filesystem::path(path.ToUtf8()).lexically_normal();
        const auto base = std::filesystem::path(folder.ToUtf8()).lexically_normal();
        const auto rel = normal.lexically_relative(base);
        // An empty result means no relative path exists, as between a relative path and an
        // absolute folder; a path equal to the folder gives "." and counts as inside.
        return !rel.empty() && *rel.begin() != "..";
    }

    TempInstallation m_install;
};

TEST_F(PathInfoTest, FixedPathsLieUnderTheExecutablesFolder) {
    // The base folder has no trailing slash, while the configuration and Others folders carry one.
    EXPECT_EQ(Paths().GetBaseFolder(), CString(m_install.BaseText()));
    EXPECT_EQ(Paths().GetProductListFile(), Under("ProductList.xml"));
    EXPECT_EQ(Paths().GetEnvironmentalSettingsFile(), Under("EnvironmentalSettings.ini"));
    EXPECT_EQ(Paths().GetConfigurationFolder(), Under("CONF/"));
    EXPECT_EQ(Paths().GetOthersFolder(), Under("CONF/Others/"));
    // Model-dependent paths wait for Initialize.
    EXPECT_TRUE(Paths().GetModelFile().IsEmpty());
    EXPECT_TRUE(Paths().GetDTCLogFolder().IsEmpty());
}

TEST_F(PathInfoTest, InitializeSetsEveryModelPath) {
    // Category "7" picks Images/7.png; every other path depends only on the device and model file
    // names.
    Paths().Initialize(u"QR310", u"Model.xml", u"7");
    const CPathInfo& p = Paths();
    struct Case {
        const CString& actual;
        const char* relative;
    };
    const Case cases[] = {
        {p.GetDeviceImage(), "Images/7.png"},
        {p.GetAllDTCHistoryLogFolder(), "CONF/QR310/Log/All DTC History"},
        {p.GetDataListLogFolder(), "CONF/QR310/Log/Data List"},
        {p.GetDTCLogFolder(), "CONF/QR310/Log/DTC"},
        {p.GetFunctionTestLogFolder(), "CONF/QR310/Log/Function Test"},
        {p.GetEQVSettingLogFolder(), "CONF/QR310/Log/eQV Setting"},
        {p.GetInitialSettingLogFolder(), "CONF/QR310/Log/Initial Setting"},
        {p.GetOnboardSnapshotLogFolder(), "CONF/QR310/Log/Onboard Snapshot"},
        {p.GetDeviceConfigurationLogFolder(), "CONF/QR310/Log/Device Configuration"},
        {p.GetMaintenanceNotificationLogFolder(), "CONF/QR310/Log/Maintenance Notification Setting"},
        {p.GetModelFile(), "CONF/QR310/Operation/Model.xml"},
        {p.GetOperationLogFolder(), "CONF/QR310/Operation Log"},
        {p.GetSimpleDiagnosisLogFolder(), "CONF/QR310/Log/Simple Diagnosis"},
        {p.GetModelFolder(), "CONF/QR310"},
        {p.GetEQVFolder(), "CONF/QR310/Rewrite/eQV"},
        {p.GetSettingFolder(), "CONF/QR310/Setting"},
        {p.GetProfileFile(), "CONF/QR310/Setting/Profile.xml"},
        {p.GetDRProfileFile(), "CONF/QR310/Setting/DRProfile.xml"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.actual, Under(c.relative)) << c.relative;

    // A copy must carry both the fixed paths and those set by Initialize.
    const CPathInfo copy(p);
    EXPECT_EQ(copy.GetModelFile(), p.GetModelFile());
    EXPECT_EQ(copy.GetProductListFile(), p.GetProductListFile());
    EXPECT_EQ(copy.GetDRProfileFile(), p.GetDRProfileFile());
}

TEST_F(PathInfoTest, OnlyKnownCategoriesHaveTheirOwnImage) {
    struct Case {
        const char16_t* category;
        const char* image;
    };
    // Among these, only the exact strings "1", "2", "3" and "7" have their own image; "6", a
    // leading zero, a trailing space, a path step and the empty string all give Other.png.
    const Case cases[] = {
        {u"7", "Images/7.png"}, {u"3", "Images/3.png"},   {u"1", "Images/1.png"},
        {u"2", "Images/2.png"}, {u"6", "Images/Other.png"}, {u"07", "Images/Other.png"},
        {u"", "Images/Other.png"}, {u"7 ", "Images/Other.png"}, {u"../7", "Images/Other.png"},
    };
    for (const auto& c : cases) {
        Paths().Initialize(u"QR310", u"Model.xml", c.category);
        EXPECT_EQ(Paths().GetDeviceImage(), Under(c.image)) << CString(c.category).ToUtf8();
    }
}

TEST_F(PathInfoTest, GetPathHandsOutTheReportFoldersAndIgnoresOtherTypes) {
    Paths().Initialize(u"QR310", u"Model.xml", u"1");
    struct Case {
        int type;
        const char* relative;  // null: the output stays as it was
    };
    // GetPath writes only for the report folder types; 0, 9 and -1 leave the caller's "unchanged"
    // text in place.
    const Case cases[] = {
        {0, nullptr},
        {CPathInfo::PATH_DTC, "CONF/QR310/Log/DTC"},
        {CPathInfo::PATH_ALL_DTC_HISTORY, "CONF/QR310/Log/All DTC History"},
        {CPathInfo::PATH_DATA_LIST, "CONF/QR310/Log/Data List"},
        {CPathInfo::PATH_SIMPLE_DIAGNOSIS, "CONF/QR310/Log/Simple Diagnosis"},
        {CPathInfo::PATH_INITIAL_SETTING, "CONF/QR310/Log/Initial Setting"},
        {CPathInfo::PATH_ONBOARD_SNAPSHOT, "CONF/QR310/Log/Onboard Snapshot"},
        {CPathInfo::PATH_DEVICE_CONFIGURATION, "CONF/QR310/Log/Device Configuration"},
        {CPathInfo::PATH_MAINTENANCE_NOTIFICATION, "CONF/QR310/Log/Maintenance Notification Setting"},
        {9, nullptr},
        {-1, nullptr},
    };
    for (const auto& c : cases) {
        CString path(u"unchanged");
        Paths().GetPath(static_cast<CPathInfo::PATH_TYPE>(c.type), path);
        EXPECT_EQ(path, c.relative ? Under(c.relative) : CString(u"unchanged")) << c.type;
    }
}

TEST_F(PathInfoTest, CheckFoldersAndFilesReportsWhatIsMissing) {
    struct Case {
        const char* makeFolder;  // created before the check (null: none)
        const char* makeFile;
        int result;
        int errorCode;
    };
    // Files persist between cases: the second adds QR310's Operation folder without the model file
    // (error 5), and the third adds Model.xml so the check returns 1.
    const Case cases[] = {
        // The model file exists, but in another product's folder: still "no folder".
        {nullptr, "CONF/PZ400/Operation/Model.xml", 0, 4},
        {"CONF/QR310/Operation", nullptr, 0, 5},
        {nullptr, "CONF/QR310/Operation/Model.xml", 1, 0},
    };
    for (const auto& c : cases) {
        if (c.makeFolder) m_install.MakeFolder(c.makeFolder);
        if (c.makeFile) m_install.WriteFile(c.makeFile, "<Model/>");
        // Presetting -7 shows that a passing check writes error code 0 instead of leaving the old
        // value.
        CLogicalManager::GetInstance()->SetErrorCode(-7);
        Paths().Initialize(u"QR310", u"Model.xml", u"1");
        EXPECT_EQ(Paths().CheckFoldersAndFiles(), c.result);
        EXPECT_EQ(CLogicalManager::GetInstance()->GetErrorCode(), c.errorCode);
    }
}

TEST_F(PathInfoTest, ExistenceTestsLeaveTheCurrentDirectoryAlone) {
    m_install.MakeFolder("CONF/QR310");
    m_install.WriteFile("ProductList.xml", "<List/>");
    const auto before = std::filesystem::current_path();
    struct Case {
        const char* relative;
        int folder;
        int file;
    };
    // A file column of -1 skips FileExists; ProductList.xml is a file, so FolderExists gives 0 for
    // it.
    const Case cases[] = {
        {"CONF/QR310", 1, -1},
        {"CONF/Missing", 0, 0},
        {"ProductList.xml", 0, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CPathInfo::FolderExists(Under(c.relative)), c.folder) << c.relative;
        if (c.file >= 0) {
            EXPECT_EQ(CPathInfo::FileExists(Under(c.relative)), c.file) << c.relative;
        }
        // Compared after each case so a change made by any single call is caught.
        EXPECT_EQ(std::filesystem::current_path(), before);
    }
    EXPECT_EQ(CPathInfo::FolderExists(nullptr), 0);
    EXPECT_EQ(CPathInfo::FileExists(nullptr), 0);
}

TEST_F(PathInfoTest, NamesFromOutsideNeverLeadOutOfTheirFolder) {
    const CString conf = Paths().GetConfigurationFolder();
    // Every device and file pair is tried, 20 in all, covering "..", both separators and absolute
    // paths in each position.
    const char16_t* const devices[] = {u"../../etc", u"..", u"a/../../b", u"..\\..\\x", u"/abs"};
    const char16_t* const files[] = {u"../../passwd", u"..", u"x/../../y.xml", u"/etc/passwd"};
    for (const char16_t* device : devices) {
        for (const char16_t* file : files) {
            Paths().Initialize(device, file, u"1");
            // Built from the model folder so the model file is checked against the Operation
            // folder of the adjusted device name, not the raw one.
            const CString operation = CString(Paths().GetModelFolder()) + u"/Operation";
            EXPECT_TRUE(StaysUnder(Paths().GetModelFolder(), conf)) << Paths().GetModelFolder().ToUtf8();
            EXPECT_TRUE(StaysUnder(Paths().GetModelFile(), operation)) << Paths().GetModelFile().ToUtf8();
            EXPECT_TRUE(StaysUnder(Paths().GetDTCLogFolder(), Paths().GetModelFolder()));
            // GetOperationFilePath takes the raw names directly and must keep the same
            // confinement.
            EXPECT_TRUE(StaysUnder(Paths().GetOperationFilePath(device, file), operation));
        }
    }
}

TEST_F(PathInfoTest, OperationFilesAreJoinedFromTheirPieces) {
    EXPECT_EQ(Paths().GetOperationFilePath(u"LF400", u"LF400.xml"), Under("CONF/LF400/Operation/LF400.xml"));
    // A placeholder in a name is just text.
    EXPECT_EQ(Paths().GetOperationFilePath(u"%s%n", u"%d.xml"), Under("CONF/%s%n/Operation/%d.xml"));
}

TEST_F(PathInfoTest, TheInstanceIsMadeOnceAndForgottenWhenDestroyed) {
    CPathInfo* first = CPathInfo::GetInstance();
    EXPECT_EQ(CPathInfo::GetInstance(), first);
    first->Initialize(u"QR310", u"Model.xml", u"1");
    // DestroyInstance deletes the instance and forgets it, so the next GetInstance builds one with
    // no model paths.
    CPathInfo::DestroyInstance();
    CPathInfo::DestroyInstance();  // nothing left to delete: harmless
    // A fresh instance, not the deleted one's state.
    EXPECT_TRUE(CPathInfo::GetInstance()->GetModelFile().IsEmpty());
}

}  // namespace
