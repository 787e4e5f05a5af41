// The before/after viewer: one picture drawn twice, the untouched picture
// ("Original") left of a split line the user drags, the picture through the
// current LUT ("LUT") right of it. Shows a still picture or a looping, muted
// video.
//
// Rendering through the LUT happens on a background thread; results are
// applied on the UI thread. Each render request carries a generation number
// and only the newest request's result is shown, so a slow render of an
// earlier LUT can never replace the picture of the LUT now opened. Dragging
// the split only repaints; nothing is rendered again.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <QImage>
#include <QPixmap>
#include <QUrl>
#include <QWidget>

#include "lut/model/LUT.h"

class QLabel;
class QMediaPlayer;
class QVideoFrame;
class QVideoSink;

namespace kvn {

class LUTPreviewView : public QWidget {
    Q_OBJECT
  public:
    // Makes the picture through the LUT; called on a background thread.
    using Renderer = std::function<QImage(const tintwell::LUTPtr& lut, const QImage& picture,
                                          bool preserveEmbeddedColorSpace)>;

    explicit LUTPreviewView(QWidget* parent = nullptr);
    ~LUTPreviewView() override;

    const tintwell::LUTPtr& lut() const { return lut_; }
    void setLut(tintwell::LUTPtr lut);
    const QImage& previewImage() const { return previewImage_; }
    // A null picture changes nothing on screen: the last renders stay.
    void setPreviewImage(const QImage& image);
    const QUrl& videoURL() const { return videoURL_; }
    void setVideoURL(const QUrl& url);
    bool isVideo() const { return isVideo_; }
    bool useImageEmbeddedColorspace() const { return useImageEmbeddedColorspace_; }
    void setUseImageEmbeddedColorspace(bool use);

    // The split as a fraction of the width, always within [0, 1].
    float maskAmount() const { return maskAmount_; }
    void setMaskAmount(float amount);

    // What is shown now on either side, as new pictures.
    QImage previewImageAtCurrentTime() const;
    QImage lutPreviewImageAtCurrentTime() const;

    // Where the split line and the captions sit, in widget coordinates.
    QRect borderRect() const;
    QRect normalCaptionRect() const;
    QRect lutCaptionRect() const;

    // For tests: replace the renderer; count renders started; whether the
    // newest render has been applied.
    void setRenderer(Renderer renderer) { renderer_ = std::move(renderer); }
    int rendersStarted() const { return rendersStarted_; }
    bool isRenderPending() const { return appliedGeneration_ != requestedGeneration_; }

  signals:
    // The newest render was applied (the shown pictures changed).
    void previewRendered();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    void updateImageViews();
    void applyRender(std::uint64_t generation, const QImage& untouched, const QImage& withLUT);
    void maskToPosition(double x);
    void layoutCaptions();
    void refreshScaledPictures();
    QRect fittedRect(const QSize& picture) const;
    void setupPlaybackLayers();
    void makeVideoPlayer();
    void showVideoFrame(const QVideoFrame& frame);
    QLabel* makeCaption(const QString& text, Qt::Alignment alignment);

    tintwell::LUTPtr lut_;
    QImage previewImage_;
    QUrl videoURL_;
    bool isVideo_ = false;
    bool useImageEmbeddedColorspace_ = false;
    float maskAmount_ = 0.5f;

    // The shown pictures, full size and scaled to the widget.
    QImage normalImage_;
    QImage lutImage_;
    QPixmap normalPixmap_;
    QPixmap lutPixmap_;

    QLabel* normalCaption_ = nullptr;
    QLabel* lutCaption_ = nullptr;

    Renderer renderer_;
    std::uint64_t requestedGeneration_ = 0;
    std::uint64_t appliedGeneration_ = 0;
    int rendersStarted_ = 0;

    QMediaPlayer* videoPlayer_ = nullptr;
    QVideoSink* videoSink_ = nullptr;
};

} // namespace kvn
