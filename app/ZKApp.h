// ZKApp: the app maker's class-level utilities shared by its applications:
// file-URL questions, collision-free names, temporary locations, revealing
// files in the file browser, bookmarks, the per-application support folder,
// a small persistent store of delivered user notifications, and usage event
// reporting. File URLs are plain filesystem paths here; "nothing" is an empty
// optional.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QString>

#include "lut/model/Dictionary.h"

class QWidget;

namespace kvn {

using Path = std::filesystem::path;

// A delivered user notification as far as the store cares: its identifier.
struct ZKUserNotification {
    std::string identifier;
};

class ZKApp {
  public:
    ZKApp() = delete;

    // --- editing (defined with the widget shell) ------------------------------
    // Commits the text being edited in the window while keeping the same field
    // focused; returns whether the focus could be taken away.
    static bool endEditingInWindow(QWidget* window);
    static void forceEndEditingInWindow(QWidget* window);

    // --- URL questions --------------------------------------------------------
    static bool URLIsDirectory(const Path& url);
    // `accessKind` is a POSIX access mode: read 4, write 2, execute 1, existence 0.
    static bool URLIsAccessible(const std::optional<Path>& url, int accessKind);
    static bool URLIsCreatable(const Path& url, bool allowOverwrite);
    static std::vector<Path> directoriesToBeCreatedIfCreatingDirectoryAtURL(const Path& url);
    static Path firstReachableURLFromURL(const Path& url);
    // Every non-directory item below the folder; with extensions (lower case),
    // only items whose lower-cased extension is listed. Nothing when the
    // folder cannot be enumerated.
    static std::optional<std::vector<Path>>
    allFileURLsRecursiveInFolderURL(const Path& folder,
                                    const std::optional<std::vector<std::string>>& fileExtensions);

    // --- file names -----------------------------------------------------------
    static Path URLByAppendingStringToFileNameInURL(const Path& url, const std::string& suffix);
    static Path incrementFileNameByOne(const Path& url);
    static Path uniqueURLByIncrementingEndOfURL(const Path& url);

    // --- temporary locations (nothing is created) ------------------------------
    static Path uniqueTempFileURLWithFileExtension(const std::string& extension);
    static Path uniqueTempFolderURL();

    // --- file browser -----------------------------------------------------------
    static bool revealInsideFolderInFinderForFolderURL(const Path& url);
    static bool revealInFinderForURL(const std::optional<Path>& url);

    // --- bookmarks ----------------------------------------------------------------
    static std::optional<QByteArray> bookmarkFromURL(const Path& url);
    static std::optional<Path> urlFromBookmark(const QByteArray& data);

    // --- support folder and user-notification store -------------------------------
    static std::optional<Path> applicationSupportDirectoryURL();
    static std::optional<Path> userNotificationStoreURL();
    static void loadUserNotificationStore();
    static void storeDictionaryForUserNotification(const tintwell::Dictionary& userInfo,
                                                   const ZKUserNotification& notification);
    static std::optional<tintwell::Dictionary>
    retrieveUserNotificationUserInfoDictionaryForNotification(const ZKUserNotification& notification);
    static void cleanupUserNotificationStore();
    // Returns whether the file was written.
    static bool saveUserNotificationStore();
    // The desktop has no common way to list delivered notifications; whoever
    // shows them supplies the identifiers still on screen. Without a source
    // the cleanup keeps every entry rather than dropping payloads blindly.
    using DeliveredNotificationsSource = std::function<std::vector<std::string>()>;
    static void setDeliveredNotificationsSource(DeliveredNotificationsSource source);
    // Forgets the in-memory store so that the next use reads the file again, as
    // a new process would.
    static void unloadUserNotificationStore();

    // --- usage events ---------------------------------------------------------------
    // Queues the report and returns at once; `eventData` may be nothing.
    static void trackEvent(const std::string& eventName,
                           const std::optional<tintwell::Dictionary>& eventData);
    // Waits for reports in flight (for an orderly exit and for tests).
    static bool waitForPendingEvents(int milliseconds);
    static tintwell::Dictionary systemProfile();
    static std::optional<std::string> hardwareIdentifier();
    static std::optional<std::string> serialNumber();
    // 40 lower-case hex digits of the SHA-1 of the text.
    static std::string hardwareIdentifierForSerialNumber(const std::string& serial);
    static std::string timeZoneOffsetString();
    static QString eventTrackingHost();
    // Replaces the build's event service address for this process (tests point
    // it at a local server; an empty address turns reporting off).
    static void setEventTrackingHost(const QString& host);
    // Whether reports go out at all: a non-empty address that is HTTPS, or
    // plain HTTP on the loopback interface.
    static bool eventReportingEnabled();

    // One plain line in the log.
    static void log(const QString& line);
};

} // namespace kvn
