/*
 * Checks the typing aids of a standalone CodeEditor with no main window: closing tags, completion
 * lists for names and attribute values, keeping input-method keys, indenting on Enter, and typing
 * at several carets. Each test builds a fresh editor with editorWith, shown, focused and with the
 * caret at the end, and cleanup destroys it. Settings reach the editor in two ways: saved before
 * the editor is built, or passed to applySettings on a live one. init clears the "typing" settings
 * group, so what one test saves does not carry over to the next.
 */
#include "gui/editor/codeeditor.h"
#include "gui/editor/typingaids.h"
#include "support/testmain.h"

#include <QClipboard>
#include <QInputMethodEvent>

class TestTypingAids : public QObject {
    Q_OBJECT

private:
    // Owned here; each editorWith call replaces it, so the previous editor is destroyed.
    std::unique_ptr<CodeEditor> m_editor;

    // An editor holding `text` with the caret at its end.
    CodeEditor &editorWith(const QString &text) {
        m_editor = std::make_unique<CodeEditor>();
        // Sizing and showing the widget give the mouse tests real positions and let
        // qWaitForWindowExposed succeed.
        m_editor->resize(600, 400);
        m_editor->show();
        m_editor->setFocus();
        m_editor->setWholeText(text);
        // Offsets count UTF-16 units, so the text's size is the offset after its last character.
        m_editor->selectRange(int(text.size()), 0);
        return *m_editor;
    }

    // Empty preedit and commit strings stand for the steps of composing; the event carries no
    // attributes.
    void sendInputMethod(const QString &preedit, const QString &commit) {
        QInputMethodEvent event(preedit, {});
        // A commit string is set only when one is given, so a preedit-only event inserts nothing.
        if (!commit.isEmpty())
            event.setCommitString(commit);
        QCoreApplication::sendEvent(m_editor.get(), &event);
    }

private slots:
    // switchesTurnTheAidsOff saves settings under this group that the other tests must not start
    // with.
    void init() { QSettings().remove(QStringLiteral("typing")); }

    void cleanup() { m_editor.reset(); }

    void closesTags_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("caret");
        // The end tag goes in after the caret, which stays between the tags at offset 5.
        QTest::newRow("start tag") << ""
                                   << "<div>"
                                   << "<div></div>" << 5;
        // The offsets count UTF-16 units: "<p>中文𠀀" is 3 + 2 + 2 = 7 units, because 𠀀 is a
        // surrogate pair, and "<b>" brings the caret to 10.
        QTest::newRow("after Chinese and non-BMP") << "<p>中文𠀀"
                                                   << "<b>"
                                                   << "<p>中文𠀀<b></b>" << 10;
        // "</" is completed with the name of the open element: 11 units before it plus "</li>"
        // puts the caret at 16.
        QTest::newRow("end tag named") << "<ul>\r\n<li>一"
                                       << "</"
                                       << "<ul>\r\n<li>一</li>" << 16;
        QTest::newRow("void element") << ""
                                      << "<br>"
                                      << "<br>" << 4;
        // A '>' inside quotes does not end the tag; the caret stops at 15, after the real '>'.
        QTest::newRow("'>' in a quoted value") << ""
                                               << "<a title=\"a>b\">"
                                               << "<a title=\"a>b\"></a>" << 15;
        // A '>' in text, not ending a tag, adds nothing.
        QTest::newRow("'>' in text") << "<p>"
                                     << "a > b"
                                     << "<p>a > b" << 8;
        // "</" typed before the end tag put in after '>' adds no second one.
        QTest::newRow("end tag already there") << ""
                                               << "<div></"
                                               << "<div></</div>" << 7;
    }

    void closesTags() {
        QFETCH(QString, before);
        QFETCH(QString, typed);
        QFETCH(QString, after);
        QFETCH(int, caret);
        CodeEditor &editor = editorWith(before);
        QTest::keyClicks(&editor, typed);
        QCOMPARE(editor.wholeText(), after);
        QCOMPARE(editor.caretOffset(), caret);
    }

    void startTagBeforeItsEndTagGetsNoSecond() {
        CodeEditor &editor = editorWith(QStringLiteral("</p>"));
        // The caret goes to offset 0, before an existing end tag of the same name, so typing "<p>"
        // adds no second one.
        editor.selectRange(0, 0);
        QTest::keyClicks(&editor, QStringLiteral("<p>"));
        QCOMPARE(editor.wholeText(), QStringLiteral("<p></p>"));
    }

    void completesElementThenCloses() {
        CodeEditor &editor = editorWith(QStringLiteral("<body>\r\n"));
        QTest::keyClicks(&editor, QStringLiteral("<di"));
        // Typing a name after '<' opens the list; Return takes the entry and closes it, and the
        // following '>' adds the end tag.
        QVERIFY(editor.isListActive());
        QTest::keyClick(&editor, Qt::Key_Return);
        QVERIFY(!editor.isListActive());
        QCOMPARE(editor.wholeText(), QStringLiteral("<body>\r\n<div"));
        QTest::keyClicks(&editor, QStringLiteral(">"));
        QCOMPARE(editor.wholeText(), QStringLiteral("<body>\r\n<div></div>"));
    }

    void completesAttributeAndValue() {
        CodeEditor &editor = editorWith(QStringLiteral("<p>说明</p><input "));
        QTest::keyClicks(&editor, QStringLiteral("ty"));
        QVERIFY(editor.isListActive());
        QTest::keyClick(&editor, Qt::Key_Return);
        QCOMPARE(editor.wholeText(), QStringLiteral("<p>说明</p><input type=\"\""));
        // Taking an attribute adds its quotes and leaves the caret between them.
        QCOMPARE(editor.caretOffset(), int(editor.wholeText().size()) - 1);
        // The value list opens after a delay, so QTRY_VERIFY polls for it.
        QTRY_VERIFY(editor.isListActive()); // the input types
        QTest::keyClicks(&editor, QStringLiteral("ch"));
        QTest::keyClick(&editor, Qt::Key_Return);
        QCOMPARE(editor.wholeText(), QStringLiteral("<p>说明</p><input type=\"checkbox\""));
        // The whole choice undoes as one step, back to what was typed.
        editor.undo();
        QCOMPARE(editor.wholeText(), QStringLiteral("<p>说明</p><input type=\"ch\""));
    }

    void inputMethodKeepsItsKeys() {
        CodeEditor &editor = editorWith(QStringLiteral("<p>"));
        QTest::keyClicks(&editor, QStringLiteral("<d"));
        QVERIFY(editor.isListActive());
        // Composing closes the list, so that the keys that pick a candidate of the input method
        // (Return, arrows, digits) do not pick a name here.
        sendInputMethod(QStringLiteral("zhong"), {});
        QVERIFY(!editor.isListActive());
        sendInputMethod(QStringLiteral("zhongwen"), {});
        QVERIFY(!editor.isListActive());
        sendInputMethod({}, QStringLiteral("中文"));
        QVERIFY(!editor.isListActive());
        // Typed text and committed text stay as given; no name was taken from the list.
        QCOMPARE(editor.wholeText(), QStringLiteral("<p><d中文"));
        // Composing right after '<' closes the list too.
        editor.setWholeText(QStringLiteral("<p>"));
        editor.selectRange(3, 0);
        QTest::keyClicks(&editor, QStringLiteral("<"));
        QVERIFY(editor.isListActive());
        sendInputMethod(QStringLiteral("a"), {});
        QVERIFY(!editor.isListActive());
    }

    void switchesTurnTheAidsOff() {
        EditorSettings stored;
        stored.completion = false;
        stored.closeTags = false;
        // Saved before editorWith, so the new editor starts with both aids off: no list opens and
        // "</" stays as typed.
        stored.save();
        CodeEditor &editor = editorWith(QStringLiteral("<ul>"));
        QTest::keyClicks(&editor, QStringLiteral("<li>x</"));
        QVERIFY(!editor.isListActive());
        QCOMPARE(editor.wholeText(), QStringLiteral("<ul><li>x</"));
    }

    void settingsTakeEffectAtOnce() {
        CodeEditor &editor = editorWith(QStringLiteral("<p>"));
        QTest::keyClicks(&editor, QStringLiteral("<d"));
        QVERIFY(editor.isListActive());
        EditorSettings settings;
        settings.completion = false;
        settings.closeTags = false;
        // applySettings closes a list that is already open.
        editor.applySettings(settings);
        QVERIFY(!editor.isListActive());
        QTest::keyClicks(&editor, QStringLiteral("iv><i"));
        QVERIFY(!editor.isListActive());
        QCOMPARE(editor.wholeText(), QStringLiteral("<p><div><i"));
        // Only tag closing is switched back on, so the next '>' adds "</i>" while completion stays
        // off.
        settings.closeTags = true;
        editor.applySettings(settings);
        QTest::keyClicks(&editor, QStringLiteral(">"));
        QCOMPARE(editor.wholeText(), QStringLiteral("<p><div><i></i>"));
    }

    // Enter keeps the line's indentation, one level more inside an element.
    void indentsAfterEnter_data() {
        QTest::addColumn<QString>("marked"); // the caret at '|'
        // With 0 the editor indents with tabs of width 4; otherwise with that many spaces.
        QTest::addColumn<int>("spaces");     // indenting with this many spaces, or tabs if 0
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("expected");
        QTest::newRow("keeps indentation") << "  <p>段落</p>|" << 0 << true << "  <p>段落</p>\r\n  |";
        QTest::newRow("after start tag") << "<div>|" << 0 << true << "<div>\r\n\t|";
        // Between a start tag and its end tag, Enter adds an indented empty line and moves the end
        // tag to its own line.
        QTest::newRow("between start and end tag") << "<div>|</div>" << 0 << true << "<div>\r\n\t|\r\n</div>";
        QTest::newRow("with spaces, indented")
            << "  <ul class=\"列表\">|</ul>" << 2 << true << "  <ul class=\"列表\">\r\n    |\r\n  </ul>";
        QTest::newRow("start tag not finished") << "<div class=\"a\"|" << 0 << true << "<div class=\"a\"\r\n\t|";
        QTest::newRow("void element") << "\t<br>|" << 0 << true << "\t<br>\r\n\t|";
        QTest::newRow("element ended on the line") << "\t<li>一</li>|" << 0 << true << "\t<li>一</li>\r\n\t|";
        // In a script the braces are handled alike: the closing brace moves down and the new line
        // gets one level of 4 spaces.
        QTest::newRow("script block") << "<script>\r\nfunction f() {|}\r\n</script>" << 4 << true
                                      << "<script>\r\nfunction f() {\r\n    |\r\n}\r\n</script>";
        // Inside a comment the tag is not counted, and the new line gets no indentation.
        QTest::newRow("comment") << "<!-- <div>|" << 0 << true << "<!-- <div>\r\n|";
        // The rest of a split line is indented one level, because it is inside <p>.
        QTest::newRow("middle of a line") << "<p>𠀀中|文</p>" << 0 << true << "<p>𠀀中\r\n\t|文</p>";
        // Switched off, Enter breaks the line with no indentation at all, not even the line's own
        // two spaces.
        QTest::newRow("switched off") << "  <div>|</div>" << 0 << false << "  <div>\r\n|</div>";
    }

    void indentsAfterEnter() {
        QFETCH(QString, marked);
        QFETCH(int, spaces);
        QFETCH(bool, on);
        QFETCH(QString, expected);
        const qsizetype caret = marked.indexOf(u'|');
        // The marker is taken out of a copy, so marked still holds it for the caret offset.
        const QString text = QString(marked).remove(caret, 1);
        CodeEditor &editor = editorWith(text);
        EditorSettings settings;
        settings.indentWithTabs = spaces == 0;
        settings.tabWidth = spaces == 0 ? 4 : spaces;
        settings.autoIndent = on;
        editor.applySettings(settings);
        // The caret is placed after applySettings, once the settings are in force.
        editor.selectRange(int(caret), 0);
        QTest::keyClick(&editor, Qt::Key_Return);
        QCOMPARE(editor.wholeText(), QString(expected).remove(u'|'));
        // The expected caret is where '|' stands in the expected text.
        QCOMPARE(editor.caretOffset(), int(expected.indexOf(u'|')));
        // One undo takes back the line break with its indentation.
        editor.undo();
        QCOMPARE(editor.wholeText(), text);
    }

    // Typing, deleting and pasting go to every caret: carets added with Ctrl+click, a rectangle
    // made with Alt+drag, and occurrences added with Ctrl+D.
    void typesAtEveryCaret() {
        const QString list = QStringLiteral("<li>一</li>\r\n<li>二</li>\r\n<li>三</li>\r\n");
        CodeEditor &editor = editorWith(list);
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        // Turns an offset into widget coordinates through Scintilla's position queries.
        const auto pointAt = [&](int offset) {
            const long position = editor.positionOfOffset(offset);
            const QPoint point(int(editor.SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, position)),
                               int(editor.SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, position)));
            return point + QPoint(1, 2); // inside the character cell, on its left half
        };
        // Carets after "<li>" on the first and the third line.
        editor.selectRange(4, 0);
        // Offset 28 is after "<li>" on the third line: each of the first two lines is 4 + 1 + 5 +
        // 2 = 12 units, so 24 + 4 = 28.
        QTest::mouseClick(editor.viewport(), Qt::LeftButton, Qt::ControlModifier, pointAt(28));
        QCOMPARE(editor.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONS), 2L);
        QTest::keyClicks(&editor, QStringLiteral("ab"));
        QTest::keyClick(&editor, Qt::Key_Backspace);
        QApplication::clipboard()->setText(QStringLiteral("第"));
        QTest::keyClick(&editor, Qt::Key_V, Qt::ControlModifier);
        // "ab" was typed and its "b" deleted at both carets, then "第" pasted at each.
        QCOMPARE(editor.wholeText(), QStringLiteral("<li>a第一</li>\r\n<li>二</li>\r\n<li>a第三</li>\r\n"));

        // A rectangle one column wide over the start of the three lines.
        editor.setWholeText(list);
        QTest::mousePress(editor.viewport(), Qt::LeftButton, Qt::AltModifier, pointAt(0));
        // Offset 25 is the 'l' on the third line, so the rectangle covers column 0 of all three
        // lines and the space replaces each '<'.
        QTest::mouseMove(editor.viewport(), pointAt(25));
        QTest::mouseRelease(editor.viewport(), Qt::LeftButton, Qt::AltModifier, pointAt(25));
        QTest::keyClicks(&editor, QStringLiteral(" "));
        QCOMPARE(editor.wholeText(), QStringLiteral(" li>一</li>\r\n li>二</li>\r\n li>三</li>\r\n"));

        // The selected word and its next two occurrences.
        editor.setWholeText(QStringLiteral("<b>旧</b> <i>旧</i> 旧 旧"));
        // Selects the first "旧", at offset 3 after "<b>"; each Ctrl+D adds the next occurrence, so
        // the fourth is left out.
        editor.selectRange(3, 1);
        QTest::keyClick(&editor, Qt::Key_D, Qt::ControlModifier);
        QTest::keyClick(&editor, Qt::Key_D, Qt::ControlModifier);
        sendInputMethod({}, QStringLiteral("新")); // as an input method commits it
        QCOMPARE(editor.wholeText(), QStringLiteral("<b>新</b> <i>新</i> 新 旧"));
    }

    // With several carets the aids put in nothing that fits one caret only.
    void severalCaretsGetNoAids() {
        CodeEditor &editor = editorWith(QStringLiteral("<p>\r\n<p>"));
        // Carets at offset 3 and at 8, the end of each "<p>" (3 + 2 + 3 = 8).
        editor.SendScintilla(QsciScintillaBase::SCI_SETSELECTION, 3UL, 3L);
        editor.SendScintilla(QsciScintillaBase::SCI_ADDSELECTION, 8UL, 8L);
        QTest::keyClicks(&editor, QStringLiteral("<b>x</"));
        QVERIFY(!editor.isListActive());
        // Both carets get the typed text, but no list opens and no end tag is added.
        QCOMPARE(editor.wholeText(), QStringLiteral("<p><b>x</\r\n<p><b>x</"));
    }

    // Switched off, there is one caret: Ctrl+D adds none.
    void severalCaretsSwitchedOff() {
        CodeEditor &editor = editorWith(QStringLiteral("<p>a</p>a"));
        EditorSettings settings;
        settings.multipleCarets = false;
        editor.applySettings(settings);
        // Selects the "a" at offset 3; with several carets off, Ctrl+D adds no selection, so only
        // this "a" is replaced.
        editor.selectRange(3, 1);
        QTest::keyClick(&editor, Qt::Key_D, Qt::ControlModifier);
        QTest::keyClicks(&editor, QStringLiteral("b"));
        QCOMPARE(editor.wholeText(), QStringLiteral("<p>b</p>a"));
    }
};

PAGORA_TEST_MAIN(TestTypingAids)
#include "tst_typingaids.moc"
