/*
 * Draws a 1D LUT's curves from a LUT1DGraph and follows the pointer for a read-out. setLUT numbers
 * each request, builds the graph on the global thread pool and queues the result back, where only
 * the newest request reaches setGraph. A graph whose construction throws LUTException arrives as
 * null and leaves the view blank. paintEvent draws the grid, the identity line, the curves, the
 * sample dots and, while the pointer is in, a cross-hair. Pointer moves repaint and emit
 * readOutChanged, and leaving emits empty values.
 */
#include "app/views/LUT1DGraphView.h"

#include <algorithm>

#include <QCoreApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QThreadPool>

#include "lut/model/LUTException.h"

namespace kvn {

namespace {

using tintwell::LUTGraphPoint;

constexpr double kGridTransparency = 0.2;
constexpr double kIdentityTransparency = 0.4;
constexpr double kCurveThickness = 2.0;
constexpr double kOverlayThickness = 2.0;
constexpr double kOverlayOpacity = 0.8;
// Indexed by channel, in the order the graph's curves and overlay lines are drawn.
const QColor kChannelColors[3] = {Qt::red, Qt::green, Qt::blue};

QColor greyOfLevel(double level) {
    return QColor::fromRgbF(float(level), float(level), float(level));
}

QColor qColorOf(const tintwell::LUTColor& c) {
    // A channel outside the unit range is pinned to its edge, e.g. 1.3 shows as 1.0 and -0.2 as
    // 0.0.
    auto unit = [](double v) { return float(std::clamp(v, 0.0, 1.0)); };
    return QColor::fromRgbF(unit(c.red()), unit(c.green()), unit(c.blue()));
}

} // namespace

QString richTextOf(const tintwell::LUTStyledText& text) {
    QString html;
    for (const auto& run : text.runs) {
        // Escaped so characters such as < or & show literally; a run without a colour is appended
        // without a span.
        const QString escaped = QString::fromStdString(run.text).toHtmlEscaped();
        if (run.color)
            html += QString("<span style=\"color:%1\">%2</span>").arg(qColorOf(*run.color).name(), escaped);
        else
            html += escaped;
    }
    return html;
}

LUT1DGraphView::LUT1DGraphView(QWidget* parent) : QWidget(parent) {
    // Without tracking, move events come only while a button is held, and the cross-hair would not
    // follow a hovering pointer.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(200, 150);
}

void LUT1DGraphView::setLUT(std::shared_ptr<const tintwell::LUT1D> lut) {
    // Each call takes a new number, and a result is applied only if no later call has been made by
    // the time it arrives. The QPointer turns null if the view is destroyed first, so a late
    // hand-off does nothing.
    const unsigned request = ++latestRequest_;
    QPointer<LUT1DGraphView> self(this);
    QThreadPool::globalInstance()->start(
        [self, request, lut = std::move(lut)] {
            std::shared_ptr<const tintwell::LUT1DGraph> graph;
            try {
                graph = std::make_shared<const tintwell::LUT1DGraph>(lut);
            } catch (const tintwell::LUTException&) {
                // Curves too short to plot: the view shows nothing.
            }
            // Queued on the application object rather than on the view, whose pointer may be null
            // by then; the checks on self and on the request number run there.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, request, graph] {
                    if (self && request == self->latestRequest_) self->setGraph(graph);
                },
                Qt::QueuedConnection);
        },
        QThread::HighPriority);
}

void LUT1DGraphView::setGraph(std::shared_ptr<const tintwell::LUT1DGraph> graph) {
    graph_ = std::move(graph);
    update();
    // Refreshes the read-out for the new curves without waiting for the pointer to move.
    if (mouseIsIn_) pointerMovedTo(mousePoint_);
    emit graphShown();
}

std::optional<tintwell::LUTGraphReadOut> LUT1DGraphView::readOut() const {
    if (!graph_ || !mouseIsIn_) return std::nullopt;
    // x means the same in widget and graph coordinates, because the paint flips only y.
    return graph_->readOutAt(graphX(), width());
}

QString LUT1DGraphView::readOutText() const {
    const auto current = readOut();
    if (!current) return {};
    return richTextOf(
        tintwell::LUT1DGraph::colorizedColorTransformationString(current->input, current->output));
}

void LUT1DGraphView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // White first: the view is marked opaque, so it must cover every pixel even when no graph is
    // shown.
    painter.fillRect(rect(), Qt::white);
    if (!graph_) return;
    const double w = width(), h = height();
    // The graph's y grows upward from the bottom edge.
    painter.translate(0, h);
    painter.scale(1, -1);
    painter.setRenderHint(QPainter::Antialiasing);

    QPen gridPen(greyOfLevel(1.0 - kGridTransparency));
    gridPen.setCosmetic(true);
    gridPen.setWidthF(1.0); // one device pixel
    painter.setPen(gridPen);
    for (double x : graph_->gridPositions(w))
        painter.drawLine(QPointF(x, 0), QPointF(x, h));
    for (double y : graph_->gridPositions(h))
        painter.drawLine(QPointF(0, y), QPointF(w, y));

    // Drawn only when the graph supplies an identity line for this size.
    if (const auto line = graph_->identityLine(w, h)) {
        painter.setPen(QPen(greyOfLevel(1.0 - kIdentityTransparency), 1.0));
        painter.drawLine(QPointF(line->from.x, line->from.y), QPointF(line->to.x, line->to.y));
    }

    const auto curves = graph_->curves(w, h);
    for (size_t c = 0; c < 3; ++c) {
        QPainterPath path;
        path.moveTo(curves[c].front().x, curves[c].front().y);
        for (size_t i = 1; i < curves[c].size(); ++i)
            path.lineTo(curves[c][i].x, curves[c][i].y);
        painter.strokePath(path, QPen(kChannelColors[c], kCurveThickness));
    }
    if (graph_->showsSampleDots()) {
        // Dots are three curve widths across, e.g. 6 px for a 2 px curve, centred on each sample.
        const double diameter = 3.0 * kCurveThickness;
        painter.setPen(Qt::NoPen);
        // The red curve's length bounds the loop for all three channels.
        for (size_t i = 0; i < curves[0].size(); ++i)
            for (size_t c = 0; c < 3; ++c) {
                painter.setBrush(kChannelColors[c]);
                const LUTGraphPoint& p = curves[c][i];
                painter.drawEllipse(QRectF(p.x - diameter / 2, p.y - diameter / 2, diameter, diameter));
            }
    }

    if (!mouseIsIn_) return;
    // Empty where the graph has no overlay for this x, and then no cross-hair is drawn.
    const auto overlay = graph_->overlayAt(graphX(), w, h);
    if (!overlay) return;
    QColor vertical(Qt::black);
    // The vertical line at half the opacity of the channel lines: 0.4 against 0.8.
    vertical.setAlphaF(float(kOverlayOpacity * 0.5));
    painter.setPen(QPen(vertical, kOverlayThickness));
    painter.drawLine(QPointF(overlay->x, 0), QPointF(overlay->x, h));
    for (size_t c = 0; c < 3; ++c) {
        QColor color = kChannelColors[c];
        color.setAlphaF(float(kOverlayOpacity));
        painter.setPen(QPen(color, kOverlayThickness));
        painter.drawLine(QPointF(0, overlay->channelY[c]), QPointF(w, overlay->channelY[c]));
    }
}

void LUT1DGraphView::pointerMovedTo(const QPointF& point) {
    mousePoint_ = point;
    update();
    const auto current = readOut();
    if (!current) return;
    // Emits only when a read-out exists, which needs a graph shown and the pointer in.
    emit readOutChanged(readOutText(), qColorOf(current->input), qColorOf(current->output));
}

void LUT1DGraphView::mouseMoveEvent(QMouseEvent* event) {
    mouseIsIn_ = true;
    pointerMovedTo(event->position());
}

void LUT1DGraphView::enterEvent(QEnterEvent* event) {
    mouseIsIn_ = true;
    pointerMovedTo(event->position());
}

void LUT1DGraphView::leaveEvent(QEvent*) {
    // Clears the cross-hair on the next paint and sends empty text with invalid colours, so
    // listeners blank the read-out.
    mouseIsIn_ = false;
    update();
    emit readOutChanged(QString(), QColor(), QColor());
}

} // namespace kvn
