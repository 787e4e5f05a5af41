// A 1D LUT's curves drawn with QPainter from a LUT1DGraph: grid, identity
// line, red, green and blue curves, dots on the samples of short LUTs and,
// while the pointer is over the view, a cross-hair with a read-out of the
// input and output values there.
#pragma once

#include <memory>
#include <optional>

#include <QColor>
#include <QPointF>
#include <QWidget>

#include "lut/preview/graph/LUT1DGraph.h"

namespace kvn {

class LUT1DGraphView : public QWidget {
    Q_OBJECT
  public:
    explicit LUT1DGraphView(QWidget* parent = nullptr);

    // Builds the graph model off the main thread (resampling a long LUT
    // there) and shows it; the last LUT set wins.
    void setLUT(std::shared_ptr<const tintwell::LUT1D> lut);
    // Main thread: shows a model built elsewhere.
    void setGraph(std::shared_ptr<const tintwell::LUT1DGraph> graph);
    std::shared_ptr<const tintwell::LUT1DGraph> graph() const { return graph_; }

    // The read-out at the pointer; nothing while the pointer is away.
    std::optional<tintwell::LUTGraphReadOut> readOut() const;
    // The read-out as rich text: input " ‣ " output, channels in their colours.
    QString readOutText() const;
    bool isOpaque() const { return true; }

  signals:
    // The pointer moved over the curves, or left them (empty text).
    void readOutChanged(const QString& richText, const QColor& inputColor, const QColor& outputColor);
    void graphShown();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    void pointerMovedTo(const QPointF& point);
    // The pointer's x in the graph's own coordinates (y grows upward).
    double graphX() const { return mousePoint_.x(); }

    std::shared_ptr<const tintwell::LUT1DGraph> graph_;
    QPointF mousePoint_;
    bool mouseIsIn_ = false;
    unsigned latestRequest_ = 0;
};

// Styled text as HTML, each coloured run in its colour.
QString richTextOf(const tintwell::LUTStyledText& text);

} // namespace kvn
