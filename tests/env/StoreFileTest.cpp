// Where the user history and the report profile are kept.
#include <filesystem>
#include <unistd.h>

#include <gtest/gtest.h>

#include "env/StoreFile.h"
#include "support/StoreFolders.h"

namespace {

// With a writable installation folder, reading and writing both use the file inside it.
TEST(StoreFile, WritableInstallationHoldsTheStore) {
    StoreFolders folders;
    const SStoreFile file = LocateStoreFile(u"UserHistory.xml");
    EXPECT_EQ(file.strReadPath, CString(folders.InInstallation("UserHistory.xml")));
    EXPECT_EQ(file.strWritePath, file.strReadPath);
}

// With the installation folder gone, writes go to the user folder, while reads still name the
// installation file because no user copy exists yet.
TEST(StoreFile, MissingInstallationFolderUsesTheUserFolder) {
    StoreFolders folders;
    std::filesystem::remove(folders.Installation());
    const SStoreFile file = LocateStoreFile(u"AdviceProfile.xml");
    EXPECT_EQ(file.strWritePath, CString((folders.UserFolder() / "AdviceProfile.xml").string()));
    EXPECT_EQ(file.strReadPath, CString(folders.InInstallation("AdviceProfile.xml")))
        << "until the user's own copy exists";
}

// Root's writes ignore folder permission bits, so the read-only setup would not hold there. Reads
// come from the installation until a copy exists in the user folder; from then on both paths name
// that copy.
TEST(StoreFile, ReadOnlyInstallationIsReadUntilTheUserHasOwnCopy) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
    StoreFolders folders;
    StoreFolders::Write(folders.InInstallation("AdviceProfile.xml"), "<xml/>");
    std::filesystem::permissions(folders.Installation(), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    SStoreFile file = LocateStoreFile(u"AdviceProfile.xml");
    EXPECT_EQ(file.strReadPath, CString(folders.InInstallation("AdviceProfile.xml")));
    EXPECT_EQ(file.strWritePath, CString((folders.UserFolder() / "AdviceProfile.xml").string()));
    std::filesystem::create_directories(folders.UserFolder());
    StoreFolders::Write(file.strWritePath.ToUtf8(), "<xml/>");
    file = LocateStoreFile(u"AdviceProfile.xml");
    EXPECT_EQ(file.strReadPath, file.strWritePath);
    // Gives the owner's write permission back before the folders go out of scope.
    std::filesystem::permissions(folders.Installation(), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
}

}  // namespace
