/*
 * Shows a picture split at a movable vertical line: the untouched picture left of the line and the
 * picture through the LUT right of it, with a caption on each side and a thin light border. Still
 * pictures are rendered on a worker thread. Generation numbers make sure only the newest request
 * is applied. Video frames come from a QVideoSink and are rendered on arrival, after being scaled
 * down to the view. Both paths store the images, rebuild cached pixmaps fitted to the widget and
 * repaint. Mouse presses and drags move the split.
 */
#include "app/shell/LUTPreviewView.h"

#include <algorithm>

#include <QFutureWatcher>
#include <QLabel>
#include <QMediaPlayer>
#include <QMouseEvent>
#include <QPainter>
#include <QVideoFrame>
#include <QVideoSink>
#include <QtConcurrent>

#include "app/LUTPreviewRendering.h"

namespace kvn {

namespace {

// Caption boxes are 100×20, set 5 px to either side of the split and 10 px above the bottom edge.
constexpr int kCaptionWidth = 100;
constexpr int kCaptionHeight = 20;
constexpr int kCaptionGap = 5;
constexpr int kCaptionBottom = 10;

struct RenderResult {
    QImage untouched;
    QImage withLUT;
};

} // namespace

// Renders through renderPictureThroughLUT by default; the mask amount of 0.5 starts the split in
// the middle.
LUTPreviewView::LUTPreviewView(QWidget* parent) : QWidget(parent), renderer_(&renderPictureThroughLUT) {
    // The view can be marked opaque because paintEvent fills the whole rect with black first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
    setMinimumSize(240, 180);
    normalCaption_ = makeCaption("Original", Qt::AlignRight | Qt::AlignVCenter);
    lutCaption_ = makeCaption("LUT", Qt::AlignLeft | Qt::AlignVCenter);
    setMaskAmount(0.5f);
}

LUTPreviewView::~LUTPreviewView() = default;

QLabel* LUTPreviewView::makeCaption(const QString& text, Qt::Alignment alignment) {
    auto* caption = new QLabel(text, this);
    caption->setAlignment(alignment);
    // Mouse events pass through the captions, so a drag that starts over one still moves the
    // split.
    caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont font = caption->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    caption->setFont(font);
    caption->setStyleSheet("color: rgba(255, 255, 255, 180); background: transparent;");
    return caption;
}

// --- properties ------------------------------------------------------------------

void LUTPreviewView::setLut(tintwell::LUTPtr lut) {
    lut_ = std::move(lut);
    updateImageViews();
}

void LUTPreviewView::setPreviewImage(const QImage& image) {
    previewImage_ = image;
    // A non-null still ends video mode; a null image leaves a playing video alone.
    if (!image.isNull()) setVideoURL(QUrl());
    updateImageViews();
    setupPlaybackLayers();
}

// The player is made with the first video: starting the platform's media
// stack costs time and, on systems with an incomplete one, can fail, which
// must not touch still previews.
void LUTPreviewView::makeVideoPlayer() {
    if (videoPlayer_) return;
    videoPlayer_ = new QMediaPlayer(this);
    videoSink_ = new QVideoSink(this);
    // Without an audio output the player is silent; looping never pauses.
    videoPlayer_->setVideoOutput(videoSink_);
    videoPlayer_->setLoops(QMediaPlayer::Infinite);
    connect(videoSink_, &QVideoSink::videoFrameChanged, this, &LUTPreviewView::showVideoFrame);
}

void LUTPreviewView::setVideoURL(const QUrl& url) {
    videoURL_ = url;
    if (url.isEmpty()) {
        if (videoPlayer_) videoPlayer_->pause();
        isVideo_ = false;
    } else {
        makeVideoPlayer();
        videoPlayer_->setSource(url);
        videoPlayer_->play();
        // Clearing the still makes updateImageViews do nothing while a video plays.
        previewImage_ = QImage();
        isVideo_ = true;
    }
    setupPlaybackLayers();
}

void LUTPreviewView::setUseImageEmbeddedColorspace(bool use) {
    if (use == useImageEmbeddedColorspace_) return;
    useImageEmbeddedColorspace_ = use;
    updateImageViews();
}

void LUTPreviewView::setMaskAmount(float amount) {
    // Out-of-range positions are pinned, so dragging past an edge leaves the split at 0 or 1.
    maskAmount_ = std::clamp(amount, 0.0f, 1.0f);
    layoutCaptions();
    update();
}

// --- rendering --------------------------------------------------------------------

void LUTPreviewView::updateImageViews() {
    // Only stills go through this path; video frames go through showVideoFrame.
    if (previewImage_.isNull()) return;
    // Each request gets a new number, which applyRender later compares with the latest.
    const std::uint64_t generation = ++requestedGeneration_;
    ++rendersStarted_;
    auto* watcher = new QFutureWatcher<RenderResult>(this);
    connect(watcher, &QFutureWatcher<RenderResult>::finished, this, [this, watcher, generation] {
        const RenderResult result = watcher->result();
        watcher->deleteLater();
        applyRender(generation, result.untouched, result.withLUT);
    });
    // The task gets its own references: the view may change both while it runs.
    watcher->setFuture(QtConcurrent::run(
        [renderer = renderer_, lut = lut_, picture = previewImage_, preserve = useImageEmbeddedColorspace_] {
            // The untouched picture comes back with its render, so both halves are always from the
            // same request.
            return RenderResult{picture, renderer(lut, picture, preserve)};
        }));
}

// Results arrive in the order renders finish, not the order they were asked
// for; anything older than the newest request is dropped.
void LUTPreviewView::applyRender(std::uint64_t generation, const QImage& untouched, const QImage& withLUT) {
    if (generation != requestedGeneration_) return;
    appliedGeneration_ = generation;
    normalImage_ = untouched;
    lutImage_ = withLUT;
    refreshScaledPictures();
    update();
    emit previewRendered();
}

void LUTPreviewView::showVideoFrame(const QVideoFrame& frame) {
    if (!isVideo_ || !frame.isValid()) return;
    // Only what fits on screen goes through the LUT: the frame is scaled to
    // the view first, which keeps each frame's render small.
    const QImage picture = frame.toImage().scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    normalImage_ = picture;
    lutImage_ = renderer_(lut_, picture, useImageEmbeddedColorspace_);
    refreshScaledPictures();
    update();
}

QImage LUTPreviewView::previewImageAtCurrentTime() const {
    // Copies are returned, so callers cannot change the images shown.
    return isVideo_ ? normalImage_.copy() : previewImage_.copy();
}

QImage LUTPreviewView::lutPreviewImageAtCurrentTime() const {
    return lutImage_.copy();
}

void LUTPreviewView::setupPlaybackLayers() {
    update();
}

// --- geometry and painting ------------------------------------------------------------

QRect LUTPreviewView::fittedRect(const QSize& picture) const {
    const QSize fitted = picture.scaled(size(), Qt::KeepAspectRatio);
    // Centres the scaled size: a 200×100 picture in a 400×400 view fits as 400×200 at (0, 100).
    return QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

void LUTPreviewView::refreshScaledPictures() {
    const auto scaled = [this](const QImage& image) {
        if (image.isNull()) return QPixmap();
        return QPixmap::fromImage(
            image.scaled(fittedRect(image.size()).size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    };
    normalPixmap_ = scaled(normalImage_);
    lutPixmap_ = scaled(lutImage_);
}

static int splitX(const QWidget& view, float mask) {
    // The split position in pixels: a width of 400 with a mask of 0.5 gives x = 200.
    return static_cast<int>(view.width() * double(mask));
}

QRect LUTPreviewView::borderRect() const {
    return QRect(splitX(*this, maskAmount_), 0, 1, height());
}

QRect LUTPreviewView::normalCaptionRect() const {
    return QRect(splitX(*this, maskAmount_) - kCaptionWidth - kCaptionGap,
                 height() - kCaptionBottom - kCaptionHeight, kCaptionWidth, kCaptionHeight);
}

QRect LUTPreviewView::lutCaptionRect() const {
    return QRect(splitX(*this, maskAmount_) + kCaptionGap, height() - kCaptionBottom - kCaptionHeight,
                 kCaptionWidth, kCaptionHeight);
}

void LUTPreviewView::layoutCaptions() {
    normalCaption_->setGeometry(normalCaptionRect());
    lutCaption_->setGeometry(lutCaptionRect());
}

void LUTPreviewView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    // The LUT picture is drawn whole; the untouched one is drawn over it, clipped to the left of
    // the split.
    if (!lutPixmap_.isNull()) painter.drawPixmap(fittedRect(lutPixmap_.size()).topLeft(), lutPixmap_);
    if (!normalPixmap_.isNull()) {
        painter.save();
        painter.setClipRect(QRect(0, 0, splitX(*this, maskAmount_), height()));
        painter.drawPixmap(fittedRect(normalPixmap_.size()).topLeft(), normalPixmap_);
        painter.restore();
    }
    painter.fillRect(borderRect(), QColor(255, 255, 255, 128));
}

void LUTPreviewView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The pixmaps depend on the widget size, so they are rebuilt here together with the caption
    // positions.
    refreshScaledPictures();
    layoutCaptions();
}

void LUTPreviewView::maskToPosition(double x) {
    // Guards the division below while the widget has no width.
    if (width() <= 0) return;
    setMaskAmount(static_cast<float>(x / width()));
}

void LUTPreviewView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) maskToPosition(event->position().x());
}

void LUTPreviewView::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) maskToPosition(event->position().x());
}

} // namespace kvn
