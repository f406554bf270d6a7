#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

// Window layouts are given in twips (1/1440 inch); these turn them into pixels at the
// screen's logical resolution.
int twips(int value);
QRect twipsRect(int left, int top, int width, int height);
QSize twipsSize(int width, int height);

// The interface font (微软雅黑 where present, else a CJK sans font) at a point size.
QFont uiFont(qreal pointSize, bool bold = false);
