// The operations the converter's controller needs from the desktop: panels,
// beep, log, opening links, images, drops, the text fields and the preview.
// The Qt shell supplies the real ones; tests supply a fake, so the
// controller's logic runs without a window.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <QImage>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "lut/model/LUT.h"

namespace kvn {

enum class KVNTextField { Name, Comment };

struct KVNOpenPanelRequest {
    QString message;
    QStringList allowedFileTypes; // extensions without the dot
};

struct KVNSavePanelRequest {
    QString prompt;
    QString message;
    QString suggestedName;
    QStringList allowedFileTypes;
};

// Called on the main thread once the user has decided; the path is only
// meaningful when `ok` is true.
using KVNPanelCompletion = std::function<void(bool ok, const std::filesystem::path& chosen)>;

// What a drop carries: whether it offers file names at all, and the paths in
// the order they were dragged.
struct KVNDragInfo {
    bool offersFileNames = false;
    std::vector<std::string> paths;
};

class KVNPlatform {
  public:
    virtual ~KVNPlatform() = default;

    // Panels shown as sheets on the converter window.
    virtual void runOpenPanel(const KVNOpenPanelRequest& request, KVNPanelCompletion completion) = 0;
    virtual void runSavePanel(const KVNSavePanelRequest& request, KVNPanelCompletion completion) = 0;

    virtual void beep() = 0;
    virtual void log(const QString& line) = 0;
    // A message on the window that stays until the user dismisses it, for
    // failures: a program started from the desktop has no terminal, and a beep
    // alone does not say that anything went wrong, or what.
    virtual void showFailure(const QString& message, const QString& reason) = 0;
    // Fire and forget, in the default browser or mail client.
    virtual void openURL(const QUrl& url) = 0;

    // Nothing when the file is not a decodable image; `failureReason` then
    // says why, in words for the user.
    virtual std::optional<QImage> loadImage(const std::filesystem::path& url, QString& failureReason) = 0;
    virtual QImage namedImage(const QString& name) = 0;
    virtual QStringList decodableImageTypes() = 0;

    virtual void registerForDroppedFiles() = 0;
    virtual void activateApplication() = 0;
    virtual void terminate() = 0;

    // Commits the text being typed in the window (ZKApp endEditingInWindow).
    virtual bool endEditingInWindow() = 0;
    virtual void showPreferencesWindow() = 0;

    // The name and comment fields.
    virtual QString fieldText(KVNTextField field) = 0;
    virtual void setFieldText(KVNTextField field, const QString& text) = 0;

    // The before/after preview.
    virtual void setPreviewLUT(const tintwell::LUTPtr& lut) = 0;
    virtual void setPreviewImage(const QImage& image) = 0;

    // The controller's shown properties changed (export title, counters, ...);
    // the window reads them again.
    virtual void controllerStateChanged() = 0;
};

} // namespace kvn
