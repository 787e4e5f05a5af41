/*
 * Tests ZKApp's path helpers, temporary locations, folder reveal and the user-notification store.
 * The ZKAppFiles fixture gives each test a fresh temporary folder and a touch helper that creates
 * parent folders and writes a one-byte file, so answers that depend on what exists can be checked
 * against a known tree. The NotificationStore fixture resets shared state before and after each
 * test: it deletes the store file, clears the delivered-notifications source and unloads the
 * in-memory store. The store is process-wide and would otherwise leak between tests. The store
 * tests follow the order store, save, unload, retrieve, so a retrieve shows what was written to
 * disk.
 */
#include <gtest/gtest.h>

#include <fstream>

#include <unistd.h>

#include <QDesktopServices>
#include <QDir>
#include <QTemporaryDir>
#include <QUrl>

#include "app/ZKApp.h"

using kvn::Path;
using kvn::ZKApp;

namespace {

class ZKAppFiles : public ::testing::Test {
  protected:
    // Built from the fixture's temporary folder on each call; the folder lives as long as the
    // fixture.
    Path root() const { return Path(folder_.path().toStdString()); }
    Path touch(const std::string& name) const {
        const Path path = root() / name;
        // Parents are made first, so "sub/deeper/B.CUBE" creates sub and sub/deeper before the
        // file.
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << "x";
        return path;
    }

  private:
    QTemporaryDir folder_;
};

TEST_F(ZKAppFiles, UniqueURLSkipsEveryTakenName) {
    touch("LUT.cube");
    touch("LUT_1.cube");
    // With LUT.cube and LUT_1.cube taken, the first free name is LUT_2.cube; a free name comes
    // back unchanged.
    EXPECT_EQ(ZKApp::uniqueURLByIncrementingEndOfURL(root() / "LUT.cube"), root() / "LUT_2.cube");
    EXPECT_EQ(ZKApp::uniqueURLByIncrementingEndOfURL(root() / "Other.cube"), root() / "Other.cube");
}

TEST_F(ZKAppFiles, UniqueURLTreatsAFolderOfThatNameAsTaken) {
    std::filesystem::create_directory(root() / "take");
    // A folder counts as taken too, and a name with no extension gets "_1" straight after it.
    EXPECT_EQ(ZKApp::uniqueURLByIncrementingEndOfURL(root() / "take"), root() / "take_1");
}

// Trailing digits are incremented with carry (take9 to take10, 199 to 200, name_09 to name_10). A
// name not ending in digits gets "1" appended, even with digits inside it (v2final to v2final1).
// ".cube" counts as a name, not an extension.
TEST(ZKAppFileNames, IncrementFileNameByOne) {
    const struct {
        const char* input;
        const char* expected;
    } cases[] = {
        {"/f/take9.cube", "/f/take10.cube"},
        {"/f/v2final.cube", "/f/v2final1.cube"},
        {"/f/name.cube", "/f/name1.cube"},
        {"/f/name_1.cube", "/f/name_2.cube"},
        {"/f/199", "/f/200"},
        {"/f/name_09.dat", "/f/name_10.dat"},
        {"/f/.cube", "/f/.cube1"},
        {"/f/x99999999999999999999999.cube", "/f/x100000000000000000000000.cube"},
    };
    // The 23-digit case is larger than any 64-bit integer, yet it still carries into a 24-digit
    // result.
    for (const auto& c : cases)
        EXPECT_EQ(ZKApp::incrementFileNameByOne(c.input), Path(c.expected)) << c.input;
}

TEST(ZKAppFileNames, AppendingGoesBeforeTheExtension) {
    EXPECT_EQ(ZKApp::URLByAppendingStringToFileNameInURL("/f/name.ext", "_copy"), Path("/f/name_copy.ext"));
    EXPECT_EQ(ZKApp::URLByAppendingStringToFileNameInURL("/f/name", "_1"), Path("/f/name_1"));
    // The text goes before the last extension only: a.b.cube becomes a.b_1.cube.
    EXPECT_EQ(ZKApp::URLByAppendingStringToFileNameInURL("/f/a.b.cube", "_1"), Path("/f/a.b_1.cube"));
}

TEST(ZKAppTemporary, LocationsAreFreshAndInsideTheTempFolder) {
    const Path first = ZKApp::uniqueTempFileURLWithFileExtension("cube");
    const Path second = ZKApp::uniqueTempFileURLWithFileExtension("cube");
    // Two calls give different names, so each call makes a new unique part.
    EXPECT_NE(first, second);
    EXPECT_EQ(first.parent_path(), Path(QDir::tempPath().toStdString()));
    const std::string name = first.filename().string();
    // A name of 36 characters followed by "_file.cube".
    EXPECT_EQ(name.size(), 36u + std::string("_file.cube").size()) << name;
    EXPECT_TRUE(name.ends_with("_file.cube")) << name;
    // Only a location is returned; no file is created.
    EXPECT_FALSE(std::filesystem::exists(first));

    const Path folder = ZKApp::uniqueTempFolderURL();
    // A folder location ends in a separator, so its filename part is empty and the first
    // parent_path only strips that empty part.
    EXPECT_FALSE(folder.has_filename()) << "a folder URL ends with a separator: " << folder;
    EXPECT_EQ(folder.parent_path().parent_path(), Path(QDir::tempPath().toStdString()));
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_NE(folder, ZKApp::uniqueTempFolderURL());
}

TEST_F(ZKAppFiles, DirectoriesToBeCreatedStopAtTheFirstExistingFolder) {
    // Listed deepest first, stopping before the first folder that exists; an existing folder gives
    // an empty list.
    const std::vector<Path> expected = {root() / "a" / "b", root() / "a"};
    EXPECT_EQ(ZKApp::directoriesToBeCreatedIfCreatingDirectoryAtURL(root() / "a" / "b"), expected);
    EXPECT_TRUE(ZKApp::directoriesToBeCreatedIfCreatingDirectoryAtURL(root()).empty());
}

TEST_F(ZKAppFiles, FirstReachableURLIsTheNearestExistingAncestor) {
    const Path file = touch("present.txt");
    EXPECT_EQ(ZKApp::firstReachableURLFromURL(file), file);
    // A missing path climbs to its nearest existing ancestor, here three levels up to the root.
    EXPECT_EQ(ZKApp::firstReachableURLFromURL(root() / "x" / "y" / "z.cube"), root());
}

TEST_F(ZKAppFiles, CreatableRespectsOverwriteAndWritableAncestors) {
    const Path file = touch("exists.cube");
    // An existing file is creatable only when overwriting is allowed.
    EXPECT_FALSE(ZKApp::URLIsCreatable(file, false));
    EXPECT_TRUE(ZKApp::URLIsCreatable(file, true));
    // Missing intermediate folders are allowed as long as the nearest existing ancestor is
    // writable.
    EXPECT_TRUE(ZKApp::URLIsCreatable(root() / "new" / "deeper" / "file.cube", false));
    std::filesystem::permissions(root(), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    // Root ignores permission bits, so the read-only check would not hold there and is skipped.
    const bool runningAsRoot = ::geteuid() == 0;
    if (!runningAsRoot) {
        EXPECT_FALSE(ZKApp::URLIsCreatable(root() / "new.cube", false));
    }
    // Write permission is restored so QTemporaryDir can delete the tree.
    std::filesystem::permissions(root(), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
}

TEST_F(ZKAppFiles, DirectoryAndAccessQuestions) {
    const Path file = touch("f.txt");
    EXPECT_TRUE(ZKApp::URLIsDirectory(root()));
    EXPECT_FALSE(ZKApp::URLIsDirectory(file));
    EXPECT_FALSE(ZKApp::URLIsDirectory(root() / "missing"));
    EXPECT_TRUE(ZKApp::URLIsAccessible(file, 4));
    EXPECT_TRUE(ZKApp::URLIsAccessible(file, 0));
    EXPECT_FALSE(ZKApp::URLIsAccessible(root() / "missing", 0));
    // A missing path or no path at all is never accessible, whatever mode is asked for.
    EXPECT_FALSE(ZKApp::URLIsAccessible(std::nullopt, 0));
}

TEST_F(ZKAppFiles, RecursiveListingFiltersByLowerCasedExtension) {
    const Path a = touch("a.cube");
    const Path b = touch("sub/deeper/B.CUBE");
    const Path c = touch("sub/c.dat");
    // nullopt means no filter: every file in every subfolder. The order is not fixed, hence the
    // sort.
    auto all = ZKApp::allFileURLsRecursiveInFolderURL(root(), std::nullopt);
    ASSERT_TRUE(all);
    std::sort(all->begin(), all->end());
    // Sorted by path: a.cube, then sub/c.dat before sub/deeper/B.CUBE, because "c.dat" sorts
    // before "deeper".
    EXPECT_EQ(*all, (std::vector<Path>{a, c, b}));
    // The filter "cube" also takes B.CUBE, because extensions are lower-cased before comparing.
    auto cubes = ZKApp::allFileURLsRecursiveInFolderURL(root(), std::vector<std::string>{"cube"});
    ASSERT_TRUE(cubes);
    std::sort(cubes->begin(), cubes->end());
    EXPECT_EQ(*cubes, (std::vector<Path>{a, b}));
    // A missing folder gives nullopt, not an empty list.
    EXPECT_FALSE(ZKApp::allFileURLsRecursiveInFolderURL(root() / "missing", std::nullopt));
}

TEST_F(ZKAppFiles, BookmarksResolveWhileTheItemExists) {
    const Path file = touch("kept.cube");
    const auto bookmark = ZKApp::bookmarkFromURL(file);
    ASSERT_TRUE(bookmark);
    EXPECT_EQ(ZKApp::urlFromBookmark(*bookmark), file);
    std::filesystem::remove(file);
    // A bookmark resolves only while its item exists. Malformed text and a missing target both
    // give nullopt.
    EXPECT_FALSE(ZKApp::urlFromBookmark(*bookmark));
    EXPECT_FALSE(ZKApp::urlFromBookmark("not json"));
    EXPECT_FALSE(ZKApp::bookmarkFromURL(root() / "missing"));
}

// Captures what the file browser would be asked to open.
class UrlCatcher : public QObject {
    Q_OBJECT
  public slots:
    // Qt calls this slot by the name given to setUrlHandler, which needs Q_OBJECT and the moc
    // include at the end of the file.
    void open(const QUrl& url) { opened.push_back(url); }

  public:
    std::vector<QUrl> opened;
};

TEST_F(ZKAppFiles, RevealingOpensTheFolderThatHoldsTheItem) {
    UrlCatcher catcher;
    // Routes file: URLs to the catcher so no real file browser opens.
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    const Path file = touch("sub/shown.cube");
    EXPECT_TRUE(ZKApp::revealInFinderForURL(file));
    EXPECT_TRUE(ZKApp::revealInFinderForURL(root()));
    EXPECT_FALSE(ZKApp::revealInFinderForURL(root() / "missing.cube"));
    EXPECT_FALSE(ZKApp::revealInFinderForURL(std::nullopt));
    // A file is not a folder, so revealing inside it fails and opens nothing.
    EXPECT_FALSE(ZKApp::revealInsideFolderInFinderForFolderURL(file));
    // Unset before the assertions, so a failed ASSERT cannot leave Qt pointing at the destroyed
    // catcher.
    QDesktopServices::unsetUrlHandler("file");
    // Only the two successful reveals opened anything: a file opens its containing folder, and a
    // folder opens itself.
    ASSERT_EQ(catcher.opened.size(), 2u);
    EXPECT_EQ(catcher.opened[0].toLocalFile().toStdString(), (root() / "sub").string());
    EXPECT_EQ(catcher.opened[1].toLocalFile().toStdString(), root().string());
}

// --- support folder and notification store ------------------------------------

class NotificationStore : public ::testing::Test {
  protected:
    void SetUp() override {
        // Deletes any saved store so each test starts with nothing on disk.
        if (auto url = ZKApp::userNotificationStoreURL()) std::filesystem::remove(*url);
        // With no source set, saving keeps every entry, as PayloadSurvivesASaveAndIsHandedOutOnce
        // relies on.
        ZKApp::setDeliveredNotificationsSource(nullptr);
        ZKApp::unloadUserNotificationStore();
    }
    // The same reset after the test keeps the support folder free of a leftover store file.
    void TearDown() override { SetUp(); }
};

TEST_F(NotificationStore, SupportFolderIsCreatedOnRequest) {
    const auto folder = ZKApp::applicationSupportDirectoryURL();
    ASSERT_TRUE(folder);
    std::filesystem::remove_all(*folder);
    // Asking again after the folder is deleted creates it anew.
    ASSERT_TRUE(ZKApp::applicationSupportDirectoryURL());
    EXPECT_TRUE(std::filesystem::is_directory(*folder));
    // The store file sits directly in the support folder.
    EXPECT_EQ(ZKApp::userNotificationStoreURL(), *folder / "userNotificationStore");
}

TEST_F(NotificationStore, PayloadSurvivesASaveAndIsHandedOutOnce) {
    const tintwell::Dictionary payload = {{"lutPath", "/tmp/a.cube"}, {"count", 3}};
    ZKApp::storeDictionaryForUserNotification(payload, {"n-1"});
    ASSERT_TRUE(ZKApp::saveUserNotificationStore());
    ZKApp::unloadUserNotificationStore();

    EXPECT_EQ(ZKApp::retrieveUserNotificationUserInfoDictionaryForNotification({"n-1"}), payload);
    // Retrieving hands the payload out and removes it, so a second retrieve finds nothing.
    EXPECT_FALSE(ZKApp::retrieveUserNotificationUserInfoDictionaryForNotification({"n-1"}));
    EXPECT_FALSE(ZKApp::retrieveUserNotificationUserInfoDictionaryForNotification({"unknown"}));
}

TEST_F(NotificationStore, SavingKeepsOnlyDeliveredNotifications) {
    ZKApp::storeDictionaryForUserNotification({{"k", 1}}, {"shown"});
    ZKApp::storeDictionaryForUserNotification({{"k", 2}}, {"dismissed"});
    // Only "shown" is reported as delivered, so saving drops "dismissed".
    ZKApp::setDeliveredNotificationsSource([] { return std::vector<std::string>{"shown"}; });
    ASSERT_TRUE(ZKApp::saveUserNotificationStore());
    ZKApp::unloadUserNotificationStore();
    EXPECT_TRUE(ZKApp::retrieveUserNotificationUserInfoDictionaryForNotification({"shown"}));
    EXPECT_FALSE(ZKApp::retrieveUserNotificationUserInfoDictionaryForNotification({"dismissed"}));
}

TEST_F(NotificationStore, ACorruptFileStartsAnEmptyStore) {
    const auto url = ZKApp::userNotificationStoreURL();
    ASSERT_TRUE(url);
    // Unparseable content in the store file.
    std::ofstream(*url) << "\x01garbage{";
    // Loading a corrupt file does not fail; the store starts empty, and saving then writes over
    // the bad file.
    ZKApp::loadUserNotificationStore();
    EXPECT_FALSE(ZKApp::retrieveUserNotificationUserInfoDictionaryForNotification({"n-1"}));
    ZKApp::storeDictionaryForUserNotification({{"k", 1}}, {"n-2"});
    EXPECT_TRUE(ZKApp::saveUserNotificationStore());
}

TEST_F(NotificationStore, UnsavedChangesLeaveTheFileAsItWas) {
    ZKApp::storeDictionaryForUserNotification({{"k", 1}}, {"n-1"});
    ASSERT_TRUE(ZKApp::saveUserNotificationStore());
    ZKApp::storeDictionaryForUserNotification({{"k", 2}}, {"n-2"});
    // "n-2" was never saved. Unloading discards it, and the next retrieve reads only what is on
    // disk.
    ZKApp::unloadUserNotificationStore();
    EXPECT_TRUE(ZKApp::retrieveUserNotificationUserInfoDictionaryForNotification({"n-1"}));
    EXPECT_FALSE(ZKApp::retrieveUserNotificationUserInfoDictionaryForNotification({"n-2"}));
}

} // namespace

#include "ZKAppFileTests.moc"
