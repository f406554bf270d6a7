#pragma once

#include <QByteArray>
#include <QString>

// WrapPage: the complete HTML document around the editor's text. Pieces are joined with lone
// carriage returns; nothing is escaped.
QString wrapPage(const QString &title, const QString &charset, const QString &body);

// The document as it is written to disk: one record followed by CR LF, in the encoding the
// document declares ("UTF-8", in any letter case, gives UTF-8; every other name GB18030, which
// browsers read under the name GB2312).
QByteArray documentBytes(const QString &document, const QString &charset);
