#pragma once

#include <QIcon>
#include <QPixmap>

// The program's icon, drawn in code so that it stays sharp at every size: a page with a
// folded corner and an angle-bracket tag on it.
QPixmap appIconPixmap(int size = 32);
// The icon at the usual title-bar and task-bar sizes.
QIcon appIcon();
