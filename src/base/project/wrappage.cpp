/*
 * Builds the exported document around the editor's text and turns it into the bytes written to
 * disk.
 */
#include "wrappage.h"

#include "base/app/textcodec.h"

QString wrapPage(const QString &title, const QString &charset, const QString &body) {
    const QChar cr(u'\r');
    return QStringLiteral("<html>") + cr + QStringLiteral("<meta http-equiv=Content-Type content=text/html;charset=") +
           charset + QStringLiteral(">") + cr + QStringLiteral("<title>") + title + QStringLiteral("</title>") + cr +
           body + cr + QStringLiteral("</html>");
}

QByteArray documentBytes(const QString &document, const QString &charset) {
    // Only UTF-8 is encoded directly, with CR LF appended by hand; every other charset name goes
    // through TextCodec::record.
    if (charset.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0) {
        QByteArray bytes = TextCodec::encodeUtf8(document);
        bytes += "\r\n";
        return bytes;
    }
    return TextCodec::record(document);
}
