/*
 * A main window that opens a LUT file, shows it as a 3D lattice scene and as 1D curves, and
 * reloads it when the file changes on disk. startJob cancels any running job, makes a LUTProcessor
 * and a shared JobResult, and queues reading, curve building and scene building on the scene
 * view's serial queue. The processor's completion handler is posted back to this window, where
 * finishJob decides whether the result is still current before showLUT or showFailure updates the
 * widgets. processor_ is the one job the window follows: a 50 ms timer copies its progress into
 * the status bar, and cancelJob and endJob release it.
 */
#include "app/inspector/InspectorWindow.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <Qt3DRender/QRenderCapture>

#include "app/LUTAppAdditions.h"
#include "app/LUTFileOpening.h"
#include "app/views/LUT1DGraphView.h"
#include "lut/formats/LUTFormatter.h"
#include "lut/model/LUTKinds.h"

namespace kvn {

namespace {

// The slider's 0..1000 maps to an animation percentage of 0..1; 500 gives 0.5.
constexpr int kSliderSteps = 1000;
constexpr int kProgressSteps = 1000;
// Editors save in bursts (truncate, write, rename): read once it settles.
constexpr int kReloadDelayMilliseconds = 150;

QString fileNameOf(const std::filesystem::path& path) {
    return QString::fromStdString(path.filename().string());
}

// Falls back to the formatter ID when no formatter is found under it or its name is empty, and to
// "unknown" when the LUT records no source formatter.
QString sourceFormatName(const tintwell::LUT& lut) {
    const auto id = sourceFormatterID(lut);
    if (!id) return "unknown";
    const auto* formatter = tintwell::LUTFormatter::LUTFormatterWithID(*id);
    return QString::fromStdString(
        formatter && !formatter->formatterName().empty() ? formatter->formatterName() : *id);
}

// Six significant digits: 1.0 shows "1" and 0.123456789 shows "0.123457".
QString numberText(double value) {
    return QString::number(value, 'g', 6);
}

} // namespace

// Shared by the queued work, which fills it, and the completion handler posted to the window,
// which reads it afterwards.
struct InspectorWindow::JobResult {
    std::filesystem::path path;
    bool reloading = false;
    // Identifies the job; never dereferenced.
    const tintwell::LUTProcessor* owner = nullptr;
    tintwell::LUTPtr lut;
    std::optional<QString> failure;
    std::optional<LUTPreviewSceneView::BuiltScene> scene;
    std::shared_ptr<const tintwell::LUT1DGraph> graph;
};

InspectorWindow::InspectorWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle("LUT Inspector");
    setAcceptDrops(true);
    buildWidgets();
    buildMenus();
    progressTimer_.setInterval(50);
    connect(&progressTimer_, &QTimer::timeout, this, &InspectorWindow::updateProgress);
    reloadTimer_.setSingleShot(true);
    reloadTimer_.setInterval(kReloadDelayMilliseconds);
    // Every change notice restarts the timer, so a burst of saves within 150 ms yields one reload;
    // it reloads openedPath_, which only a successful show sets.
    connect(&reloadTimer_, &QTimer::timeout, this, [this] {
        if (openedPath_) startJob(*openedPath_, true);
    });
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, [this] { reloadTimer_.start(); });
    resize(1100, 720);
}

InspectorWindow::~InspectorWindow() {
    // The scene view waits for its serial queue; a job there stops at its
    // next check.
    cancelJob();
}

void InspectorWindow::buildWidgets() {
    auto* central = new QWidget(this);
    auto* columns = new QHBoxLayout(central);

    views_ = new QTabWidget(central);
    auto* latticePage = new QWidget(views_);
    auto* latticeLayout = new QVBoxLayout(latticePage);
    sceneView_ = new LUTPreviewSceneView(latticePage);
    latticeLayout->addWidget(sceneView_, 1);
    auto* sliderRow = new QHBoxLayout();
    sliderRow->addWidget(new QLabel("Identity", latticePage));
    percentageSlider_ = new QSlider(Qt::Horizontal, latticePage);
    percentageSlider_->setRange(0, kSliderSteps);
    percentageSlider_->setValue(kSliderSteps);
    sliderRow->addWidget(percentageSlider_, 1);
    sliderRow->addWidget(new QLabel("Output", latticePage));
    latticeLayout->addLayout(sliderRow);
    connect(percentageSlider_, &QSlider::valueChanged, this,
            [this](int value) { sceneView_->setAnimationPercentage(double(value) / kSliderSteps); });
    views_->addTab(latticePage, "Lattice");

    auto* curvesPage = new QWidget(views_);
    auto* curvesLayout = new QVBoxLayout(curvesPage);
    graphView_ = new LUT1DGraphView(curvesPage);
    curvesLayout->addWidget(graphView_, 1);
    readOut_ = new QLabel(curvesPage);
    readOut_->setTextFormat(Qt::RichText);
    // Keeps room for one line of read-out text even while the read-out is empty.
    readOut_->setMinimumHeight(readOut_->fontMetrics().height() + 4);
    curvesLayout->addWidget(readOut_);
    connect(graphView_, &LUT1DGraphView::readOutChanged, readOut_, &QLabel::setText);
    views_->addTab(curvesPage, "Curves");
    columns->addWidget(views_, 1);

    info_ = new QLabel("Open a LUT file, or drop one here.", central);
    info_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    info_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    info_->setMinimumWidth(260);
    info_->setWordWrap(true);
    columns->addWidget(info_);
    setCentralWidget(central);

    status_ = new QLabel(this);
    progressBar_ = new QProgressBar(this);
    progressBar_->setMaximumWidth(200);
    cancelButton_ = new QPushButton("Cancel", this);
    connect(cancelButton_, &QPushButton::clicked, this, &InspectorWindow::cancelJob);
    statusBar()->addWidget(status_, 1);
    statusBar()->addPermanentWidget(progressBar_);
    statusBar()->addPermanentWidget(cancelButton_);
    progressBar_->hide();
    cancelButton_->hide();
}

void InspectorWindow::buildMenus() {
    QMenu* file = menuBar()->addMenu("&File");
    file->addAction("&Open...", QKeySequence::Open, this, &InspectorWindow::runOpenDialog);
    file->addSeparator();
    file->addAction("&Quit", QKeySequence::Quit, this, &QWidget::close);
    QMenu* view = menuBar()->addMenu("&View");
    // Resetting also returns the slider to full output; setValue emits valueChanged, which passes
    // 1.0 on to the scene view.
    view->addAction("&Reset Camera", this, [this] {
        sceneView_->resetCamera();
        percentageSlider_->setValue(kSliderSteps);
    });
}

void InspectorWindow::runOpenDialog() {
    QStringList patterns;
    for (const auto& extension : tintwell::LUTFormatter::allFormattersFileExtensions())
        patterns << QString("*.%1").arg(QString::fromStdString(extension));
    // The filter lists every extension any formatter knows, plus an all-files choice.
    auto* dialog = new QFileDialog(this, "Open a LUT", QString(),
                                   QString("LUT files (%1);;All files (*)").arg(patterns.join(' ')));
    // open() shows the dialog without blocking; the choice arrives through fileSelected and the
    // dialog deletes itself on close.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    connect(dialog, &QFileDialog::fileSelected, this,
            [this](const QString& chosen) { openFile(chosen.toStdString()); });
    dialog->open();
}

void InspectorWindow::openFile(const std::filesystem::path& path) {
    startJob(path, false);
}

void InspectorWindow::startJob(const std::filesystem::path& path, bool reloading) {
    // Cancelling first keeps a single job in processor_; the "Canceled." text it sets is replaced
    // by "Reading..." below.
    cancelJob();
    auto result = std::make_shared<JobResult>();
    result->path = path;
    result->reloading = reloading;
    // Handlers are posted to this window: they are dropped with it.
    auto scheduler = [this](tintwell::LUTHandler handler) {
        QMetaObject::invokeMethod(this, std::move(handler), Qt::QueuedConnection);
    };
    // The completion handler ignores the LUT it is given and hands the whole JobResult, failure
    // included, to finishJob.
    auto processor = tintwell::LUTProcessor::processorForLUT(
        nullptr, [this, result](const tintwell::LUTPtr&) { finishJob(result); },
        [this] { emit jobCancelled(); }, scheduler);
    // owner lets finishJob tell whether this job is still processor_ when its completion arrives.
    result->owner = processor.get();
    processor_ = processor;
    status_->setText(QString("Reading %1...").arg(fileNameOf(path)));
    // A 0..0 range shows a busy bar until updateProgress sees a positive progress.
    progressBar_->setRange(0, 0); // busy until the file is read
    progressBar_->show();
    cancelButton_->show();
    progressTimer_.start();

    LUTPreviewSceneView* view = sceneView_;
    // processor and result are held by shared ownership in the closure, so they outlive
    // cancelJob's reset of processor_.
    view->runOnSerialQueue([processor, result, view] {
        processor->process();
        processor->setProgressDescription("Reading " + result->path.filename().string());
        std::string reason;
        // openLUTFile fails either by returning null with a reason or by throwing; both end as
        // result->failure.
        try {
            result->lut = openLUTFile(result->path, reason);
        } catch (const std::exception& failure) {
            reason = reasonOf(failure).toStdString();
        }
        // A failure still completes, with a null LUT, so finishJob runs and can report it.
        if (!result->lut) {
            result->failure = QString::fromStdString(reason.empty() ? "The file could not be read." : reason);
            return processor->completedWithLUT(nullptr);
        }
        processor->setProgress(1.0f, 1, 3);
        // On cancellation the work returns without calling completedWithLUT, so this path delivers
        // no result.
        if (processor->checkCancellation()) return;
        processor->setProgressDescription("Drawing the curves");
        // A 3D LUT is converted to a 1D LUT of its own size; the graph is made only when the cast
        // succeeds and there are at least two entries.
        auto curves = std::dynamic_pointer_cast<const tintwell::LUT1D>(
            tintwell::isLUT1D(*result->lut) ? result->lut
                                            : tintwell::LUTAsLUT1D(*result->lut, result->lut->size()));
        if (curves && curves->size() >= 2)
            result->graph = std::make_shared<const tintwell::LUT1DGraph>(curves);
        processor->setProgress(1.0f, 2, 3);
        if (processor->checkCancellation()) return;
        // Past this point the job runs to its end: an update moves the dots
        // of the scene the view shows, which must then be shown.
        processor->setProgressDescription("Building the lattice scene");
        result->scene = view->buildSceneForLUT(*result->lut);
        processor->completedWithLUT(result->lut);
    });
}

void InspectorWindow::cancelJob() {
    // Does nothing without a job in processor_.
    if (!processor_) return;
    processor_->cancel();
    endJob();
    // The job stops at its next check; the window is done with it now.
    status_->setText("Canceled.");
}

void InspectorWindow::endJob() {
    processor_.reset();
    progressTimer_.stop();
    progressBar_->hide();
    cancelButton_->hide();
}

void InspectorWindow::updateProgress() {
    if (!processor_) return;
    const float progress = processor_->progress();
    // The range switches from busy to steps once progress is positive: 0.333 sets 333 of 1000.
    if (progress > 0.0f) progressBar_->setRange(0, kProgressSteps);
    if (progress > 0.0f) progressBar_->setValue(int(progress * kProgressSteps));
    if (const auto description = processor_->progressDescription())
        status_->setText(QString::fromStdString(*description) + "...");
}

void InspectorWindow::finishJob(const std::shared_ptr<JobResult>& result) {
    // A scene built by a superseded job is still the one the view must show:
    // builds update the shown scene in place.
    const bool current = processor_ && processor_.get() == result->owner;
    // Only the current job hides the progress display; a stale completion leaves the running job's
    // indicators alone.
    if (current) endJob();
    // A stale job's failure is dropped without a word.
    if (result->failure) {
        if (current) showFailure(result->path, *result->failure, result->reloading);
        return;
    }
    if (result->scene) sceneView_->showScene(*result->scene);
    // A stale success updates only the scene; the LUT, info, title and watcher stay with the
    // current job.
    if (!current) return;
    showLUT(*result);
}

void InspectorWindow::showLUT(const JobResult& result) {
    lut_ = result.lut;
    // openedPath_ is set only here, so reloads target the last file that opened successfully.
    openedPath_ = result.path;
    lastFailure_.clear();
    graphView_->setGraph(result.graph);
    // Signals are blocked so that matching the slider to the view's percentage does not send the
    // value back to the view.
    percentageSlider_->blockSignals(true);
    percentageSlider_->setValue(int(std::lround(sceneView_->animationPercentage() * kSliderSteps)));
    percentageSlider_->blockSignals(false);
    // Only a fresh open picks the tab, Lattice (0) for a 3D LUT and Curves (1) otherwise; a reload
    // keeps the user's tab.
    if (!result.reloading) views_->setCurrentIndex(tintwell::isLUT3D(*lut_) ? 0 : 1);
    // The text is escaped before newlines become <br>, so LUT titles cannot inject markup.
    info_->setText(infoText().toHtmlEscaped().replace("\n", "<br>"));
    setWindowTitle(QString("%1 — LUT Inspector").arg(fileNameOf(result.path)));
    status_->setText(result.reloading ? "Reloaded after a change on disk." : "");
    watch(result.path);
    emit lutShown();
}

void InspectorWindow::showFailure(const std::filesystem::path& path, const QString& reason, bool reloading) {
    lastFailure_ = reason;
    const QString message =
        QString("The file “%1” couldn't be opened.").arg(QString::fromStdString(path.string()));
    status_->setText(message + " " + reason);
    // The file stays watched: a failed reload is often a save half done.
    if (reloading) return watch(path);
    // Only a fresh open beeps, shows a window-modal alert and emits openFailed; a reload has
    // already returned.
    QApplication::beep();
    auto* alert = new QMessageBox(QMessageBox::Warning, "LUT Inspector", message, QMessageBox::Ok, this);
    alert->setInformativeText(reason);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->open();
    emit openFailed(reason);
}

void InspectorWindow::watch(const std::filesystem::path& path) {
    // The watcher follows one file at a time: the previous file is dropped first.
    if (!watcher_.files().isEmpty()) watcher_.removePaths(watcher_.files());
    // Saving by renaming replaces the file the watcher followed: follow the
    // name again.
    watcher_.addPath(QString::fromStdString(path.string()));
}

QString InspectorWindow::infoText() const {
    if (!lut_) return {};
    const auto& lut = *lut_;
    // A 3D LUT of size 33 reads "Size: 33 × 33 × 33"; a 1D LUT of size 1024 reads "Size: 1024
    // entries".
    const bool cube = tintwell::isLUT3D(lut);
    QStringList lines;
    lines
        << QString("Title: %1").arg(QString::fromStdString(lut.title().value_or("")))
        << QString("Kind: %1").arg(cube ? "3D" : "1D")
        << QString("Size: %1")
               .arg(cube ? QString("%1 × %1 × %1").arg(lut.size()) : QString("%1 entries").arg(lut.size()))
        << QString("Input bounds: %1 to %2")
               .arg(numberText(lut.inputLowerBound()), numberText(lut.inputUpperBound()))
        << QString("Source format: %1").arg(sourceFormatName(lut))
        << QString("Output minimum: %1").arg(QString::fromStdString(lut.minimumOutputColor().description()))
        << QString("Output maximum: %1").arg(QString::fromStdString(lut.maximumOutputColor().description()));
    return lines.join('\n');
}

void InspectorWindow::dragEnterEvent(QDragEnterEvent* event) {
    // Drags are accepted only when they carry at least one file path.
    if (droppedFilePaths(event->mimeData()).empty()) return event->ignore();
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void InspectorWindow::dropEvent(QDropEvent* event) {
    const auto paths = droppedFilePaths(event->mimeData());
    if (paths.empty()) return event->ignore();
    // Only the first dropped path is opened.
    openFile(paths.front());
    event->acceptProposedAction();
}

void InspectorWindow::captureScreenshot(std::function<void(const QImage&)> done) {
    QImage window = grab().toImage();
    // Away from the lattice tab the grab is complete and done runs at once; otherwise done runs
    // later, when the renderer delivers its frame.
    if (views_->currentIndex() != 0) return done(window);
    // Widgets grab as they paint; the 3D frame comes from the renderer.
    auto* reply = sceneView_->requestFrame();
    const QPoint origin = sceneView_->mapTo(this, QPoint(0, 0));
    const QSize size = sceneView_->size();
    connect(reply, &Qt3DRender::QRenderCaptureReply::completed, this, [reply, window, origin, size, done] {
        QImage composed = window;
        QPainter painter(&composed);
        const qreal ratio = composed.devicePixelRatio();
        // The frame is scaled to the view's size times the device pixel ratio and drawn over the
        // view's place in window coordinates: a 400×300 view at ratio 2 gets an 800×600 image.
        painter.drawImage(QRect(origin, size), reply->image().scaled(size * ratio));
        painter.end();
        reply->deleteLater();
        done(composed);
    });
}

} // namespace kvn
