// The converter's controller: owns the opened LUT and the preview image and
// handles every user action of the one window. It talks to the desktop only
// through KVNPlatform and runs entirely on the main thread.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QImage>
#include <QString>

#include "app/KVNPlatform.h"
#include "lut/formats/LUTExportDecision.h"
#include "lut/model/Dictionary.h"
#include "lut/model/LUT.h"

namespace kvn {

// Web addresses the window links to; build settings without defaults. The
// window hides the menu entry of an empty address; called anyway, its action
// does nothing but a beep and a log line.
struct KVNLinks {
    QString kelvaneWebsite;
    QString converterWebsite;
    QString supportEmail;
    QString makerWebsite; // scheme and host of the app maker
    static KVNLinks fromBuild();
};

class AppDelegate {
  public:
    // Nothing when the file cannot be read, with the reason in words for the user.
    using LUTOpener =
        std::function<tintwell::LUTPtr(const std::filesystem::path&, std::string& failureReason)>;
    using EventRecorder = std::function<void(const std::string&, const std::optional<tintwell::Dictionary>&)>;
    using IdentifierSource = std::function<std::optional<std::string>()>;
    using ReportingSwitch = std::function<bool()>;

    // What the controller uses besides the platform; the defaults are the
    // library's open entry, ZKApp's event reporting, its switch and the
    // hardware identifier, and the build's web addresses.
    struct Services {
        LUTOpener openLUT;
        EventRecorder recordEvent;
        IdentifierSource hardwareIdentifier;
        KVNLinks links;
        // Whether usage reports go out; the hardware identifier leaves the
        // machine only while they do. Absent means off.
        ReportingSwitch usageReportingEnabled;
        static Services standard();
    };

    static constexpr int kGenericDragOperation = 4;
    // The DAT file keeps 16 bytes of UTF-8 for the title and for the comment:
    // the fields are limited and counted in those bytes, so that what the
    // user sees is what the file keeps.
    static constexpr int kMaximumFieldBytes = 16;
    static inline const QString kVersion2 = QStringLiteral("Version 2");
    static inline const QString kVersion1Legacy = QStringLiteral("Version 1 (Legacy)");

    explicit AppDelegate(KVNPlatform& platform, Services services = Services::standard());

    // --- user actions ---------------------------------------------------------
    void setLUT();
    void setPreview();
    void resetPreview();
    // Conforms the opened LUT and writes it where the user chooses: a DAT
    // file of the chosen version, or a "Resolve Legacy" Cube file for a LUT
    // read from a device DAT file.
    void exportLUT();
    void openPreferences();
    void openKelvaneConverterWebsite();
    void openKelvaneWebsite();
    void emailSupport();
    void openMeshwrightWebite();

    // --- other operations -----------------------------------------------------
    bool setLUTWithURL(const std::filesystem::path& url);
    void setOpenedLUT(tintwell::LUTPtr lut);
    void setPreviewImage(std::optional<QImage> image);
    void updateStringLengths();
    // Every keystroke in the name or comment field: limits the text, refreshes
    // the counters and stores the text in the opened LUT's title or
    // description (the fields' bindings).
    void controlTextDidChange(KVNTextField field);

    // --- application and window callbacks -------------------------------------
    void applicationWillFinishLaunching();
    void applicationDidFinishLaunching();
    bool applicationOpenFile(const std::string& path);
    int draggingEntered() const { return kGenericDragOperation; }
    bool performDragOperation(const KVNDragInfo& drag);
    void windowWillClose();
    void applicationWillTerminate() {}

    // --- properties -------------------------------------------------------------
    const tintwell::LUTPtr& openedLUT() const { return openedLUT_; }
    const std::optional<std::string>& openedLUTPath() const { return openedLUTPath_; }
    const QImage& previewImage() const { return previewImage_; }
    const QStringList& availableKVNVersions() const { return availableKVNVersions_; }
    const QString& selectedKVNVersion() const { return selectedKVNVersion_; }
    void setSelectedKVNVersion(const QString& version);
    const QString& exportTitle() const { return exportTitle_; }
    bool isInDebug() const { return isInDebug_; }
    const QString& nameLength() const { return nameLength_; }
    bool showNameLength() const { return showNameLength_; }
    const QString& commentLength() const { return commentLength_; }
    bool showCommentLength() const { return showCommentLength_; }
    // What the last export did, for the line under the export button; empty
    // before the first export and after opening another LUT.
    const QString& exportSummary() const { return exportSummary_; }
    const KVNLinks& links() const { return services_.links; }

  private:
    void recordEvent(const std::string& name, const std::optional<tintwell::Dictionary>& data = std::nullopt);
    void openLink(const QString& address, const char* eventName);
    bool exportsCube() const;
    void writeExport(const tintwell::LUTExportDecision& decision, const std::filesystem::path& url);
    void reportFailedExport(const std::filesystem::path& url, const QString& reason);
    void reportFailedOpen(const std::filesystem::path& url, const QString& reason);
    void summarizeWrittenFile(const tintwell::Bytes& data, const std::string& formatterID,
                              const tintwell::LUTPtr& conformed);
    QString makerWebsiteReferral(const QUrl& url) const;
    void storeFieldInLUT(KVNTextField field);
    // Cuts the field to the limit; returns its length in UTF-8 bytes afterwards.
    qsizetype limitField(KVNTextField field);

    KVNPlatform& platform_;
    Services services_;

    tintwell::LUTPtr openedLUT_;
    std::optional<std::string> openedLUTPath_;
    QImage previewImage_;
    QStringList availableKVNVersions_;
    QString selectedKVNVersion_ = kVersion2;
    QString exportTitle_;
    bool isInDebug_ = false;
    QString nameLength_;
    bool showNameLength_ = false;
    QString commentLength_;
    bool showCommentLength_ = false;
    QString exportSummary_;
};

} // namespace kvn
