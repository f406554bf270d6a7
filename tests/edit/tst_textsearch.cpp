#include "base/edit/textsearch.h"
#include "support/basetestmain.h"

Q_DECLARE_METATYPE(SearchQuery)

namespace {

// Matches written as "start+length" with spaces between, for readable tables; a search that
// stopped as too complex ends in "stop@offset".
QString describe(const QList<TextMatch> &matches, int stoppedAt = -1) {
    QStringList parts;
    for (const TextMatch &m : matches)
        parts << QStringLiteral("%1+%2").arg(m.start).arg(m.length);
    if (stoppedAt >= 0)
        parts << QStringLiteral("stop@%1").arg(stoppedAt);
    return parts.join(u' ');
}

// A line on which (a+)+b backtracks without end: the engine gives up on it.
QString longLine() {
    return QString(5000, u'a') + u'!';
}

SearchQuery query(const QString &pattern, const QString &flags = {}) {
    SearchQuery q;
    q.pattern = pattern;
    q.caseSensitive = flags.contains(u'c');
    q.wholeWord = flags.contains(u'w');
    q.regularExpression = flags.contains(u'r');
    return q;
}

} // namespace

class TestTextSearch : public QObject {
    Q_OBJECT
private slots:
    void findAndReplaceAll_data();
    void findAndReplaceAll();
    void inRange();
    void nextPreviousAndWrap();
    void emptyMatchesMoveOn();
    void tooComplexIsNeverNoMatch();
    void invalidPatterns_data();
    void invalidPatterns();
    void caretFollowsReplacement();
};

void TestTextSearch::findAndReplaceAll_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<SearchQuery>("query");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("matches");
    QTest::addColumn<QString>("replaced");

    // flags: c = case-sensitive, w = whole word, r = regular expression
    QTest::newRow("plain, any case") << "Cat cat CAT" << query("cat") << "dog"
                                     << "0+3 4+3 8+3"
                                     << "dog dog dog";
    QTest::newRow("plain, case") << "Cat cat CAT" << query("cat", "c") << "dog"
                                 << "4+3"
                                 << "Cat dog CAT";
    QTest::newRow("plain keeps specials") << "a.b a*b $1" << query("a.b") << "\\1$1"
                                          << "0+3"
                                          << "\\1$1 a*b $1";
    QTest::newRow("whole word") << "cat catalog bobcat cat_1 cat." << query("cat", "w") << "X"
                                << "0+3 25+3"
                                << "X catalog bobcat cat_1 X.";
    QTest::newRow("whole word, Chinese is a word") << "中文 中文字" << query("中文", "w") << "汉"
                                                   << "0+2"
                                                   << "汉 中文字";
    QTest::newRow("groups $n and \\n") << "John Smith" << query("(\\w+) (\\w+)", "r") << "$2, \\1"
                                       << "0+10"
                                       << "Smith, John";
    QTest::newRow("named group, $&, $$") << "v=12" << query("(?<n>\\d+)", "r") << "[${n}|$&|$$]"
                                         << "2+2"
                                         << "v=[12|12|$]";
    QTest::newRow("missing group stays literal") << "ab" << query("(a)", "r") << "$1$5"
                                                 << "0+1"
                                                 << "a$5b";
    QTest::newRow("escapes in replacement") << "a,b" << query(",", "r") << "\\r\\n\\t"
                                            << "1+1"
                                            << "a\r\n\tb";
    QTest::newRow("across CR LF") << "<p>\r\n</p>" << query(">\\r\\n<", "r") << "><"
                                  << "2+4"
                                  << "<p></p>";
    QTest::newRow("$ keeps CR LF") << "ab\r\ncd\r\n"
                                   << query("$", "r") << ";"
                                   << "2+0 6+0 8+0"
                                   << "ab;\r\ncd;\r\n;";
    QTest::newRow("^ not inside CR LF") << "a\r\nb\rc\nd" << query("^", "r") << ">"
                                        << "0+0 3+0 5+0 7+0"
                                        << ">a\r\n>b\r>c\n>d";
    QTest::newRow("dot stops at line end") << "ab\r\ncd" << query("b.", "r") << "X"
                                           << ""
                                           << "ab\r\ncd";
    QTest::newRow("Chinese") << "我们的中文，中文。" << query("中文") << "汉语"
                             << "3+2 6+2"
                             << "我们的汉语，汉语。";
    QTest::newRow("non-BMP") << "a😀b😀" << query("😀") << "x"
                             << "1+2 4+2"
                             << "axbx";
    QTest::newRow("non-BMP by dot") << "😀é" << query("^.", "r") << "[$&]"
                                    << "0+2"
                                    << "[😀]é";
    QTest::newRow("full-width exact") << "ＡＢ AB ａｂ" << query("ＡＢ", "c") << "X"
                                      << "0+2"
                                      << "X AB ａｂ";
    QTest::newRow("full-width not ASCII") << "ＡＢ AB" << query("ab") << "X"
                                          << "3+2"
                                          << "ＡＢ X";
    QTest::newRow("Unicode case folding") << "ÉCOLE école Straße" << query("école") << "x"
                                          << "0+5 6+5"
                                          << "x x Straße";
    QTest::newRow("Kelvin sign folds to k") << "\u212A k" << query("k") << "x"
                                            << "0+1 2+1"
                                            << "x x";
    QTest::newRow("empty matches once per position") << "baaa" << query("a*", "r") << "X"
                                                     << "0+0 1+3 4+0"
                                                     << "XbXX";
    QTest::newRow("empty pattern at ends") << "ab" << query("(?:)", "r") << "-"
                                           << "0+0 1+0 2+0"
                                           << "-a-b-";
    QTest::newRow("empty match steps over non-BMP") << "😀" << query("x*", "r") << "-"
                                                    << "0+0 2+0"
                                                    << "-😀-";
    QTest::newRow("nothing found") << "abc" << query("z") << "y"
                                   << ""
                                   << "abc";
    // Too complex: the search stops where the engine gave up, and replaces nothing at all.
    QTest::newRow("too complex, nothing before") << longLine() + "\r\naab" << query("(a+)+b", "r") << "X"
                                                 << "stop@0" << longLine() + "\r\naab";
    QTest::newRow("too complex between matches") << "aab\r\n" + longLine() + "\r\naab" << query("(a+)+b", "r") << "X"
                                                 << "0+3 stop@5"
                                                 << "aab\r\n" + longLine() + "\r\naab";
    QTest::newRow("too complex on a later line")
        << "b ab\r\nxx\r\n" + longLine() + "\r\nb" << query("(a+)+b", "r") << "X"
        << "2+2 stop@10"
        << "b ab\r\nxx\r\n" + longLine() + "\r\nb";
    QTest::newRow("plain text on the same line") << longLine() + "\r\naab" << query("aab") << "X"
                                                 << "5003+3" << longLine() + "\r\nX";
}

void TestTextSearch::findAndReplaceAll() {
    QFETCH(QString, text);
    QFETCH(SearchQuery, query);
    QFETCH(QString, replacement);
    QFETCH(QString, matches);
    QFETCH(QString, replaced);

    const TextSearch search(query);
    QVERIFY2(search.isValid(), qPrintable(search.errorText()));
    int stoppedAt = -1;
    const QList<TextMatch> found = search.findAll(text, 0, int(text.size()), &stoppedAt);
    QCOMPARE(describe(found, stoppedAt), matches);

    const ReplaceAllResult r = search.replaceAll(text, 0, int(text.size()), replacement);
    QCOMPARE(r.stoppedAt, stoppedAt);
    QCOMPARE(r.count, stoppedAt < 0 ? found.size() : 0);
    QCOMPARE(r.apply(text), replaced);
    // The span runs from the first match to the last one: the editor changes nothing outside.
    if (r.count > 0) {
        QCOMPARE(r.start, found.first().start);
        QCOMPARE(r.end, found.last().end());
        // One replacement on its own expands as replace-all does.
        QCOMPARE(search.replacementFor(text, found.first(), replacement),
                 r.replacement(text).left(r.newEnds.first() - r.start));
    }
}

void TestTextSearch::inRange() {
    // Only matches wholly inside the range count; $ and lookaheads see the range's end.
    const QString text = QStringLiteral("cat cat cat cat");
    const TextSearch plain(query("cat"));
    QCOMPARE(describe(plain.findAll(text, 2, 13)), QStringLiteral("4+3 8+3"));
    const ReplaceAllResult r = plain.replaceAll(text, 2, 13, QStringLiteral("X"));
    QCOMPARE(r.apply(text), QStringLiteral("cat X X cat"));

    const TextSearch atEnd(query("t$", "r"));
    QCOMPARE(describe(atEnd.findAll(text, 0, 7)), QStringLiteral("6+1"));
    QCOMPARE(describe(atEnd.findAll(text, 0, 6)), QString());
}

void TestTextSearch::nextPreviousAndWrap() {
    const QString text = QStringLiteral("ab ab ab");
    const TextSearch s(query("ab"));
    const int n = int(text.size());
    bool wrapped = true;
    QCOMPARE(s.find(text, 1, 0, n, false, false, false, &wrapped), (TextMatch{3, 2}));
    QVERIFY(!wrapped);
    QCOMPARE(s.find(text, 7, 0, n, false, false), TextMatch());
    QCOMPARE(s.find(text, 7, 0, n, false, true, false, &wrapped), (TextMatch{0, 2}));
    QVERIFY(wrapped);
    QCOMPARE(s.find(text, 3, 0, n, true, false), (TextMatch{0, 2}));
    QCOMPARE(s.find(text, 0, 0, n, true, false), TextMatch());
    QCOMPARE(s.find(text, 0, 0, n, true, true, false, &wrapped), (TextMatch{6, 2}));
    QVERIFY(wrapped);
    // Within a range, wrapping stays inside it.
    QCOMPARE(s.find(text, 6, 2, 7, false, true), (TextMatch{3, 2}));

    // Previous finds matches far back, beyond the first window it looks at.
    const QString far = QStringLiteral("ab") + QString(100000, u'-');
    QCOMPARE(s.findPrevious(far, int(far.size()), 0, int(far.size())), (TextMatch{0, 2}));

    const QList<TextMatch> all = s.findAll(text, 0, n);
    QCOMPARE(TextSearch::indexOfNext(all, 4), 2);
    QCOMPARE(TextSearch::indexOfNext(all, 7), -1);
    QCOMPARE(TextSearch::indexOfPrevious(all, 3), 0);
    QCOMPARE(TextSearch::indexOfPrevious(all, 0), -1);
}

void TestTextSearch::emptyMatchesMoveOn() {
    const QString text = QStringLiteral("a\r\nb");
    const TextSearch s(query("^", "r"));
    const int n = int(text.size());
    // Each find-next after an empty match moves on; the last one wraps instead of repeating.
    TextMatch m = s.find(text, 0, 0, n, false, true);
    QCOMPARE(m, (TextMatch{0, 0}));
    m = s.find(text, m.end(), 0, n, false, true, true);
    QCOMPARE(m, (TextMatch{3, 0}));
    bool wrapped = false;
    m = s.find(text, m.end(), 0, n, false, true, true, &wrapped);
    QCOMPARE(m, (TextMatch{0, 0}));
    QVERIFY(wrapped);
    // Backwards as well.
    QCOMPARE(s.find(text, 3, 0, n, true, false), (TextMatch{0, 0}));

    // A pattern that matches empty everywhere still ends on a long text.
    const QString longText(200000, u'x');
    QCOMPARE(TextSearch(query("y*", "r")).findAll(longText, 0, int(longText.size())).size(), 200001);
}

void TestTextSearch::tooComplexIsNeverNoMatch() {
    const QString text = "aab\r\n" + longLine() + "\r\naab";
    const int n = int(text.size());
    const int after = n - 3; // the second "aab"
    const TextSearch s(query("(a+)+b", "r"));
    int stop = -1;
    bool wrapped = true;
    // Forwards into the long line: the search stops there and does not wrap around past it.
    QCOMPARE(s.find(text, 3, 0, n, false, true, false, &wrapped, &stop), TextMatch());
    QCOMPARE(stop, 5);
    QVERIFY(!wrapped);
    // Beyond it, the search goes on as usual, wrapping around to the start.
    QCOMPARE(s.find(text, after, 0, n, false, true, false, &wrapped, &stop), (TextMatch{after, 3}));
    QCOMPARE(stop, -1);
    QCOMPARE(s.find(text, n, 0, n, false, true, false, &wrapped, &stop), (TextMatch{0, 3}));
    QVERIFY(wrapped);
    QCOMPARE(stop, -1);
    // Backwards across the long line it stops too; before it, it finds (the last start is "ab").
    QCOMPARE(s.find(text, n, 0, n, true, true, false, &wrapped, &stop), TextMatch());
    QVERIFY2(stop >= 5 && stop < after, qPrintable(QString::number(stop)));
    QCOMPARE(s.find(text, 3, 0, n, true, false, false, &wrapped, &stop), (TextMatch{1, 2}));
    QCOMPARE(stop, -1);
    // A range without the long line is searched in full.
    QCOMPARE(describe(s.findAll(text, after - 2, n, &stop), stop), QStringLiteral("%1+3").arg(after));
}

void TestTextSearch::invalidPatterns_data() {
    QTest::addColumn<SearchQuery>("query");
    QTest::addColumn<QString>("error");
    QTest::newRow("empty") << query("") << "请输入要查找的内容";
    QTest::newRow("open group") << query("ab(c", "r") << "正则表达式有误（位置 4）：missing closing parenthesis";
    QTest::newRow("bad quantifier") << query("a**+", "r") << "正则表达式有误（位置 2）：quantifier";
}

void TestTextSearch::invalidPatterns() {
    QFETCH(SearchQuery, query);
    QFETCH(QString, error);
    const TextSearch s(query);
    QVERIFY(!s.isValid());
    QVERIFY2(s.errorText().startsWith(error), qPrintable(s.errorText()));
    QVERIFY(s.findAll(QStringLiteral("abc"), 0, 3).isEmpty());
    // The same text is fine as a plain pattern.
    if (!query.pattern.isEmpty())
        QVERIFY(TextSearch(::query(query.pattern)).isValid());
}

void TestTextSearch::caretFollowsReplacement() {
    const QString text = QStringLiteral("aa bb aa bb");
    const ReplaceAllResult r = TextSearch(query("aa")).replaceAll(text, 0, int(text.size()), QStringLiteral("xxxx"));
    // New text: "xxxx bb xxxx bb"
    QCOMPARE(r.mapOffset(0), 0);   // before the first match
    QCOMPARE(r.mapOffset(1), 4);   // inside a match: after its new text
    QCOMPARE(r.mapOffset(4), 6);   // between matches: moved by the first
    QCOMPARE(r.mapOffset(6), 8);   // at the start of the second match: stays before it
    QCOMPARE(r.mapOffset(11), 15); // the end
}

PAGORA_BASE_TEST_MAIN(TestTextSearch)
#include "tst_textsearch.moc"
