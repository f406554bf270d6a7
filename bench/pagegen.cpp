/*
 * Builds the deterministic test pages and reads the page sizes the benchmarks use. generatePage
 * repeats four row shapes, each filled with words picked by a pseudo-random step from a fixed
 * seed, so equal requests give equal text, and it stops once its estimate of the encoded size
 * reaches the request; pageSizes takes the comma list after "--sizes".
 */
#include "pagegen.h"

#include <QStringList>

QString generatePage(qint64 bytes) {
    static const QStringList words = {QStringLiteral("网页"), QStringLiteral("编辑"),  QStringLiteral("表单"),
                                      QStringLiteral("按钮"), QStringLiteral("文本"),  QStringLiteral("链接"),
                                      QStringLiteral("图片"), QStringLiteral("用户"),  QStringLiteral("Pagora"),
                                      QStringLiteral("html"), QStringLiteral("价格€"), QStringLiteral("中文")};
    QString page;
    page.reserve(bytes * 3 / 4);
    quint32 seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fff;
    };
    qint64 approxBytes = 0;
    int line = 0;
    // Each row is added whole, so the page can pass the request by up to one row.
    while (approxBytes < bytes) {
        QString text;
        const int n = 3 + next() % 8;
        for (int i = 0; i < n; ++i)
            text += words[next() % words.size()];
        QString row;
        // line is raised before the row is built, so the first row, shape 0, carries row1, and the
        // next ones f2 and page3.
        switch (line++ % 4) {
        case 0:
            row = QStringLiteral("<div class=\"row%1\"><p>%2</p></div>").arg(line).arg(text);
            break;
        case 1:
            row = QStringLiteral("<input name=\"f%1\" type=\"text\" value=\"%2\" />").arg(line).arg(text);
            break;
        case 2:
            row = QStringLiteral("<a href=\"page%1.html\">%2</a>").arg(line).arg(text);
            break;
        default:
            row = QStringLiteral("<label>%1</label></br>").arg(text);
            break;
        }
        row += QStringLiteral("\r\n");
        // Chinese characters are two bytes in GB18030, the rest one.
        qint64 rowBytes = 0;
        for (QChar c : row)
            rowBytes += c.unicode() < 0x80 ? 1 : 2;
        approxBytes += rowBytes;
        page += row;
    }
    return page;
}

QList<int> pageSizes(const QStringList &arguments) {
    const qsizetype at = arguments.indexOf(QStringLiteral("--sizes"));
    // Index 0 is the program's path, so "--sizes" must come later and have a value after it;
    // otherwise the three defaults are returned.
    if (at <= 0 || at + 1 >= arguments.size())
        return {1, 10, 50};
    QList<int> sizes;
    for (const QString &size : arguments[at + 1].split(u','))
        sizes << size.toInt();
    return sizes;
}
