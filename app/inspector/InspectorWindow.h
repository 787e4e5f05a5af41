// The LUT inspector's window: opens any LUT the library reads (command line,
// drop, File > Open), shows a cube as its lattice scene with a slider between
// the identity and the output positions and any LUT's curves as a graph, with
// the LUT's facts beside them. Files are read off the main thread through a
// LUTProcessor, with progress and a Cancel button, and shown again whenever
// they change on disk.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include <QFileSystemWatcher>
#include <QMainWindow>
#include <QTimer>

#include "app/views/LUTPreviewSceneView.h"
#include "lut/model/LUTProcessor.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;
class QTabWidget;

namespace kvn {

class LUT1DGraphView;

class InspectorWindow : public QMainWindow {
    Q_OBJECT
  public:
    explicit InspectorWindow(QWidget* parent = nullptr);
    ~InspectorWindow() override;

    // Reads the file off the main thread and shows it; a newer open cancels
    // one still running.
    void openFile(const std::filesystem::path& path);
    // Cancels the job under way, if any.
    void cancelJob();
    bool isBusy() const { return processor_ != nullptr; }

    tintwell::LUTPtr lut() const { return lut_; }
    const std::optional<std::filesystem::path>& openedPath() const { return openedPath_; }
    // The reason the last open failed; cleared by a successful one.
    const QString& lastFailure() const { return lastFailure_; }
    // The facts shown beside the views, one "Label: value" line each.
    QString infoText() const;

    LUTPreviewSceneView& sceneView() { return *sceneView_; }
    LUT1DGraphView& graphView() { return *graphView_; }
    QSlider& percentageSlider() { return *percentageSlider_; }
    QTabWidget& views() { return *views_; }
    QLabel& readOutLabel() { return *readOut_; }
    // The whole window as shown, the 3D frame included; handed over when the
    // next frame has been drawn.
    void captureScreenshot(std::function<void(const QImage&)> done);

  signals:
    // A LUT was read and handed to the views.
    void lutShown();
    void openFailed(const QString& reason);
    void jobCancelled();

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    struct JobResult;

    void buildWidgets();
    void buildMenus();
    void runOpenDialog();
    void startJob(const std::filesystem::path& path, bool reloading);
    void finishJob(const std::shared_ptr<JobResult>& result);
    void endJob();
    void showLUT(const JobResult& result);
    void showFailure(const std::filesystem::path& path, const QString& reason, bool reloading);
    void updateProgress();
    void watch(const std::filesystem::path& path);

    LUTPreviewSceneView* sceneView_ = nullptr;
    LUT1DGraphView* graphView_ = nullptr;
    QSlider* percentageSlider_ = nullptr;
    QTabWidget* views_ = nullptr;
    QLabel* info_ = nullptr;
    QLabel* readOut_ = nullptr;
    QLabel* status_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QTimer progressTimer_;
    QTimer reloadTimer_;
    QFileSystemWatcher watcher_;

    tintwell::LUTProcessorPtr processor_;
    tintwell::LUTPtr lut_;
    std::optional<std::filesystem::path> openedPath_;
    QString lastFailure_;
};

} // namespace kvn
