// The file and folder utilities of ZKApp.
#include "app/ZKApp.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include <unistd.h>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>
#include <QUuid>

namespace fs = std::filesystem;

namespace kvn {

namespace {

// Whether anything (file, folder, even a dangling link) sits at the path.
bool itemExists(const Path& url) {
    std::error_code error;
    // symlink_status does not follow links, so a dangling link counts as present. A status error
    // yields not-found and so false.
    return fs::exists(fs::symlink_status(url, error));
}

bool isExistingDirectory(const Path& url) {
    std::error_code error;
    // Unlike itemExists, this follows links, so a link to a folder counts as a directory. Errors
    // answer false.
    return fs::is_directory(url, error);
}

// The parent of a path, ignoring a trailing separator ("a/b/" -> "a").
Path parentOf(const Path& url) {
    Path trimmed = url;
    // "a/b/" has an empty filename, so it is trimmed to "a/b", whose parent is "a". The root is
    // never trimmed, so "/" is its own parent. A bare "a" has the empty path as its parent.
    if (!trimmed.has_filename() && trimmed.has_parent_path() && trimmed != trimmed.root_path())
        trimmed = trimmed.parent_path();
    return trimmed.parent_path();
}

// A path whose parent is itself has no component left to strip.
bool hasNoComponentLeft(const Path& url) {
    // Stops the upward walks: at "/" parentOf returns the same path, so without this check the
    // loop in directoriesToBeCreatedIfCreatingDirectoryAtURL would not end.
    return url.empty() || parentOf(url) == url;
}

std::string lowercase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Adds one to a string of decimal digits without any width limit: "9" -> "10",
// "099" -> "100", "007" -> "008".
std::string incrementDigits(std::string digits) {
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return digits;
        }
        *it = '0';
    }
    return "1" + digits;
}

std::string incrementedBaseName(const std::string& base) {
    // Only trailing digits are incremented: "take_9" becomes "take_10" and "v007" becomes "v008".
    // A name without trailing digits gets "1" appended, so "grade" becomes "grade1".
    if (base.empty()) return "1";
    size_t digitsStart = base.size();
    while (digitsStart > 0 && std::isdigit(static_cast<unsigned char>(base[digitsStart - 1])))
        --digitsStart;
    if (digitsStart == base.size()) return base + "1";
    return base.substr(0, digitsStart) + incrementDigits(base.substr(digitsStart));
}

QString newUniqueString() {
    // Upper-case UUID text without braces, used to name temporary files and folders.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

Path tempDirectory() {
    return Path(QDir::tempPath().toStdString());
}

} // namespace

// --- URL questions -----------------------------------------------------------

bool ZKApp::URLIsDirectory(const Path& url) {
    return isExistingDirectory(url);
}

bool ZKApp::URLIsAccessible(const std::optional<Path>& url, int accessKind) {
    if (!url || url->empty()) return false;
    // accessKind is an access() mode such as R_OK or W_OK. Nothing, or an empty path, is never
    // accessible.
    return ::access(url->c_str(), accessKind) == 0;
}

bool ZKApp::URLIsCreatable(const Path& url, bool allowOverwrite) {
    if (itemExists(url)) {
        if (!allowOverwrite) return false;
        // Overwriting needs write access to the folder that holds the item. A bare file name like
        // "out.dat" has an empty parent, so the current folder is checked instead.
        Path folder = parentOf(url);
        return URLIsAccessible(folder.empty() ? Path(".") : folder, W_OK);
    }
    Path ancestor = firstReachableURLFromURL(url);
    // Example: for "new/dir/file.dat" with none of it present, the walk stops at "new". That does
    // not exist, so the check falls back to the current folder.
    if (!itemExists(ancestor)) ancestor = ".";
    return URLIsAccessible(ancestor, W_OK);
}

std::vector<Path> ZKApp::directoriesToBeCreatedIfCreatingDirectoryAtURL(const Path& url) {
    std::vector<Path> toCreate;
    Path current = url;
    while (!current.empty() && !isExistingDirectory(current)) {
        // Collected deepest first: for "/tmp/a/b" with only "/tmp" present, the result is
        // ["/tmp/a/b", "/tmp/a"]. Creation therefore has to run from the back so parents come
        // before children.
        toCreate.push_back(current);
        if (hasNoComponentLeft(current)) break;
        current = parentOf(current);
    }
    return toCreate;
}

Path ZKApp::firstReachableURLFromURL(const Path& url) {
    Path current = url;
    while (!itemExists(current)) {
        Path parent = parentOf(current);
        // When no ancestor exists, the topmost path tried is returned even though nothing is
        // there, so callers must check it.
        if (parent.empty() || parent == current) return current;
        current = parent;
    }
    return current;
}

std::optional<std::vector<Path>>
ZKApp::allFileURLsRecursiveInFolderURL(const Path& folder,
                                       const std::optional<std::vector<std::string>>& fileExtensions) {
    std::error_code error;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    // Only a folder that cannot be opened at all gives nothing; entries that fail during iteration
    // are skipped further down.
    if (error) return std::nullopt;
    const auto wanted = [&](const Path& item) {
        if (!fileExtensions) return true;
        std::string extension = item.extension().string();
        // Extensions are compared without the dot and in lower case, so the list must hold
        // lower-case names like "cube". A file without an extension matches only an empty string.
        if (!extension.empty()) extension.erase(0, 1);
        extension = lowercase(extension);
        return std::find(fileExtensions->begin(), fileExtensions->end(), extension) != fileExtensions->end();
    };
    std::vector<Path> files;
    for (; it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (error) {
            error.clear();
            continue;
        }
        std::error_code statusError;
        // Folders are left out. A link is judged by itself, so a link to a folder is listed like a
        // file and, with the default options, is not descended into.
        if (fs::is_directory(it->symlink_status(statusError))) continue;
        if (wanted(it->path())) files.push_back(it->path());
    }
    return files;
}

// --- file names ----------------------------------------------------------------

Path ZKApp::URLByAppendingStringToFileNameInURL(const Path& url, const std::string& suffix) {
    Path renamed = url;
    // The suffix goes before the last extension only: "grade.cube" with "_1" becomes
    // "grade_1.cube", and "a.tar.gz" becomes "a.tar_1.gz".
    renamed.replace_filename(url.stem().string() + suffix + url.extension().string());
    return renamed;
}

Path ZKApp::incrementFileNameByOne(const Path& url) {
    Path renamed = url;
    renamed.replace_filename(incrementedBaseName(url.stem().string()) + url.extension().string());
    return renamed;
}

Path ZKApp::uniqueURLByIncrementingEndOfURL(const Path& url) {
    if (!itemExists(url)) return url;
    // Free names are probed from "_1" upward: if "grade.cube" and "grade_1.cube" exist, the answer
    // is "grade_2.cube".
    Path candidate = URLByAppendingStringToFileNameInURL(url, "_1");
    while (itemExists(candidate))
        candidate = incrementFileNameByOne(candidate);
    return candidate;
}

// --- temporary locations --------------------------------------------------------

Path ZKApp::uniqueTempFileURLWithFileExtension(const std::string& extension) {
    const QString name =
        QString("%1_%2").arg(newUniqueString(), QString("file.%1").arg(QString::fromStdString(extension)));
    return tempDirectory() / name.toStdString();
}

Path ZKApp::uniqueTempFolderURL() {
    // The trailing slash marks the path as a folder; the folder itself is not created.
    return tempDirectory() / (newUniqueString().toStdString() + "/");
}

// --- file browser -----------------------------------------------------------------

// Linux desktops have no common "select this file" request, so revealing a
// file opens the folder that holds it in the user's file browser.
bool ZKApp::revealInsideFolderInFinderForFolderURL(const Path& url) {
    if (!isExistingDirectory(url)) return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(fs::absolute(url).string())));
}

bool ZKApp::revealInFinderForURL(const std::optional<Path>& url) {
    if (!url || !itemExists(*url)) return false;
    if (isExistingDirectory(*url)) return revealInsideFolderInFinderForFolderURL(*url);
    // A file is revealed by opening its folder. The path is made absolute first so that a bare
    // file name still has a parent.
    return revealInsideFolderInFinderForFolderURL(parentOf(fs::absolute(*url)));
}

// --- bookmarks -------------------------------------------------------------------------

// A bookmark here is a small JSON record {"path": absolute path}. It keeps
// nothing but the location: a file that was moved or deleted no longer
// resolves, and resolving never asks the user anything.
std::optional<QByteArray> ZKApp::bookmarkFromURL(const Path& url) {
    if (url.empty() || !itemExists(url)) return std::nullopt;
    QJsonObject record;
    record["path"] = QString::fromStdString(fs::absolute(url).lexically_normal().string());
    return QJsonDocument(record).toJson(QJsonDocument::Compact);
}

std::optional<Path> ZKApp::urlFromBookmark(const QByteArray& data) {
    const QJsonDocument document = QJsonDocument::fromJson(data);
    if (!document.isObject()) return std::nullopt;
    const QJsonValue path = document.object().value("path");
    if (!path.isString() || path.toString().isEmpty()) return std::nullopt;
    Path url = path.toString().toStdString();
    // The stored path is used as written and must still point at an existing item.
    if (!itemExists(url)) return std::nullopt;
    return url;
}

// --- support folder and user-notification store ------------------------------------

namespace {

// Process-wide store of notification user info, keyed by notification identifier. entries is
// nothing until first loaded; deliveredSource, when set, lists the identifiers still delivered.
struct NotificationStore {
    std::mutex lock; // the store is meant for the main thread; the lock only guards misuse
    std::optional<tintwell::Dictionary> entries;
    ZKApp::DeliveredNotificationsSource deliveredSource;
};

NotificationStore& notificationStore() {
    static NotificationStore store;
    return store;
}

tintwell::Dictionary readStoreFile() {
    const auto url = ZKApp::userNotificationStoreURL();
    if (!url) return tintwell::Dictionary::object();
    QFile file(QString::fromStdString(url->string()));
    if (!file.open(QIODevice::ReadOnly)) return tintwell::Dictionary::object();
    const QByteArray bytes = file.readAll();
    // Parsing without exceptions returns a discarded value on bad JSON. Bad JSON, a missing file
    // or a non-object all start an empty store.
    auto decoded = tintwell::Dictionary::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (decoded.is_discarded() || !decoded.is_object()) return tintwell::Dictionary::object();
    return decoded;
}

tintwell::Dictionary& loadedEntries(NotificationStore& store) {
    // Lazy load: the file is read once, on first use after start or after
    // unloadUserNotificationStore.
    if (!store.entries) store.entries = readStoreFile();
    return *store.entries;
}

void keepOnlyDelivered(NotificationStore& store) {
    if (!store.deliveredSource) return;
    // Without a source nothing is pruned; otherwise only entries whose identifier the source still
    // lists are kept.
    const auto delivered = store.deliveredSource();
    auto& entries = loadedEntries(store);
    tintwell::Dictionary kept = tintwell::Dictionary::object();
    for (auto& [identifier, userInfo] : entries.items())
        if (std::find(delivered.begin(), delivered.end(), identifier) != delivered.end())
            kept[identifier] = userInfo;
    entries = std::move(kept);
}

} // namespace

std::optional<Path> ZKApp::applicationSupportDirectoryURL() {
    const QString location = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (location.isEmpty()) return std::nullopt;
    // Asking for the folder also creates it; if creation fails, the answer is nothing.
    if (!QDir().mkpath(location)) return std::nullopt;
    return Path(location.toStdString());
}

std::optional<Path> ZKApp::userNotificationStoreURL() {
    const auto folder = applicationSupportDirectoryURL();
    if (!folder) return std::nullopt;
    return *folder / "userNotificationStore";
}

void ZKApp::loadUserNotificationStore() {
    auto& store = notificationStore();
    std::lock_guard guard(store.lock);
    loadedEntries(store);
}

void ZKApp::storeDictionaryForUserNotification(const tintwell::Dictionary& userInfo,
                                               const ZKUserNotification& notification) {
    auto& store = notificationStore();
    std::lock_guard guard(store.lock);
    loadedEntries(store)[notification.identifier] = userInfo;
}

std::optional<tintwell::Dictionary>
ZKApp::retrieveUserNotificationUserInfoDictionaryForNotification(const ZKUserNotification& notification) {
    auto& store = notificationStore();
    std::lock_guard guard(store.lock);
    auto& entries = loadedEntries(store);
    auto it = entries.find(notification.identifier);
    if (it == entries.end()) return std::nullopt;
    // Copied out before erasing, because retrieving consumes the entry: a second call for the same
    // notification answers nothing.
    tintwell::Dictionary userInfo = *it;
    entries.erase(it);
    return userInfo;
}

void ZKApp::cleanupUserNotificationStore() {
    auto& store = notificationStore();
    std::lock_guard guard(store.lock);
    keepOnlyDelivered(store);
}

bool ZKApp::saveUserNotificationStore() {
    auto& store = notificationStore();
    std::lock_guard guard(store.lock);
    // Saving first prunes undelivered entries, then writes compact JSON with invalid UTF-8
    // replaced. QSaveFile replaces the file only on commit, so a failed write leaves the old file
    // in place.
    keepOnlyDelivered(store);
    const auto url = userNotificationStoreURL();
    if (!url) return false;
    QSaveFile file(QString::fromStdString(url->string()));
    if (!file.open(QIODevice::WriteOnly)) return false;
    const std::string text =
        loadedEntries(store).dump(-1, ' ', false, tintwell::Dictionary::error_handler_t::replace);
    file.write(text.data(), static_cast<qint64>(text.size()));
    return file.commit();
}

void ZKApp::setDeliveredNotificationsSource(DeliveredNotificationsSource source) {
    auto& store = notificationStore();
    std::lock_guard guard(store.lock);
    store.deliveredSource = std::move(source);
}

void ZKApp::unloadUserNotificationStore() {
    auto& store = notificationStore();
    std::lock_guard guard(store.lock);
    // Drops the loaded entries without saving. The next access rereads the file, so unsaved
    // changes are lost.
    store.entries.reset();
}

} // namespace kvn
