#include "base/app/appstate.h"
#include "gui/document/pagedocument.h"
#include "gui/editor/codeeditor.h"
#include "support/testmain.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

class TestPageDocument : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void rangesAndLines_data();
    void rangesAndLines();
    void offsetsFollowEdits_data();
    void offsetsFollowEdits();
    void lineEndsSplitAndJoined_data();
    void lineEndsSplitAndJoined();
    void replaceIsOneUndoStep();
    void undoStepGroupsChanges();
    void editedInOffsets();
    void marksPerKind();
    void styledText();
    void visibleSpan();
    void unsavedChange();
    void projectChanges();

private:
    AppState *m_state = nullptr;
    CodeEditor *m_editor = nullptr;
    PageDocument *m_document = nullptr;
};

namespace {

// Four bytes in the editor, two units here; three bytes and one unit; one and one.
const QString wide = QStringLiteral("\U00020000");
const QString cjk = QStringLiteral("汉");

// Every line start of a text, as the editor counts lines (CR, LF and CR LF each end one).
QList<int> lineStarts(const QString &text) {
    QList<int> starts{0};
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            continue;
        if (text[i] == u'\r' || text[i] == u'\n')
            starts.append(i + 1);
    }
    return starts;
}

} // namespace

void TestPageDocument::init() {
    m_state = new AppState;
    m_state->initialise();
    m_editor = new CodeEditor;
    m_document = new PageDocument(m_editor, *m_state);
}

void TestPageDocument::cleanup() {
    delete m_editor; // and the document with it
    delete m_state;
}

void TestPageDocument::rangesAndLines_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("ascii, CR LF") << QStringLiteral("<p>a</p>\r\n<b>\r\nend");
    QTest::newRow("CJK") << QStringLiteral("<p>") + cjk + cjk + QStringLiteral("</p>\r\n") + cjk +
                                QStringLiteral("\rx\n");
    QTest::newRow("non-BMP") << wide + QStringLiteral("a") + wide + wide + QStringLiteral("\r\n") + wide;
    QTest::newRow("mixed, one long line") << (QStringLiteral("a") + cjk + wide + QStringLiteral("é")).repeated(500);
}

void TestPageDocument::rangesAndLines() {
    QFETCH(QString, text);
    m_editor->setWholeText(text);
    QCOMPARE(m_document->length(), text.size());
    QCOMPARE(m_document->text(), text);
    // Every range between character boundaries, read in an order that jumps back and forth.
    QList<int> bounds;
    for (int i = 0; i <= text.size(); ++i)
        if (i == text.size() || !text[i].isLowSurrogate())
            bounds.append(i);
    QRandomGenerator random(7);
    for (int k = 0; k < 400; ++k) {
        int from = bounds[random.bounded(int(bounds.size()))];
        int to = bounds[random.bounded(int(bounds.size()))];
        if (from > to)
            std::swap(from, to);
        QCOMPARE(m_document->text(from, to), text.mid(from, to - from));
    }
    // A range running past the end ends there.
    QCOMPARE(m_document->text(bounds[bounds.size() / 2], int(text.size()) + 100), text.mid(bounds[bounds.size() / 2]));
    const QList<int> starts = lineStarts(text);
    QCOMPARE(m_document->lineCount(), starts.size());
    for (int line = 0; line < starts.size(); ++line) {
        QCOMPARE(m_document->lineStart(line), starts[line]);
        QCOMPARE(m_document->lineOfOffset(starts[line]), line);
    }
    // An offset between the halves of a surrogate pair stands for the character.
    const int half = int(text.indexOf(wide)) + 1;
    if (half > 0)
        QCOMPARE(m_document->text(half, half + 1), wide);
}

void TestPageDocument::offsetsFollowEdits_data() {
    QTest::addColumn<bool>("throughEditor"); // edits made by the editor itself, not the document
    QTest::addColumn<bool>("followed");      // someone listens to edited(), which measures removals
    QTest::newRow("document") << false << false;
    QTest::newRow("editor") << true << false;
    QTest::newRow("editor, followed") << true << true;
}

void TestPageDocument::offsetsFollowEdits() {
    QFETCH(bool, throughEditor);
    QFETCH(bool, followed);
    int removed = 0;
    if (followed)
        connect(m_document, &PageDocument::edited, this, [&removed](const PageEdit &edit) { removed += edit.removed; });
    // Random edits on a page of one long line, where offsets convert from the place converted
    // last: after each, ranges around it and far from it read as in a copy kept aside.
    QString model = (QStringLiteral("ab") + cjk + wide + QStringLiteral("\r\n")).repeated(20) +
                    (cjk + wide + QStringLiteral("xyz")).repeated(300);
    m_editor->setWholeText(model);
    const QStringList pieces{QString(), QStringLiteral("q"), cjk, wide, wide + cjk + QStringLiteral("\r\n")};
    QRandomGenerator random(11);
    // Character boundaries, between the CR and LF of a line end too.
    auto boundary = [&](int at) {
        const bool inside = at > 0 && at < model.size() && model[at].isLowSurrogate();
        return inside ? at - 1 : at;
    };
    for (int k = 0; k < 300; ++k) {
        const int from = boundary(random.bounded(int(model.size()) + 1));
        const int to = boundary(qMin(int(model.size()), from + int(random.bounded(6))));
        const int after = boundary(qMin(int(model.size()), to + int(random.bounded(40))));
        const QString with = pieces[random.bounded(int(pieces.size()))];
        // Read up to a place after the edit, so that the place remembered has to follow it.
        QCOMPARE(m_document->text(from, after), model.mid(from, after - from));
        if (throughEditor) {
            // The editor's own change, in its bytes: the document hears of it only afterwards.
            const QByteArray bytes = with.toUtf8();
            const long start = long(model.left(from).toUtf8().size());
            m_editor->SendScintilla(QsciScintillaBase::SCI_DELETERANGE, static_cast<unsigned long>(start),
                                    long(model.mid(from, to - from).toUtf8().size()));
            m_editor->SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, static_cast<unsigned long>(start),
                                    bytes.constData());
        } else {
            m_document->replace(from, to, with);
        }
        model.replace(from, to - from, with);
        const int moved = after + int(with.size()) - (to - from);
        const int end = boundary(qMin(int(model.size()), moved + 3));
        QCOMPARE(m_document->text(moved, end), model.mid(moved, end - moved));
        QCOMPARE(m_document->text(from, moved), model.mid(from, moved - from));
        const int far = boundary(random.bounded(int(model.size()) + 1));
        QCOMPARE(m_document->text(far, int(model.size())), model.mid(far));
        QCOMPARE(m_document->length(), model.size());
    }
    QCOMPARE(m_document->text(), model);
    QCOMPARE(removed > 0, followed);
}

void TestPageDocument::lineEndsSplitAndJoined_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("with");
    const QString page = QStringLiteral("x\r\nab\r\ncd\r\n") + cjk + QStringLiteral("ef");
    QTest::newRow("removal starting at an LF") << page << 2 << 5 << QString();
    QTest::newRow("removal ending at a CR") << page << 0 << 2 << QString();
    QTest::newRow("text put between CR and LF") << page << 2 << 2 << QStringLiteral("q") + wide;
    QTest::newRow("CR and LF brought together") << QStringLiteral("a\rq\nb\r\nc") << 2 << 3 << QString();
    QTest::newRow("LF put after a CR") << QStringLiteral("a\rb\r\nc") << 2 << 2 << QStringLiteral("\n");
    QTest::newRow("CR put before an LF") << QStringLiteral("a\nb\r\nc") << 1 << 1 << QStringLiteral("\r");
}

void TestPageDocument::lineEndsSplitAndJoined() {
    QFETCH(QString, text);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, with);
    // Edits that part a CR from its LF, or bring them together, change the number of lines
    // without touching a line end as a whole; lines and offsets must still convert right.
    m_editor->setWholeText(text);
    QCOMPARE(m_document->lineStart(2), lineStarts(text).value(2));
    m_document->replace(from, to, with);
    text.replace(from, to - from, with);
    QCOMPARE(m_document->text(), text);
    const QList<int> starts = lineStarts(text);
    for (int line = 0; line < starts.size(); ++line) {
        QCOMPARE(m_document->lineStart(line), starts[line]);
        QCOMPARE(m_document->lineOfOffset(starts[line]), line);
        QCOMPARE(m_document->text(starts[line], int(text.size())), text.mid(starts[line]));
    }
    m_editor->selectRange(int(text.size()) - 2, 2);
    QCOMPARE(m_editor->selectedText(), text.right(2));
}

void TestPageDocument::replaceIsOneUndoStep() {
    const QString text = wide + QStringLiteral("<p>") + cjk + QStringLiteral("</p>");
    m_editor->setWholeText(text);
    m_document->setModified(false);
    QSignalSpy modified(m_document, &PageDocument::modificationChanged);
    m_document->replace(3, 4, QStringLiteral("one") + wide + QStringLiteral("two"));
    QCOMPARE(m_document->text(), wide + QStringLiteral("<") + QStringLiteral("one") + wide + QStringLiteral("two") +
                                     QStringLiteral(">") + cjk + QStringLiteral("</p>"));
    QVERIFY(m_document->isModified());
    QCOMPARE(modified.size(), 1);
    m_editor->undo();
    QCOMPARE(m_document->text(), text);
    QVERIFY(!m_document->isModified());
    QVERIFY(!m_editor->isUndoAvailable());
}

void TestPageDocument::undoStepGroupsChanges() {
    m_editor->setWholeText(cjk + QStringLiteral("abc") + wide + QStringLiteral("def"));
    {
        PageDocument::UndoStep step(*m_document);
        m_document->replace(7, 8, QStringLiteral("F"));
        m_document->replace(1, 2, QString());
        m_document->replace(0, 0, QStringLiteral("<"));
    }
    QCOMPARE(m_document->text(), QStringLiteral("<") + cjk + QStringLiteral("bc") + wide + QStringLiteral("dFf"));
    m_editor->undo();
    QCOMPARE(m_document->text(), cjk + QStringLiteral("abc") + wide + QStringLiteral("def"));
    QVERIFY(!m_editor->isUndoAvailable());
}

void TestPageDocument::editedInOffsets() {
    m_editor->setWholeText(wide + QStringLiteral("a\r\n") + cjk + QStringLiteral("b\r\nc"));
    QSignalSpy edited(m_document, &PageDocument::edited);
    QSignalSpy changed(m_document, &PageDocument::textChanged);
    m_document->replace(5, 6, wide + QStringLiteral("\r\nx")); // 汉 → 𠀀 CR LF x
    // A replacement is a removal and then an insertion.
    QCOMPARE(edited.size(), 2);
    QCOMPARE(changed.size(), 2);
    const auto removal = edited.at(0).at(0).value<PageEdit>();
    QCOMPARE(removal.offset, 5);
    QCOMPARE(removal.removed, 1);
    QCOMPARE(removal.inserted, 0);
    QCOMPARE(removal.endLine, 2);
    QCOMPARE(removal.endLineStart, 5);
    const auto insertion = edited.at(1).at(0).value<PageEdit>();
    QCOMPARE(insertion.offset, 5);
    QCOMPARE(insertion.inserted, 5);
    QCOMPARE(insertion.removed, 0);
    QCOMPARE(insertion.linesAdded, 1);
    QCOMPARE(insertion.endLine, 3);
    QCOMPARE(insertion.endLineStart, 9);
}

void TestPageDocument::marksPerKind() {
    using Mark = PageDocument::Mark;
    using Span = PageDocument::Span;
    const QString text = wide + cjk + QStringLiteral("find＝find") + wide + QStringLiteral("find");
    m_editor->setWholeText(text);
    const Span whole{0, int(text.size())};
    m_document->setMarks(Mark::FindHit, whole, {{3, 7}, {8, 12}, {14, 18}});
    m_document->setMarks(Mark::LookAlike, whole, {{7, 8}});
    for (const Span &hit : {Span{3, 7}, Span{8, 12}, Span{14, 18}})
        for (int at = hit.from; at < hit.to; ++at)
            QCOMPARE(m_document->markAt(Mark::FindHit, at), hit);
    QVERIFY(!m_document->markAt(Mark::FindHit, 7).isValid());
    QVERIFY(!m_document->markAt(Mark::FindHit, 2).isValid());
    QCOMPARE(m_document->markAt(Mark::LookAlike, 7), (Span{7, 8}));
    // The kinds are the editor's indicators of old, each with a look of its own.
    QCOMPARE(m_editor->SendScintilla(QsciScintillaBase::SCI_INDICATORVALUEAT, 8, m_editor->positionOfOffset(3)), 1L);
    QCOMPARE(m_editor->SendScintilla(QsciScintillaBase::SCI_INDICATORVALUEAT, 10, m_editor->positionOfOffset(7)), 1L);
    QCOMPARE(m_editor->SendScintilla(QsciScintillaBase::SCI_INDICGETSTYLE, 9),
             long(QsciScintillaBase::INDIC_STRAIGHTBOX));
    // Setting marks in a span clears only that span, and only of its kind.
    m_document->setMarks(Mark::FindHit, Span{8, 18}, {{14, 16}});
    QCOMPARE(m_document->markAt(Mark::FindHit, 3), (Span{3, 7}));
    QVERIFY(!m_document->markAt(Mark::FindHit, 9).isValid());
    QCOMPARE(m_document->markAt(Mark::FindHit, 15), (Span{14, 16}));
    m_document->clearMarks(Mark::FindHit);
    QVERIFY(!m_document->markAt(Mark::FindHit, 3).isValid());
    QCOMPARE(m_document->markAt(Mark::LookAlike, 7), (Span{7, 8}));
}

void TestPageDocument::styledText() {
    const QString text = QStringLiteral("<p>") + wide + cjk + QStringLiteral("</p><!--") + wide + QStringLiteral("-->");
    m_editor->setWholeText(text);
    QTRY_VERIFY_WITH_TIMEOUT(m_document->isStyled(), 30000);
    QCOMPARE(m_document->styledEnd(), text.size());
    QByteArray styles;
    QCOMPARE(m_document->styledText(1, int(text.size()), &styles), text.mid(1));
    QCOMPARE(styles.size(), text.size() - 1);
    // Each unit has the style of its character, both halves of a pair alike.
    for (int i = 1; i < text.size(); ++i) {
        const int character = text[i].isLowSurrogate() ? i - 1 : i;
        QCOMPARE(int(styles[i - 1]), m_document->styleAt(character));
    }
    QCOMPARE(int(styles[3]), int(styles[4]));
    QVERIFY(styles[0] != styles[int(text.indexOf(u'!'))]); // a tag, and a comment
}

void TestPageDocument::visibleSpan() {
    QString text;
    for (int i = 0; i < 400; ++i)
        text += wide + QStringLiteral("line %1\r\n").arg(i);
    m_editor->setWholeText(text);
    m_editor->resize(400, 300);
    m_editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_editor));
    const long onScreen = m_editor->SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN);
    QVERIFY(onScreen > 2);
    m_document->setFirstVisibleLine(100);
    const PageDocument::Span span = m_document->visibleSpan(3, 1 << 20);
    QCOMPARE(span.from, m_document->lineStart(100));
    QCOMPARE(span.to, m_document->lineStart(100 + int(onScreen) + 4));
    // A limit in bytes cuts the span before the character it reaches, never inside one.
    const PageDocument::Span cut = m_document->visibleSpan(3, 7);
    QCOMPARE(cut.from, span.from);
    QCOMPARE(m_document->text(cut.from, cut.to), wide + QStringLiteral("li"));
}

void TestPageDocument::unsavedChange() {
    m_editor->setWholeText(QStringLiteral("old"));
    m_document->setModified(false);
    QString seen = QStringLiteral("not called");
    bool modifiedThen = false;
    m_document->setTextAsUnsavedChange(QByteArray("new ") + wide.toUtf8(), [&] {
        seen = m_document->text();
        modifiedThen = m_document->isModified();
    });
    QCOMPARE(seen, QString());
    QVERIFY(modifiedThen);
    QCOMPARE(m_document->text(), QStringLiteral("new ") + wide);
    QVERIFY(m_document->isModified());
    QCOMPARE(m_document->selectionStart(), 0);
    // Undo goes back to the empty page, still unsaved; redo and undo never reach a saved state.
    m_editor->undo();
    QCOMPARE(m_document->text(), QString());
    QVERIFY(m_document->isModified());
    QVERIFY(!m_editor->isUndoAvailable());
    m_editor->redo();
    QCOMPARE(m_document->text(), QStringLiteral("new ") + wide);
    QVERIFY(m_document->isModified());
}

void TestPageDocument::projectChanges() {
    QSignalSpy changed(m_document, &PageDocument::projectChanged);
    CurrentProject project = m_document->currentProject();
    QCOMPARE(captionFor(*m_state), QStringLiteral("新工程 - Pagora2 Build 2600"));
    project.title = QStringLiteral("站");
    project.caption = CurrentProject::Caption::TitleOnly;
    project.projectPath = QStringLiteral("/p/站.pgj");
    project.setPage(QStringLiteral("/p/站.pgw"), QStringLiteral("站.pgw"));
    project.saved = true;
    m_document->setCurrentProject(project);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(m_state->currentProject(), project);
    QCOMPARE(m_document->currentProject().pageRecord, QStringLiteral("站.pgw"));
    QCOMPARE(captionFor(*m_state), QStringLiteral("站 - Pagora2 "));
    // The same record again is no change.
    m_document->setCurrentProject(project);
    QCOMPARE(changed.size(), 1);
}

PAGORA_TEST_MAIN(TestPageDocument)
#include "tst_pagedocument.moc"
