#pragma once

#include "buildconfig.h"

#include <QString>

// The product's name and build label, for every program and window that shows them. They come
// from the project() line of the top CMakeLists.txt (name Pagora, version 2.0.2600), so the
// version, the name and the build label cannot drift apart.
namespace Product {

// "Pagora": the name in texts such as the splash window's title and the file dialogs' filters,
// and the application and organisation name that settings and data folders are kept under.
inline const QString name = QStringLiteral(PAGORA_PRODUCT_NAME);
// "Pagora2": the application title, in the main window's caption and on every message box or
// input box that has no title of its own.
inline const QString appTitle = QStringLiteral(PAGORA_PRODUCT_NAME PAGORA_VERSION_MAJOR);
// "Build 2600": the build label, on the splash and about windows and in the start-up caption.
inline const QString buildLabel = QStringLiteral("Build " PAGORA_BUILD_NUMBER);
// "2.0.2600": the full version, for --version.
inline const QString version = QStringLiteral(PAGORA_VERSION);
// "pagora": the editor's command, as its messages on the terminal name it.
inline const QString command = QStringLiteral("pagora");

} // namespace Product
