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

void TstStructureCheck::fixedKeepsEverythingElse() {
    const QString text = QStringLiteral("<p class＝“a”>中文＝</p>");
    // The last two marks no longer name the characters at their offsets, so those are left alone.
    const QList<LookAlike> marks{{8, u'＝'}, {9, u'“'}, {11, u'”'}, {16, u'＝'}, {17, u'＝'}};
    QCOMPARE(LookAlikes::fixed(text, marks), QStringLiteral("<p class=\"a\">中文＝</p>"));
    QCOMPARE(LookAlikes::explanation(u'＝'), QStringLiteral("标记中的全角等号＝，应为半角 ="));
}

PAGORA_BASE_TEST_MAIN(TstStructureCheck)
#include "tst_structurecheck.moc"
