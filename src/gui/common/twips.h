#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

// Window layouts are given in twips (1/1440 inch); these turn them into pixels at the
// screen's logical resolution.
int twips(int value);
QRect twipsRect(int left, int top, int width, int height);
QSize twipsSize(int width, int height);

// A window's first size: the wanted size where it fits into the available room, otherwise the
// largest size of the same proportions that does (never empty), so that no edge starts off-screen.
QSize clampedFirstSize(const QSize &wanted, const QSize &available);

// The interface font (微软雅黑 where present, else a CJK sans font) at a point size.
QFont uiFont(qreal pointSize, bool bold = false);
