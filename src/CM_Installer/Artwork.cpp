#include "Artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int IconSize = 24;

QPixmap Canvas(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

} // namespace

namespace Artwork {

QIcon WindowIcon() {
    QPixmap pixmap = Canvas(64);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(31, 95, 191));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(4, 4, 56, 56, 12, 12);
    p.setBrush(Qt::white);
    QPainterPath arrow;
    arrow.moveTo(32, 48);
    arrow.lineTo(16, 30);
    arrow.lineTo(26, 30);
    arrow.lineTo(26, 14);
    arrow.lineTo(38, 14);
    arrow.lineTo(38, 30);
    arrow.lineTo(48, 30);
    arrow.closeSubpath();
    p.drawPath(arrow);
    return QIcon(pixmap);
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
    for (int x = size.width() - 120; x < size.width(); x += 12)
        p.drawLine(x, size.height(), x + 60, size.height() - 60);
    return picture;
}

QIcon ConfirmIcon() {
    QPixmap pixmap = Canvas(IconSize);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(34, 139, 34), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygon({{5, 13}, {10, 18}, {19, 6}}));
    return QIcon(pixmap);
}

QIcon StopIcon() {
    QPixmap pixmap = Canvas(IconSize);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(214, 48, 49));
    p.drawEllipse(2, 2, 20, 20);
    p.setBrush(Qt::white);
    p.drawRect(8, 8, 8, 8);
    return QIcon(pixmap);
}

QIcon ExitIcon() {
    QPixmap pixmap = Canvas(IconSize);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(90, 90, 90), 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(4, 4, 16, 16, 120 * 16, 300 * 16);
    p.drawLine(12, 3, 12, 12);
    return QIcon(pixmap);
}

} // namespace Artwork
