#include "editorsteps.h"
#include "gui/editor/codeeditor.h"
#include "support/testmain.h"

#include <Qsci/qscilexerhtml.h>

#include <QFile>
#include <QPaintEvent>
#include <QRandomGenerator>
#include <QSet>

class TestCodeEditor : public QObject {
    Q_OBJECT
private slots:
    void coloursAnyPage_data();
    void coloursAnyPage();
    void keepsColoursOfDeclarations();
    void foundByFuzzing_data();
    void foundByFuzzing();
    void viewRepaintedOnceColoured();
    void togglesComments_data();
    void togglesComments();
    void foldsElementsCommentsAndBlocks_data();
    void foldsElementsCommentsAndBlocks();
    void fontSizeWidensLineNumbers();
};

namespace {

// Printable ASCII with CR and LF, as in a pasted or opened text file of no particular kind.
QString randomPrintablePage(int size, quint32 seed) {
    QRandomGenerator random(seed);
    QString page(size, Qt::Uninitialized);
    for (QChar &c : page) {
        const int pick = int(random.bounded(97));
        c = pick < 95 ? QChar(char16_t(32 + pick)) : QChar(pick == 95 ? u'\r' : u'\n');
    }
    return page;
}

QByteArray styles(CodeEditor &editor) {
    const long length = editor.SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    QByteArray result(length, '\0');
    for (long i = 0; i < length; ++i)
        result[qsizetype(i)] =
            char(editor.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, static_cast<unsigned long>(i), 0L));
    return result;
}

} // namespace

void TestCodeEditor::coloursAnyPage_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("typeAt"); // where to type once the page is coloured, or -1
    // The lexer loses track of a server block opened inside another; a "<!" right after it made
    // the editor component end the program.
    QTest::newRow("nested server blocks, then <!") << QStringLiteral("<%<%%><!") << -1;
    QTest::newRow("entity, then <!") << QStringLiteral("a&<!b") << -1;
    QTest::newRow("declaration parameters in a closing tag") << QStringLiteral("</!%t%K") << -1;
    QTest::newRow("declaration parameters inside a tag") << QStringLiteral("<6/!%t%K") << -1;
    // Cut down from a page of random printable characters that ended the program on opening.
    QTest::newRow("random printable page, cut down") << QStringLiteral("<%\r5<%\"\"?><!") << -1;
    // A "<!" after an entity inside a tag, after a server string the lexer lost track of.
    QTest::newRow("entity in a tag, then <!") << QStringLiteral("<p'<?\n<\"\n<!>\n&<!") << -1;
    // A PHP string begun below such a line made the lexer back up onto it and read its "<!" anew.
    QTest::newRow("PHP string below a guarded <!") << QStringLiteral("<p '\n<!>&<!<?'\n!") << -1;
    // After "%>" the lexer reads the next character with the "%" still taken for the one before
    // it; inside a declaration a letter there, or after a parameter entity that a "%" ends, made it
    // colour back to before what it had coloured.
    QTest::newRow("server block inside a declaration, then a letter") << QStringLiteral("<!DOCTYPE x <% %>H") << -1;
    QTest::newRow("parameter entity ended by %, then a letter") << QStringLiteral("<!DOCTYPE x %a%b>") << -1;
    QTest::newRow("random printable page, 1 MiB") << randomPrintablePage(1 << 20, 5) << -1;
    QTest::newRow("typed into, after the block") << QStringLiteral("<%<%%>\r\n<p>a</p>\r\n") << 10;
    // A closing tag or a PHP string escape right before a line end: the lexer counts lines wrong
    // from there, and colouring resumes below them after typing.
    QTest::newRow("line ends inside constructs, typed into below")
        << QStringLiteral(
               "<script>\nif (a</\nb) {}\n</script>\n<?php $a = 'x\\\ny'; ?>\n<% s = 1 %>\n<p>a</p>\n<!-- c -->\n")
        << 70;
}

// Whatever the text, the page ends up coloured, unchanged, and coloured the same as the same text
// opened afresh.
void TestCodeEditor::coloursAnyPage() {
    QFETCH(QString, text);
    QFETCH(int, typeAt);
    CodeEditor editor;
    editor.resize(400, 300);
    editor.show();
    editor.setWholeText(text);
    QTRY_VERIFY_WITH_TIMEOUT(editor.isColoured(), 60000);
    if (typeAt >= 0) {
        editor.selectRange(typeAt, 0);
        editor.replaceSelection(QStringLiteral("x"));
        text.insert(typeAt, QLatin1Char('x'));
        QTRY_VERIFY_WITH_TIMEOUT(editor.isColoured(), 60000);
    }
    QCOMPARE(editor.wholeText(), text);

    CodeEditor fresh;
    fresh.setWholeText(text);
    QTRY_VERIFY_WITH_TIMEOUT(fresh.isColoured(), 60000);
    QCOMPARE(styles(editor), styles(fresh));
}

// Declarations and comments in ordinary pages keep their colours beside the guards above.
void TestCodeEditor::keepsColoursOfDeclarations() {
    const QString text = QStringLiteral("<!DOCTYPE html>\n<p>a</p>\n<!-- a <!-- b -->\n<b>c</b>\n");
    CodeEditor editor;
    editor.setWholeText(text);
    QTRY_VERIFY_WITH_TIMEOUT(editor.isColoured(), 60000);
    const QByteArray got = styles(editor);
    QCOMPARE(int(got[text.indexOf(u"DOCTYPE")]), int(QsciLexerHTML::SGMLCommand));
    QCOMPARE(int(got[text.indexOf(u"html>")]), int(QsciLexerHTML::SGMLParameter));
    QCOMPARE(int(got[text.indexOf(u">a<") + 1]), int(QsciLexerHTML::Default));
    QCOMPARE(int(got[text.indexOf(u" b -->")]), int(QsciLexerHTML::HTMLComment));
    QCOMPARE(int(got[text.indexOf(u"<b>") + 1]), int(QsciLexerHTML::Tag));
}

// Inputs the editor's fuzz target found, replayed step by step as it ran them.
void TestCodeEditor::foundByFuzzing_data() {
    QTest::addColumn<QString>("name");
    // Whether the colours must equal those of the same text opened afresh. They need not after
    // edits above a PHP string: the lexer then backs up to a line start and resumes from the
    // colour that line had before, so the result depends on what the page held earlier.
    QTest::addColumn<bool>("sameAsFresh");
    // Deleting text moved the scroll bar inside the change, and the editor component coloured
    // what came into view on its own, from a state the lexer cannot resume from.
    QTest::newRow("delete while scrolled") << "delete-while-scrolled" << true;
    // An entity inside a tag right before "<!", below a server string the lexer lost track of.
    QTest::newRow("entity in a tag, then <!") << "entity-in-tag-then-bang" << false;
    QTest::newRow("PHP string below a guarded <!") << "backed-up-onto-bang" << false;
    // A line starting with a server block "<%" below a "<!DOCTYPE" left open.
    QTest::newRow("<% below an open <!") << "server-block-after-open-declaration" << false;
    // A server block opened inside an open "<!DOCTYPE", a pass starting inside the block.
    QTest::newRow("<% inside an open <!") << "server-block-inside-open-declaration" << false;
}

void TestCodeEditor::foundByFuzzing() {
    QFETCH(QString, name);
    QFETCH(bool, sameAsFresh);
    QFile file(QStringLiteral(PAGORA_FUZZ_CORPUS "/editor/") + name);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    CodeEditor editor;
    editor.resize(480, 200);
    editor.show();
    FuzzInput input(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
    EditorSteps::run(editor, input);
    QTRY_VERIFY_WITH_TIMEOUT(editor.isColoured(), 60000);
    if (!sameAsFresh)
        return;
    const QString text = editor.wholeText();

    CodeEditor fresh;
    fresh.setWholeText(text);
    QTRY_VERIFY_WITH_TIMEOUT(fresh.isColoured(), 60000);
    QCOMPARE(styles(editor), styles(fresh));
}

namespace {

// Notes the lines in view that were last painted before they were coloured. Only paints across
// the whole width count: the caret's blinking repaints a few pixels.
class PaintWatcher : public QObject {
public:
    explicit PaintWatcher(CodeEditor *editor) : m_editor(editor) { editor->viewport()->installEventFilter(this); }
    QSet<long> paintedUncoloured;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() != QEvent::Paint)
            return false;
        const QRect painted = static_cast<QPaintEvent *>(event)->rect();
        if (painted.left() > 0 || painted.right() < m_editor->viewport()->width() - 1)
            return false;
        const long first = m_editor->SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE);
        const long height = m_editor->SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 0UL);
        const long lines = m_editor->SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT);
        for (long line = first + painted.top() / height; line <= first + painted.bottom() / height && line < lines;
             ++line) {
            if (m_editor->colouredEnd() >=
                m_editor->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line)))
                paintedUncoloured.remove(line);
            else
                paintedUncoloured.insert(line);
        }
        return false;
    }

private:
    CodeEditor *m_editor;
};

} // namespace

// The colouring repaints only lines in view whose colours it changed; whatever was painted before
// it was coloured is painted again once it is, after opening and after typing far down a page.
void TestCodeEditor::viewRepaintedOnceColoured() {
    QString page;
    for (int i = 0; i < 20000; ++i)
        page += QStringLiteral("<p class=\"c%1\">段落 %1</p>\r\n").arg(i);
    CodeEditor editor;
    editor.resize(400, 300);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    PaintWatcher watcher(&editor);
    editor.setWholeText(page);
    QTRY_VERIFY_WITH_TIMEOUT(editor.isColoured(), 60000);
    QTRY_VERIFY(watcher.paintedUncoloured.isEmpty());

    const int line = 15000;
    editor.setCursorPosition(line, 0);
    editor.ensureLineVisible(line);
    QTRY_VERIFY(watcher.paintedUncoloured.isEmpty());
    editor.selectRange(page.indexOf(QStringLiteral("<p class=\"c14990\"")), 0);
    editor.replaceSelection(QStringLiteral("<b>"));
    QTRY_VERIFY(!watcher.paintedUncoloured.isEmpty() || editor.isColoured());
    QTRY_VERIFY_WITH_TIMEOUT(editor.isColoured(), 60000);
    QTRY_VERIFY(watcher.paintedUncoloured.isEmpty());
}

namespace {

// Many lines of paragraphs, for a page longer than the first slices of colouring.
QString paragraphs(int count) {
    QString page;
    for (int i = 0; i < count; ++i)
        page += QStringLiteral("<p class=\"c%1\">段落 %1</p>\r\n").arg(i);
    return page;
}

} // namespace

void TestCodeEditor::togglesComments_data() {
    QTest::addColumn<QString>("marked"); // the caret at '|', or a selection between '«' and '»'
    QTest::addColumn<QString>("expected");
    QTest::newRow("markup line") << "<p>|文字</p>"
                                 << "<!-- <p>文字</p> -->";
    QTest::newRow("markup lines, indented") << "<ul>\r\n  «<li>一</li>\r\n  <li>二»</li>\r\n</ul>"
                                            << "<ul>\r\n  <!-- <li>一</li>\r\n  <li>二</li> -->\r\n</ul>";
    QTest::newRow("markup comment taken off") << "  <!-- <b>|𠀀</b> -->"
                                              << "  <b>𠀀</b>";
    QTest::newRow("style line") << "<style>\r\np {\r\n  col|or: red;\r\n}\r\n</style>"
                                << "<style>\r\np {\r\n  /* color: red; */\r\n}\r\n</style>";
    // A selection that ends at a line's start leaves that line alone.
    QTest::newRow("style rule") << "<style>\r\n«p {\r\n  color: red;\r\n}\r\n»</style>"
                                << "<style>\r\n/* p {\r\n  color: red;\r\n} */\r\n</style>";
    QTest::newRow("script line") << "<script>\r\nalert('中文');|\r\n</script>"
                                 << "<script>\r\n// alert('中文');\r\n</script>";
    QTest::newRow("script lines") << "<script>\r\n«if (a) {\r\n\r\n  f();\r\n}»\r\n</script>"
                                  << "<script>\r\n// if (a) {\r\n\r\n//   f();\r\n// }\r\n</script>";
    QTest::newRow("script comment taken off") << "<script>\r\n  // f();|\r\n</script>"
                                              << "<script>\r\n  f();\r\n</script>";
    // The caret's line far down a page just opened: its language is known before the
    // background colouring gets there.
    const QString page = paragraphs(20000);
    QTest::newRow("script far down a page just opened")
        << page + "<script>\r\nvar a = 1;|\r\n</script>" << page + "<script>\r\n// var a = 1;\r\n</script>";
}

// Comments out the lines and back; each way is one undo step.
void TestCodeEditor::togglesComments() {
    QFETCH(QString, marked);
    QFETCH(QString, expected);
    QString text = marked;
    int start = int(text.indexOf(u'«'));
    int length = 0;
    if (start >= 0) {
        text.remove(start, 1);
        length = int(text.indexOf(u'»')) - start;
        text.remove(start + length, 1);
    } else {
        start = int(text.indexOf(u'|'));
        text.remove(start, 1);
    }
    CodeEditor editor;
    editor.setWholeText(text);
    editor.selectRange(start, length);
    editor.toggleComment();
    QCOMPARE(editor.wholeText(), expected);
    editor.toggleComment();
    QCOMPARE(editor.wholeText(), text);
    editor.undo();
    QCOMPARE(editor.wholeText(), expected);
    editor.undo();
    QCOMPARE(editor.wholeText(), text);
}

void TestCodeEditor::foldsElementsCommentsAndBlocks_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("shown"); // the lines left to see once everything is folded
    QTest::newRow("element") << "<div>\r\n  <p>一</p>\r\n  <p>二</p>\r\n</div>\r\n" << QList<int>{0, 4};
    QTest::newRow("nested elements") << "<ul>\r\n<li>\r\n一\r\n</li>\r\n</ul>\r\n<p>二</p>" << QList<int>{0, 5};
    QTest::newRow("comment") << "<!-- 一\r\n二 -->\r\n<p>三</p>" << QList<int>{0, 2};
    QTest::newRow("script") << "<script>\r\nvar a = 1;\r\nf();\r\n</script>\r\n" << QList<int>{0, 4};
    QTest::newRow("style") << "<style>\r\np {\r\n  color: red;\r\n}\r\n</style>\r\n" << QList<int>{0, 5};
    // Folded right after opening, before the background colouring has been down the page.
    QTest::newRow("large page just opened")
        << "<body>\r\n" + paragraphs(20000) + "</body>\r\n<p>尾</p>" << QList<int>{0, 20002};
}

void TestCodeEditor::foldsElementsCommentsAndBlocks() {
    QFETCH(QString, text);
    QFETCH(QList<int>, shown);
    CodeEditor editor;
    editor.resize(400, 300);
    editor.show();
    editor.setWholeText(text);
    editor.foldEverything(true);
    const long lines = editor.SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT);
    QList<int> visible;
    for (long line = 0; line < lines; ++line)
        if (editor.SendScintilla(QsciScintillaBase::SCI_GETLINEVISIBLE, static_cast<unsigned long>(line)))
            visible.append(int(line));
    QCOMPARE(visible, shown);
    // The caret shows: it is on a line that can be seen.
    QVERIFY(editor.SendScintilla(
        QsciScintillaBase::SCI_GETLINEVISIBLE,
        static_cast<unsigned long>(editor.SendScintilla(
            QsciScintillaBase::SCI_LINEFROMPOSITION,
            static_cast<unsigned long>(editor.SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS))))));
    editor.foldEverything(false);
    for (long line = 0; line < lines; ++line)
        QVERIFY(editor.SendScintilla(QsciScintillaBase::SCI_GETLINEVISIBLE, static_cast<unsigned long>(line)));
    QCOMPARE(editor.wholeText(), text);
}

// A larger font makes the text taller and the line numbers wider, so that six digits still fit.
void TestCodeEditor::fontSizeWidensLineNumbers() {
    CodeEditor editor;
    editor.setWholeText(QStringLiteral("<p>文字</p>"));
    const auto lineHeight = [&] { return editor.SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 0UL); };
    EditorSettings settings;
    settings.fontSize = 9;
    editor.applySettings(settings);
    const int smallMargin = editor.marginWidth(0);
    const long smallLine = lineHeight();
    settings.fontSize = 24;
    editor.applySettings(settings);
    QVERIFY2(editor.marginWidth(0) > smallMargin * 2,
             qPrintable(QStringLiteral("%1 -> %2").arg(smallMargin).arg(editor.marginWidth(0))));
    QVERIFY2(lineHeight() > smallLine * 2, qPrintable(QStringLiteral("%1 -> %2").arg(smallLine).arg(lineHeight())));
}

PAGORA_TEST_MAIN(TestCodeEditor)
#include "tst_codeeditor.moc"
