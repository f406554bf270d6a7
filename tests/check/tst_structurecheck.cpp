#include "base/check/checkproblem.h"
#include "base/check/lookalike.h"
#include "base/check/structurecheck.h"
#include "support/basetestmain.h"

// HTML Tidy's warnings mapped to the editor's lines and UTF-16 columns, and the fixing of
// look-alikes; no widget is involved.
class TstStructureCheck : public QObject {
    Q_OBJECT
private slots:
    void warnings_data();
    void warnings();
    void fragmentNoise();
    void sameMessageOnce();
    void longLine();
    void editMovesRows_data();
    void editMovesRows();
    void fixedKeepsEverythingElse();
};

void TstStructureCheck::warnings_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("at"); // the text at the reported offset

    QTest::newRow("unclosed") << "<section><article>x</section>" << int(StructureIssue::Unclosed) << 1 << 10
                              << "<article>";
    QTest::newRow("duplicate id") << "<p id=\"a\">1</p>\n<p id=\"a\">2</p>" << int(StructureIssue::DuplicateId) << 2
                                  << 1 << "<p id";
    QTest::newRow("repeated attribute") << "<p>x</p>\r\n  <p class=\"a\" class=\"b\">x</p>"
                                        << int(StructureIssue::RepeatedAttribute) << 2 << 3 << "<p class";
    QTest::newRow("mismatched") << "<b><i>x</b></i>" << int(StructureIssue::Mismatched) << 1 << 4 << "<i>";
    QTest::newRow("stray end tag") << "x</span>" << int(StructureIssue::Stray) << 1 << 2 << "</span>";
    // Tidy counts a tab to the next multiple of eight, a Chinese or non-BMP character as one
    // column, and a lone CR as a line end; the editor counts UTF-16 units.
    QTest::newRow("tab") << "\t<div>x" << int(StructureIssue::Unclosed) << 1 << 2 << "<div>";
    QTest::newRow("chinese and tab") << "中文\t<div>x" << int(StructureIssue::Unclosed) << 1 << 4 << "<div>";
    QTest::newRow("non-BMP") << "😀😀<div>x" << int(StructureIssue::Unclosed) << 1 << 5 << "<div>";
    QTest::newRow("CR, CR LF, LF") << "a\r\nb\rc\n😀<div>x" << int(StructureIssue::Unclosed) << 4 << 3 << "<div>";
    QTest::newRow("byte-order mark") << QChar(0xFEFF) + QStringLiteral("<div>x") << int(StructureIssue::Unclosed) << 1
                                     << 2 << "<div>";
}

void TstStructureCheck::warnings() {
    QFETCH(QString, page);
    QFETCH(int, kind);
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(QString, at);
    const QList<StructureIssue> issues = StructureCheck::run(page);
    QCOMPARE(issues.size(), 1);
    const StructureIssue &s = issues.first();
    QCOMPARE(int(s.kind), kind);
    QCOMPARE(s.line, line);
    QCOMPARE(s.column, column);
    QCOMPARE(page.mid(s.offset, at.size()), at);
    QVERIFY(!s.message.isEmpty());
}

void TstStructureCheck::fragmentNoise() {
    // A page without doctype, head or title, with a custom element and optional end tags left out.
    QVERIFY(StructureCheck::run(QStringLiteral("<my-menu>x</my-menu><ul><li>a<li>b</ul><p>a<p>b")).isEmpty());
    const QList<StructureIssue> dup = StructureCheck::run(QStringLiteral("<i id=\"x\"></i><b id=\"x\"></b>"));
    QCOMPARE(dup.size(), 1);
    QCOMPARE(dup.first().message, QStringLiteral("<b> 的 id \"x\" 与前面重复"));
}

void TstStructureCheck::sameMessageOnce() {
    // Tidy reopens the unclosed <b> after </p>, and the page opens another <b> at that place:
    // Tidy says twice that both miss their end before <div>.
    const QString page = QStringLiteral("<b><p>x</p><b><div>y</div>");
    QStringList found;
    for (const StructureIssue &s : StructureCheck::run(page))
        found << QStringLiteral("%1,%2,%3: %4").arg(s.line).arg(s.column).arg(s.offset).arg(s.message);
    QCOMPARE(found, (QStringList{QStringLiteral("1,1,0: <p> 之前缺少结束标签 </b>"),
                                 QStringLiteral("1,12,11: <div> 之前缺少结束标签 </b>")}));
}

void TstStructureCheck::longLine() {
    // Many warnings on one line, far apart, after tabs and characters outside the BMP.
    QString page;
    QList<int> starts;
    for (int i = 0; i < 300; ++i) {
        page += QStringLiteral("\t😀中<section><article>x</section>");
        starts << int(page.size()) - 20;
    }
    const QList<StructureIssue> issues = StructureCheck::run(page);
    QCOMPARE(issues.size(), starts.size());
    for (int i = 0; i < issues.size(); ++i) {
        QCOMPARE(issues[i].line, 1);
        QCOMPARE(issues[i].offset, starts[i]);
        QCOMPARE(issues[i].column, starts[i] + 1);
        QCOMPARE(page.mid(issues[i].offset, 6), QStringLiteral("<artic"));
    }
}

namespace {

// Line (1-based) and line start of an offset, counting CR, CR LF and LF each as one line end.
std::pair<int, int> lineOf(const QString &text, int offset) {
    int line = 1, start = 0;
    for (int i = 0; i < offset; ++i)
        if (text[i] == u'\n' || (text[i] == u'\r' && (i + 1 >= text.size() || text[i + 1] != u'\n'))) {
            ++line;
            start = i + 1;
        }
    return {line, start};
}

// A row at every # of the text.
QList<CheckProblem> rowsAtHashes(const QString &text) {
    QList<CheckProblem> rows;
    for (int i = 0; i < text.size(); ++i)
        if (text[i] == u'#') {
            const auto [line, start] = lineOf(text, i);
            rows.append(
                CheckProblem{line, i - start + 1, i, QStringLiteral("k"), QString::number(rows.size()), false, {}});
        }
    return rows;
}

QStringList places(const QList<CheckProblem> &rows) {
    QStringList result;
    for (const CheckProblem &p : rows)
        result << QStringLiteral("%1:%2@%3").arg(p.line).arg(p.column).arg(p.offset);
    return result;
}

} // namespace

void TstStructureCheck::editMovesRows_data() {
    QTest::addColumn<QString>("page"); // a row at each #
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("removed");
    QTest::addColumn<QString>("inserted");

    QTest::newRow("typed on the line") << "a#b#\r\n#c" << 1 << 0 << "xy";
    QTest::newRow("typed at a row's place") << "a#b" << 1 << 0 << "x";
    QTest::newRow("line ends typed") << "a#b#\nc#\r#" << 2 << 0 << "1\r\n2\n3\r4";
    QTest::newRow("row's place deleted") << "a#b#c" << 1 << 2 << "";
    QTest::newRow("lines joined") << "a#\r\nb#c\n#" << 2 << 3 << "";
    QTest::newRow("lines replaced") << "#a\nb#\nc\nd#e#\n#" << 2 << 6 << "中\r\n😀";
    QTest::newRow("LF after a lone CR") << "a\r#b#" << 2 << 0 << "\n";
    QTest::newRow("CR before an LF") << "a#\n#b" << 2 << 0 << "\r";
    QTest::newRow("after every row") << "#a#\nb" << 5 << 0 << "\n\n";
}

void TstStructureCheck::editMovesRows() {
    QFETCH(QString, page);
    QFETCH(int, offset);
    QFETCH(int, removed);
    QFETCH(QString, inserted);
    const QString after = page.left(offset) + inserted + page.mid(offset + removed);
    PageEdit edit;
    edit.offset = offset;
    edit.removed = removed;
    edit.inserted = int(inserted.size());
    edit.linesAdded = lineOf(after, int(after.size())).first - lineOf(page, int(page.size())).first;
    std::tie(edit.endLine, edit.endLineStart) = lineOf(after, offset + edit.inserted);

    QList<CheckProblem> rows = rowsAtHashes(page);
    CheckProblems::apply(rows, edit);
    // Every # left is where the rows say, and a row whose # went is gone.
    QCOMPARE(places(rows), places(rowsAtHashes(after)));
    QStringList kept;
    for (const CheckProblem &p : rows)
        kept << p.text;
    QStringList expected;
    for (int i = 0; i < page.size(); ++i)
        if (page[i] == u'#' && (i < offset || i >= offset + removed))
            expected << QString::number(page.left(i).count(u'#'));
    QCOMPARE(kept, expected);
}

void TstStructureCheck::fixedKeepsEverythingElse() {
    const QString text = QStringLiteral("<p class＝“a”>中文＝</p>");
    // The last two marks no longer name the characters at their offsets, so those are left alone.
    const QList<LookAlike> marks{{8, u'＝'}, {9, u'“'}, {11, u'”'}, {16, u'＝'}, {17, u'＝'}};
    QCOMPARE(LookAlikes::fixed(text, marks), QStringLiteral("<p class=\"a\">中文＝</p>"));
    QCOMPARE(LookAlikes::explanation(u'＝'), QStringLiteral("标记中的全角等号＝，应为半角 ="));
}

PAGORA_BASE_TEST_MAIN(TstStructureCheck)
#include "tst_structurecheck.moc"
