/*
 * Draws the window's icons and background with painter commands instead of loading images. Each
 * icon is a function that paints in a small square of fixed units, wrapped in an icon engine that
 * scales the square to the size asked for and runs the function again for each request. The
 * background is recorded once for a given size and can be replayed.
 */
#include "Artwork.h"

#include <QApplication>
#include <QIconEngine>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOption>
#include <functional>
#include <utility>

namespace {

constexpr int IconSize = 24;

// An icon drawn at whatever size it is shown, so that it stays sharp on a
// scaled screen instead of a small bitmap blown up. The drawing works in a
// square of `designSize` units.
class DrawnIconEngine : public QIconEngine {
public:
    using Drawing = std::function<void(QPainter&)>;
    DrawnIconEngine(Drawing draw, int designSize) : draw_(std::move(draw)), design_(designSize) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Move first, then scale: the drawing's units then start at the rectangle's corner. With
        // 24 units shown at 48 pixels the factor is 2, so the point (12, 12) lands 24 pixels in.
        painter->translate(rect.topLeft());
        painter->scale(rect.width() / double(design_), rect.height() / double(design_));
        if (mode == QIcon::Disabled)
            painter->setOpacity(0.4);
        draw_(*painter);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        {
            QPainter painter(&pixmap);
            // Painted as Normal whatever the mode, or a disabled icon would be dimmed here and
            // again by the style below.
            paint(&painter, QRect(QPoint(0, 0), size), QIcon::Normal, state);
        }
        // Without an application object there is no style to ask, so the plain picture is
        // returned.
        if (mode == QIcon::Normal || !qApp)
            return pixmap;
        // Disabled and selected looks as the style makes them of any icon.
        const QStyleOption option;
        return QApplication::style()->generatedIconPixmap(mode, pixmap, &option);
    }

    // QIcon hands over the size in the screen's pixels already.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        QPixmap drawn = pixmap(size, mode, state);
        drawn.setDevicePixelRatio(scale);
        return drawn;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        return {QSize(design_, design_)};
    }
    // QIcon owns its engine and may need a second one when a copy is changed, so this returns a
    // new, independent object.
    QIconEngine* clone() const override { return new DrawnIconEngine(draw_, design_); }

private:
    Drawing draw_;
    int design_;
};

QIcon Drawn(DrawnIconEngine::Drawing draw, int designSize = IconSize) {
    return QIcon(new DrawnIconEngine(std::move(draw), designSize));
}

} // namespace

namespace Artwork {

QIcon WindowIcon() {
    return Drawn(
        [](QPainter& p) {
            p.setBrush(QColor(31, 95, 191));
            p.setPen(Qt::NoPen);
            p.drawRoundedRect(4, 4, 56, 56, 12, 12);
            p.setBrush(Qt::white);
            QPainterPath arrow;
            // The arrow is symmetric about x = 32, the middle of the 64 units: a head from 16 to
            // 48 and a shaft from 26 to 38.
            arrow.moveTo(32, 48);
            arrow.lineTo(16, 30);
            arrow.lineTo(26, 30);
            arrow.lineTo(26, 14);
            arrow.lineTo(38, 14);
            arrow.lineTo(38, 30);
            arrow.lineTo(48, 30);
            arrow.closeSubpath();
            p.drawPath(arrow);
        },
        64);
}

QPicture Background(QSize size) {
    QPicture picture;
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    QLinearGradient band(0, 0, size.width(), 0);
    band.setColorAt(0, QColor(230, 241, 252));
    band.setColorAt(1, Qt::white);
    p.fillRect(QRect(0, 0, size.width(), 40), band);
    p.setPen(QPen(QColor(200, 222, 245), 1));
    // Ten diagonals, 12 apart. At a width of 800 they start at x = 680 to 788 on the bottom edge
    // and rise 60; the later ones run past the right edge.
    for (int x = size.width() - 120; x < size.width(); x += 12)
        p.drawLine(x, size.height(), x + 60, size.height() - 60);
    return picture;
}

QIcon ConfirmIcon() {
    return Drawn([](QPainter& p) {
        p.setPen(QPen(QColor(34, 139, 34), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygon({{5, 13}, {10, 18}, {19, 6}}));
    });
}

QIcon StopIcon() {
    return Drawn([](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(214, 48, 49));
        p.drawEllipse(2, 2, 20, 20);
        p.setBrush(Qt::white);
        p.drawRect(8, 8, 8, 8);
    });
}

QIcon ExitIcon() {
    return Drawn([](QPainter& p) {
        p.setPen(QPen(QColor(90, 90, 90), 2.5, Qt::SolidLine, Qt::RoundCap));
        // Qt counts angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // Starting at 120 degrees and sweeping 300 leaves a gap from 60 to 120 degrees at the top,
        // where the upright line goes.
        p.drawArc(4, 4, 16, 16, 120 * 16, 300 * 16);
        p.drawLine(12, 3, 12, 12);
    });
}

} // namespace Artwork
