/*
 * Tests the file-system helpers: the install folder and its overrides, folder creation and
 * listing, and the language ID taken from locale settings. It also covers finding the desktop
 * folder, joining paths, and making a name that stays one path component. Tests that change
 * environment variables use ScopedEnv within a block, then check the value that applies once the
 * block ends.
 */
#include "platform/FileSystem.h"

#include "support/ScopedEnv.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Converts a std::filesystem path to the library's string type through its narrow form.
CString Str(const fs::path& p) { return CString(p.string()); }

TEST(ModuleFolderTest, ExecutableFolderUnlessOverridden) {
    ScopedEnv noHome("KVTLL_HOME", nullptr);
    // The expected default is the folder of the running executable, with links resolved.
    const fs::path exeFolder = fs::canonical("/proc/self/exe").parent_path();
    EXPECT_EQ(GetModuleFolder(), Str(exeFolder));
    {
        ScopedEnv home("KVTLL_HOME", "/opt/kvt/");
        // A trailing slash in KVTLL_HOME is dropped.
        EXPECT_EQ(GetModuleFolder(), CString(u"/opt/kvt"));
        // Repeated trailing slashes are dropped as well.
        SetModuleFolder(u"/srv/install//");
        EXPECT_EQ(GetModuleFolder(), CString(u"/srv/install")) << "the call wins over the environment";
        // An empty folder clears the call's override, so the environment variable applies again.
        SetModuleFolder(CString());
        EXPECT_EQ(GetModuleFolder(), CString(u"/opt/kvt"));
    }
    // Outside the block KVTLL_HOME is unset, so the executable's folder applies again.
    EXPECT_EQ(GetModuleFolder(), Str(exeFolder));
}

TEST(FolderTest, TestsCreationAndListingLeaveTheCurrentDirectory) {
    TempFolder dir;
    const fs::path cwd = fs::current_path();
    const fs::path root = dir.path();
    // None of the three levels exists yet; CreateFolder has to make every missing parent.
    const CString nested = Str(root / "CONF" / "Device" / "Log");
    EXPECT_FALSE(FolderExists(nested));
    EXPECT_TRUE(CreateFolder(nested));
    EXPECT_TRUE(CreateFolder(nested)) << "an existing folder is fine";
    TempFolder::Write((root / "CONF" / "ProductList.xml").string(), "<x/>");
    // A link to a folder, used below to see how listings report links.
    fs::create_directory_symlink(root / "CONF" / "Device", root / "CONF" / "Alias");

    struct Case { CString path; bool folder, file; };
    // An empty path counts as neither a folder nor a file.
    const Case cases[] = {
        {nested, true, false}, {Str(root / "CONF" / "ProductList.xml"), false, true},
        {Str(root / "missing"), false, false}, {CString(), false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FolderExists(c.path), c.folder) << c.path.ToUtf8();
        EXPECT_EQ(FileExists(c.path), c.file) << c.path.ToUtf8();
    }
    // A regular file where a folder should be makes creation fail.
    EXPECT_FALSE(CreateFolder(Str(root / "CONF" / "ProductList.xml" / "sub"))) << "a file is in the way";

    auto entries = ListDirectory(Str(root / "CONF"));
    // ListDirectory promises no order, so entries are sorted by name before comparing.
    std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    // Three entries means "." and ".." are not listed.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, CString(u"Alias"));
    EXPECT_TRUE(entries[0].isFolder) << "a link to a folder lists as a folder";
    EXPECT_EQ(entries[1].name, CString(u"Device"));
    EXPECT_TRUE(entries[1].isFolder);
    EXPECT_EQ(entries[2].name, CString(u"ProductList.xml"));
    EXPECT_FALSE(entries[2].isFolder);
    EXPECT_TRUE(ListDirectory(Str(root / "missing")).empty());
    // Neither creating nor listing may change the process's current directory.
    EXPECT_EQ(fs::current_path(), cwd);
}

TEST(LanguageTest, LocaleNamesToLanguageIds) {
    struct Case { const char16_t* locale; WORD id; };
    // The codeset after '.' and the modifier after '@' are ignored. An unlisted territory falls
    // back to the language's main ID (fr_SN gives the same ID as fr_FR), and a bare "de" works. An
    // unknown language gives 0x400. C, POSIX and an empty name give the same ID as en_US.
    const Case cases[] = {
        {u"en_US.UTF-8", 0x409}, {u"en_GB", 0x809},  {u"fr_FR.UTF-8", 0x40C}, {u"de_DE.UTF-8@euro", 0x407},
        {u"it_IT", 0x410},       {u"ja_JP.eucJP", 0x411}, {u"es_ES", 0x40A},  {u"fr_CA", 0xC0C},
        {u"en_CA", 0x1009},      {u"fr_SN", 0x40C},  {u"de", 0x407},          {u"xx_YY", 0x400},
        {u"C.UTF-8", 0x409},     {u"POSIX", 0x409},  {u"", 0x409},
    };
    for (const Case& c : cases) EXPECT_EQ(LangIDFromLocaleName(c.locale), c.id) << CString(c.locale).ToUtf8();
}

TEST(LanguageTest, EnvironmentPrecedenceAndOverride) {
    // LC_ALL is unset, so LC_MESSAGES decides ahead of LANG and the result is Japanese.
    ScopedEnv all("LC_ALL", nullptr), messages("LC_MESSAGES", "ja_JP.UTF-8"), lang("LANG", "de_DE.UTF-8");
    EXPECT_EQ(GetUserDefaultLangID(), 0x411);
    {
        // A set LC_ALL outranks both LC_MESSAGES and LANG.
        ScopedEnv allSet("LC_ALL", "it_IT.UTF-8");
        EXPECT_EQ(GetUserDefaultLangID(), 0x410);
    }
    {
        // An empty LC_MESSAGES counts as unset, so LANG decides.
        ScopedEnv noMessages("LC_MESSAGES", "");
        EXPECT_EQ(GetUserDefaultLangID(), 0x407);
    }
    // An explicit ID beats every environment variable; passing 0 removes it.
    SetUserLangID(0x809);
    EXPECT_EQ(GetUserDefaultLangID(), 0x809);
    SetUserLangID(0);
    EXPECT_EQ(GetUserDefaultLangID(), 0x411);
}

TEST(DesktopTest, XdgEntryThenDesktopThenNothing) {
    TempFolder home;
    ScopedEnv homeEnv("HOME", home.path().c_str());
    // Without XDG_CONFIG_HOME, the user-dirs file is looked for under HOME/.config.
    ScopedEnv config("XDG_CONFIG_HOME", nullptr);
    // Neither a Desktop folder nor a user-dirs file exists, so the result is empty rather than
    // HOME.
    EXPECT_EQ(GetDesktopFolder(), CString());
    fs::create_directory(home.path() / "Desktop");
    EXPECT_EQ(GetDesktopFolder(), Str(home.path() / "Desktop"));
    fs::create_directories(home.path() / ".config");
    fs::create_directory(home.path() / "Schreibtisch");
    // $HOME in the entry is expanded and the comment line is skipped; the named folder exists, so
    // it wins over ~/Desktop.
    TempFolder::Write(home.File(".config/user-dirs.dirs"), "# written by the desktop\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    EXPECT_EQ(GetDesktopFolder(), Str(home.path() / "Schreibtisch"));
    // An entry that resolves to the home folder itself is rejected, and ~/Desktop is used instead.
    TempFolder::Write(home.File(".config/user-dirs.dirs"), "XDG_DESKTOP_DIR=\"$HOME/\"\n");
    EXPECT_EQ(GetDesktopFolder(), Str(home.path() / "Desktop")) << "the home folder itself is no desktop";
}

TEST(PathTest, JoinPath) {
    struct Case { const char16_t *folder, *name, *joined; };
    // Exactly one slash separates the two parts, whether the folder ends in one or the name starts
    // with one. An empty folder leaves the name alone, and the root "/" gives no double slash.
    const Case cases[] = {
        {u"/opt/kvt", u"CONF", u"/opt/kvt/CONF"}, {u"/opt/kvt/", u"CONF", u"/opt/kvt/CONF"},
        {u"/opt/kvt", u"/CONF", u"/opt/kvt/CONF"}, {u"", u"CONF", u"CONF"}, {u"/", u"etc", u"/etc"},
    };
    for (const Case& c : cases) EXPECT_EQ(JoinPath(c.folder, c.name), CString(c.joined)) << CString(c.joined).ToUtf8();
}

TEST(PathTest, SafeFileNameComponentStaysOneComponent) {
    struct Case { const char16_t *name, *safe; };
    // Slashes, backslashes and newlines become '_', and a name made only of "." or ".." has each
    // dot replaced. Other runs of dots are kept, because they cannot step out of the folder.
    const Case cases[] = {
        {u"../x", u".._x"}, {u"a/b", u"a_b"}, {u"a\\b", u"a_b"}, {u"..", u"__"}, {u"", u""},
        {u".", u"_"},       {u"...", u"..."}, {u"QR310 v1.2", u"QR310 v1.2"}, {u"a\nb", u"a_b"},
        {u"\\..\\..\\etc", u"_.._.._etc"},
        // Dots inside a name are part of it: the model file of an unlisted locale.
        {u"Model..xml", u"Model..xml"}, {u"..hidden", u"..hidden"},
    };
    const CString folder(u"/opt/kvt/CONF");
    for (const Case& c : cases) {
        const CString safe = SafeFileNameComponent(c.name);
        EXPECT_EQ(safe, CString(c.safe)) << CString(c.name).ToUtf8();
        // lexically_normal folds any ".." that survived, so an escape would show up as a different
        // parent folder.
        const fs::path joined = fs::path(JoinPath(folder, safe).ToUtf8()).lexically_normal();
        // An empty result names no file, so it is not checked.
        if (!safe.IsEmpty()) {
            EXPECT_EQ(joined.parent_path(), fs::path(folder.ToUtf8())) << joined;
        }
    }
}

}  // namespace
