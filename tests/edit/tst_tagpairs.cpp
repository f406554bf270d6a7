/*
 * Checks findTagPair on UTF-8 bytes, one row at a time. Each row's text is turned into bytes after
 * the | caret marker is taken out, and every '#' is recorded and then turned back into '<'. The
 * byte offset of the caret and a predicate that rejects the recorded '<' positions go to
 * findTagPair. The result is compared by the byte starts of the open and close names, and the two
 * name spans must match ignoring case.
 */
#include "base/edit/tagpairs.h"
#include "support/basetestmain.h"

class TestTagPairs : public QObject {
    Q_OBJECT
private slots:
    void pairs_data();
    void pairs();
};

void TestTagPairs::pairs_data() {
    // `|` marks the caret and is taken out; `#` marks a '<' that is not markup (a comment, say).
    // The expected names are given as "open-start close-start", or "" for no pair.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("in a start tag") << "<d|iv><p></p></div>"
                                    << "1 14";
    QTest::newRow("before the <") << "|<div></div>"
                                  << "1 7";
    QTest::newRow("right after >") << "<div>|x</div>"
                                   << "1 8";
    QTest::newRow("in an end tag, nested") << "<div><div></div></d|iv>"
                                           << "1 18";
    QTest::newRow("nested, inner") << "<div><d|iv a='1'></div></div>"
                                   << "6 18";
    QTest::newRow("case differs") << "<DIV|>中文</div>"
                                  << "1 13"; // 中文 is six bytes
    QTest::newRow("self-closing skipped") << "<p|><p/></p>"
                                          << "1 9";
    QTest::newRow("void element") << "<b|r>"
                                  << "";
    QTest::newRow("in text") << "<p>te|xt</p>"
                             << "";
    QTest::newRow("unbalanced") << "<p|><p></p>"
                                << "";
    QTest::newRow("not markup ignored") << "<p|>#/p></p>"
                                        << "1 9";
    QTest::newRow("comment is no tag") << "<!-|- x -->"
                                       << "";
}

void TestTagPairs::pairs() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const qsizetype caret = text.indexOf(u'|');
    text.remove(caret, 1);
    const QByteArray bytes = text.toUtf8();
    QList<qsizetype> notMarkup;
    // '#' is one byte in UTF-8, so these are the same byte offsets that findTagPair sees.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '#')
            notMarkup << i;
    QByteArray plain = bytes;
    plain.replace('#', '<');
    // The caret as a byte count: the UTF-8 length of the text before it.
    const qsizetype caretByte = text.left(caret).toUtf8().size();
    // The predicate returns false only at the recorded '#' positions.
    const TagPair pair = findTagPair(plain, caretByte, [&](qsizetype at) { return !notMarkup.contains(at); });
    const QString got = pair.isValid() ? QStringLiteral("%1 %2").arg(pair.openStart).arg(pair.closeStart) : QString();
    QCOMPARE(got, expected);
    if (pair.isValid())
        QCOMPARE(plain.mid(pair.openStart, pair.openEnd - pair.openStart).toLower(),
                 plain.mid(pair.closeStart, pair.closeEnd - pair.closeStart).toLower());
}

PAGORA_BASE_TEST_MAIN(TestTagPairs)
#include "tst_tagpairs.moc"
