// The converter's one window and its desktop operations: the Qt side of
// KVNPlatform. It owns the controller and shows the controller's state.
#pragma once

#include <memory>

#include <QMainWindow>

#include "app/AppDelegate.h"
#include "app/KVNPlatform.h"

class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kvn {

class LUTPreviewView;
class ZKDropFilesView;

// The window is at once the Qt main window and the KVNPlatform the controller calls back into.
class ConverterWindow : public QMainWindow, public KVNPlatform {
    Q_OBJECT
  public:
    // By default it runs with the standard services; other Services can be passed in its place.
    explicit ConverterWindow(AppDelegate::Services services = AppDelegate::Services::standard());
    ~ConverterWindow() override;

    // Dereferences controller_, which the constructor sets, so the accessor is valid for the
    // window's whole life.
    AppDelegate& controller() { return *controller_; }
    LUTPreviewView& lutPreview() { return *lutPreview_; }
    // Runs the launch callbacks around showing the window.
    void launch();

    // --- KVNPlatform ------------------------------------------------------------
    void runOpenPanel(const KVNOpenPanelRequest& request, KVNPanelCompletion completion) override;
    void runSavePanel(const KVNSavePanelRequest& request, KVNPanelCompletion completion) override;
    void beep() override;
    void log(const QString& line) override;
    void showFailure(const QString& message, const QString& reason) override;
    void openURL(const QUrl& url) override;
    std::optional<QImage> loadImage(const std::filesystem::path& url, QString& failureReason) override;
    QImage namedImage(const QString& name) override;
    QStringList decodableImageTypes() override;
    void registerForDroppedFiles() override;
    void activateApplication() override;
    void terminate() override;
    bool endEditingInWindow() override;
    void showPreferencesWindow() override;
    QString fieldText(KVNTextField field) override;
    void setFieldText(KVNTextField field, const QString& text) override;
    void setPreviewLUT(const tintwell::LUTPtr& lut) override;
    void setPreviewImage(const QImage& image) override;
    void controllerStateChanged() override;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void buildWidgets();
    void buildMenus();
    void showAboutWindow();
    QLayout* buildFields();
    QLineEdit* field(KVNTextField which) const;
    QSize previewPictureLimit() const;

    // The only owned member. The widgets below are owned by their Qt parents and point into the
    // window's child tree.
    std::unique_ptr<AppDelegate> controller_;
    // Parent of every content control and the window's central widget.
    ZKDropFilesView* dropView_ = nullptr;
    LUTPreviewView* lutPreview_ = nullptr;
    QLabel* lutCaption_ = nullptr;
    QLabel* fileNameLabel_ = nullptr;
    QLineEdit* nameField_ = nullptr;
    QLineEdit* commentField_ = nullptr;
    QLabel* nameCounter_ = nullptr;
    QLabel* commentCounter_ = nullptr;
    QComboBox* versionChoice_ = nullptr;
    QPushButton* exportButton_ = nullptr;
    QLabel* exportSummary_ = nullptr;
    // Built once and hidden; showPreferencesWindow shows it and brings it to the front.
    QDialog* preferencesWindow_ = nullptr;
};

} // namespace kvn
