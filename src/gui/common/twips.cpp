/*
 * Converts twip measures into pixels at the primary screen's logical resolution, fits a first
 * window size into the available room, and builds the interface font.
 */
#include "twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtMath>

namespace {
qreal logicalDpi() {
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a screen, 96 dots per inch is assumed.
    return screen ? screen->logicalDotsPerInch() : 96.0;
}
} // namespace

int twips(int value) {
    // At 96 dpi a twip is 1/15 pixel: 5730 twips give 382 pixels, and 100 give 6.67, rounded to 7.
    return qRound(value * logicalDpi() / 1440.0);
}

QRect twipsRect(int left, int top, int width, int height) {
    return QRect(twips(left), twips(top), twips(width), twips(height));
}

QSize twipsSize(int width, int height) {
    return QSize(twips(width), twips(height));
}

QSize clampedFirstSize(const QSize &wanted, const QSize &available) {
    if (wanted.width() <= available.width() && wanted.height() <= available.height())
        return wanted;
    // An empty side cannot be scaled by proportion, so each side is cut to the room and kept at
    // least one pixel.
    if (wanted.isEmpty() || available.isEmpty())
        return wanted.boundedTo(available).expandedTo(QSize(1, 1));
    // Example: 800x600 wanted in 400x400 scales to 400x300.
    const QSize scaled = wanted.scaled(available, Qt::KeepAspectRatio);
    return scaled.boundedTo(available).expandedTo(QSize(1, 1));
}

QFont uiFont(qreal pointSize, bool bold) {
    QFont font;
    font.setFamilies({QStringLiteral("Microsoft YaHei"), QStringLiteral("微软雅黑"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("sans-serif")});
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}
