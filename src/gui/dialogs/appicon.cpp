/*
 * Paints the program icon into a transparent square pixmap on a 32-unit grid scaled to the
 * requested size. appIcon() collects five such pixmaps into one QIcon, so each size is drawn
 * rather than resampled.
 */
#include "appicon.h"

#include <QPainter>
#include <QPainterPath>

QPixmap appIconPixmap(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // All coordinates below are on a 32 by 32 grid; at size 16 each unit is half a pixel.
    painter.scale(size / 32.0, size / 32.0);

    // The page, its corner folded over.
    QPainterPath page;
    page.moveTo(5, 2);
    page.lineTo(21, 2);
    page.lineTo(28, 9);
    page.lineTo(28, 30);
    page.lineTo(5, 30);
    page.closeSubpath();
    painter.setPen(QPen(QColor(0x1F, 0x4E, 0x8C), 1.5));
    painter.setBrush(Qt::white);
    painter.drawPath(page);
    // The triangle cut off the top right corner of the page, filled apart so it reads as folded
    // over.
    QPainterPath fold;
    fold.moveTo(21, 2);
    fold.lineTo(21, 9);
    fold.lineTo(28, 9);
    fold.closeSubpath();
    painter.setBrush(QColor(0xC8, 0xD8, 0xEE));
    painter.drawPath(fold);

    // "</>" in the program's blue.
    QPen tag(QColor(0x2A, 0x6F, 0xD6), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(tag);
    painter.setBrush(Qt::NoBrush);
    // The two angle brackets, each a three-point polyline; the line after them is the slash.
    painter.drawPolyline(QPolygonF({QPointF(13, 15), QPointF(9, 19.5), QPointF(13, 24)}));
    painter.drawPolyline(QPolygonF({QPointF(20, 15), QPointF(24, 19.5), QPointF(20, 24)}));
    painter.drawLine(QPointF(18, 14), QPointF(15, 25));
    return pixmap;
}

QIcon appIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64})
        icon.addPixmap(appIconPixmap(size));
    return icon;
}
